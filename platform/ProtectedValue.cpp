// Protected settings values: the user's key file and libsodium's secretbox.
#include "ProtectedValue.h"

#include "PrivateFolder.h"
#include "ReplacingFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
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

// Reads the key file, which must be a plain file of the right size that
// belongs to this user and that nobody else may read or write.
KeyState LoadKey(const QByteArray &path, SecretKey &key) {
  FileDescriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.Fd < 0)
    return errno == ENOENT ? KeyState::Missing : KeyState::Refused;
  struct stat st {};
  if (::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode))
    return KeyState::Refused;
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return KeyState::Refused;
  if (st.st_size != static_cast<off_t>(sizeof key.Bytes))
    return KeyState::Refused;
  return ReadAll(file.Fd, key.Bytes, sizeof key.Bytes) ? KeyState::Read
                                                        : KeyState::Refused;
}

// Makes a new key and puts it in place only when no key file exists yet:
// written in full and synced to a private temporary file first, then given
// the key's name only while nothing has it, so a second program starting at the same moment
// either wins or reads the winner's key.
bool CreateKey(const QString &dir, const QByteArray &path, SecretKey &key) {
  if (!MakePrivateFolder(dir))
    return false;
  TReplacingFile file(QFile::decodeName(path));
  file.SetPermissions(0600);
  randombytes_buf(key.Bytes, sizeof key.Bytes);
  if (file.Open() && file.Write(reinterpret_cast<const char *>(key.Bytes), sizeof key.Bytes) &&
      file.CommitNew())
    return true;
  return file.Error() == EEXIST && LoadKey(path, key) == KeyState::Read;
}

bool UserKey(SecretKey &key, bool create) {
  if (sodium_init() < 0)
    return false;
  const QByteArray path = QFile::encodeName(KeyFilePath());
  switch (LoadKey(path, key)) {
  case KeyState::Read:
    return true;
  case KeyState::Refused:
    return false;
  case KeyState::Missing:
    break;
  }
  return create && CreateKey(ConfigDir(), path, key);
}

} // namespace

QString KeyFilePath() {
  return ConfigDir() + u'/' + QLatin1StringView(KeyFileName);
}

bool IsProtectedValue(const QString &stored) { return stored.startsWith(Marker); }

std::optional<QString> ProtectValue(const QString &secret) {
  SecretKey key;
  if (!UserKey(key, true))
    return std::nullopt;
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
  if (!UserKey(key, false))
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
