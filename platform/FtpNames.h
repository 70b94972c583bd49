// The names on an FTP server are bytes, in whatever encoding the system
// that wrote them used, and servers pass them on as they are. A name is
// read as UTF-8 when its bytes are valid UTF-8 and as Latin-1 otherwise,
// which takes every byte as one character and loses none. A name goes
// back to the server in the bytes its folder's listing gave it, so every
// listed file can be fetched, tested and deleted by its text.
//
// One folder may hold a name in Latin-1 and the same text in UTF-8 (both
// "café.dat"). The Latin-1 one then reads with each byte beyond ASCII kept
// apart, as the character U+DC00 + byte (a lone surrogate, which no name
// read otherwise holds), so that every entry of a folder has a text of its
// own; such a text stands for its bytes wherever it goes.
#pragma once

#include "FtpListing.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace plat {

// A line the server sent: UTF-8 when valid, else Latin-1 (`asLatin1` tells).
QString DecodeServerText(const QByteArray &bytes, bool &asLatin1);

// Gives the entries of one folder's listing their texts, from their Bytes.
void NameEntries(std::vector<FtpEntry> &entries);

// The path from the log-on folder of a server path (relative: in `base`),
// without a trailing "/".
QString FromLogOnFolder(const QString &path, const QString &base);

// The names that this session's listings gave, folder by folder. A folder
// is known by its path from the log-on folder ("/ProgramFiles", or a
// relative one when the session selected a folder by a relative path).
class FtpServerNames {
public:
  // Lists the folder whose path is `folderBytes` as the server reads it
  // (empty: the server's current folder), known as `folder`, and notes
  // what it holds (Listed).
  using Lister = std::function<void(const QByteArray &folderBytes, const QString &folder)>;

  // Notes what a listing of `folder` gave, in place of what an earlier one
  // did.
  void Listed(const QString &folder, const std::vector<FtpEntry> &entries);
  // Notes that the server removed `path` (relative: in `base`) at our
  // request, and with it whatever a folder there held.
  void Removed(const QString &path, const QString &base);
  // The bytes of a server path (relative: in the folder `base`). A part
  // beyond ASCII is in the bytes of its entry in its folder's listing; a
  // folder no listing is known of is listed first through `list`. A part
  // the folder does not hold is in the bytes it stands for by itself: each
  // byte kept apart as that byte, everything else as UTF-8. Plain ASCII
  // parts are as they are.
  QByteArray Encode(const QString &path, const QString &base, const Lister &list);
  void Clear() { FFolders.clear(); }

private:
  QByteArray Bytes(const QString &folder, const QString &name) const;

  QHash<QString, QHash<QString, QByteArray>> FFolders;  // folder: text to bytes
};

} // namespace plat
