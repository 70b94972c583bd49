// Secrets kept in settings files in a protected form: encrypted and
// authenticated (libsodium's secretbox) under a key of the user's own.
//
// The key is 32 random bytes in the file "secret.key" of the user's
// configuration folder: $QUORVALE_CONFIG_DIR when set, else
// $XDG_CONFIG_HOME/quorvale, else ~/.config/quorvale. It is created on
// first use, readable and writable by its owner only (0600, the folder
// 0700 and the user's own, PrivateFolder.h), and refused when it belongs to
// someone else or others may read it.
// An existing key file is never replaced, so values protected before stay
// readable.
//
// The protected form is the marker "QVP1:" followed by the base64 of a
// fresh nonce and the sealed text, so it is told apart from a plain value.
#pragma once

#include <QString>

#include <optional>

namespace plat {

// Whether `stored` carries the protected form's marker.
bool IsProtectedValue(const QString &stored);

// The protected form of `secret`; nothing when the user's key can neither be
// read nor created, and then, in `refusal`, which file was refused and why,
// in words the user can act on.
std::optional<QString> ProtectValue(const QString &secret, QString *refusal = nullptr);

// The secret a protected form holds; nothing when `stored` is not one, was
// sealed under another key, has been altered, or the key cannot be read.
std::optional<QString> UnprotectValue(const QString &stored);

// The POSIX path of the user's key file.
QString KeyFilePath();

} // namespace plat
