// Protected settings values: the user's key file and libsodium's secretbox.
#include "ProtectedValue.h"

#include "PrivateFolder.h"
#include "ReplacingFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr QLatin1StringView Marker("QVP1:");
constexpr char KeyFileName[] = "secret.key";

// The key in memory, wiped when it goes.
struct SecretKey {
  unsigned char Bytes[crypto_secretbox_KEYBYTES];
  ~SecretKey() { sodium_memzero(Bytes, sizeof Bytes); }
};

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : Fd(fd) {}
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  ~FileDescriptor() {
    if (Fd >= 0)
      ::close(Fd);
  }
  int Fd;
};

QString ConfigDir() {
  const QString own = qEnvironmentVariable("QUORVALE_CONFIG_DIR");
  if (!own.isEmpty())
    return own;
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/quorvale");
}

// Reads exactly `size` bytes, going on after interruptions and short
// reads; false on an error or an early end.
bool ReadAll(int fd, unsigned char *buffer, size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    buffer += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

enum class KeyState { Read, Missing, Refused };

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Reads the key file, which must be a plain file of the right size that
// belongs to this user and that nobody else may read or write. Why it is
// refused goes to `why`.
KeyState LoadKey(const QByteArray &path, SecretKey &key, QString &why) {
  const QString quoted = u'"' + QFile::decodeName(path) + u'"';
  FileDescriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.Fd < 0 && errno == ENOENT)
    return KeyState::Missing;
  if (file.Fd < 0 && errno == ELOOP)
    why = QStringLiteral("the key file %1 is a symbolic link, which is never followed").arg(quoted);
  else if (file.Fd < 0)
    why = QStringLiteral("the key file %1 cannot be opened (%2)").arg(quoted, SystemText(errno));
  if (file.Fd < 0)
    return KeyState::Refused;
  struct stat st {};
  if (::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode))
    why = QStringLiteral("the key file %1 is no plain file").arg(quoted);
  else if (st.st_uid != ::geteuid())
    why = QStringLiteral("the key file %1 belongs to another user").arg(quoted);
  else if ((st.st_mode & 077) != 0)
    why = QStringLiteral("other users may open the key file %1 (its mode is %2, a key's is 0600): make it "
                         "private with chmod 600 %1, or delete it to have a new key made (passwords saved "
                         "under the old one must then be entered again)")
              .arg(quoted, QStringLiteral("0%1").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
  else if (st.st_size != static_cast<off_t>(sizeof key.Bytes))
    why = QStringLiteral("the key file %1 is damaged (%2 bytes, not %3): delete it to have a new key made")
              .arg(quoted)
              .arg(st.st_size)
              .arg(sizeof key.Bytes);
  else if (!ReadAll(file.Fd, key.Bytes, sizeof key.Bytes))
    why = QStringLiteral("the key file %1 cannot be read (%2)").arg(quoted, SystemText(errno));
  return why.isEmpty() ? KeyState::Read : KeyState::Refused;
}

// Makes a new key and puts it in place only when no key file exists yet:
// written in full and synced to a private temporary file first, then given
// the key's name only while nothing has it, so a second program starting at
// the same moment either wins or reads the winner's key. Why no key could
// be had goes to `why`.
bool CreateKey(const QString &dir, const QByteArray &path, SecretKey &key, QString &why) {
  const QString folderProblem = PrivateFolderProblem(dir);
  if (!folderProblem.isEmpty()) {
    why = QStringLiteral("no key file \"%1\" can be made, since %2").arg(QFile::decodeName(path), folderProblem);
    return false;
  }
  TReplacingFile file(QFile::decodeName(path));
  file.SetPermissions(0600);
  randombytes_buf(key.Bytes, sizeof key.Bytes);
  if (file.Open() && file.Write(reinterpret_cast<const char *>(key.Bytes), sizeof key.Bytes) &&
      file.CommitNew())
    return true;
  if (file.Error() == EEXIST)
    return LoadKey(path, key, why) == KeyState::Read;
  why = QStringLiteral("the key file \"%1\" cannot be written (%2)").arg(QFile::decodeName(path), file.ErrorString());
  return false;
}

bool UserKey(SecretKey &key, bool create, QString &why) {
  if (sodium_init() < 0) {
    why = QStringLiteral("the encryption library cannot start");
    return false;
  }
  const QByteArray path = QFile::encodeName(KeyFilePath());
  switch (LoadKey(path, key, why)) {
  case KeyState::Read:
    return true;
  case KeyState::Refused:
    return false;
  case KeyState::Missing:
    break;
  }
  if (!create)
    why = QStringLiteral("there is no key file \"%1\"").arg(QFile::decodeName(path));
  return create && CreateKey(ConfigDir(), path, key, why);
}

} // namespace

QString KeyFilePath() {
  return ConfigDir() + u'/' + QLatin1StringView(KeyFileName);
}

bool IsProtectedValue(const QString &stored) { return stored.startsWith(Marker); }

std::optional<QString> ProtectValue(const QString &secret, QString *refusal) {
  SecretKey key;
  QString why;
  if (!UserKey(key, true, why)) {
    if (refusal)
      *refusal = why;
    return std::nullopt;
  }
  QByteArray plain = secret.toUtf8();
  QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                 Qt::Uninitialized);
  auto *nonce = reinterpret_cast<unsigned char *>(box.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char *>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce, key.Bytes);
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  return Marker + QString::fromLatin1(box.toBase64());
}

std::optional<QString> UnprotectValue(const QString &stored) {
  if (!IsProtectedValue(stored))
    return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(
      stored.mid(Marker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (!decoded || decoded.decoded.size() < overhead)
    return std::nullopt;
  SecretKey key;
  QString why;
  if (!UserKey(key, false, why))
    return std::nullopt;
  const auto *nonce = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
  QByteArray plain(decoded.decoded.size() - overhead, Qt::Uninitialized);
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(decoded.decoded.size() -
                                                                 crypto_secretbox_NONCEBYTES),
                                 nonce, key.Bytes) != 0)
    return std::nullopt;
  const QString secret = QString::fromUtf8(plain);
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  return secret;
}

} // namespace plat
