// The checked whole-file writer: temporary file, raw writes, sync, rename.
#include "ReplacingFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {

namespace {

constexpr int kNameAttempts = 100;
constexpr qsizetype kMaxStem = 200;  // bytes of the target's name kept in the temporary name
constexpr std::int64_t kMaxWrite = 1 << 30;

QByteArray RandomSuffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray suffix(8, Qt::Uninitialized);
  for (char &c : suffix)
    c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
  return suffix;
}

// Whether `st` is the running program's own file, under any of its names.
bool IsRunningProgram(const struct stat &st) {
  struct stat program {};
  return S_ISREG(st.st_mode) && ::stat("/proc/self/exe", &program) == 0 &&
         st.st_dev == program.st_dev && st.st_ino == program.st_ino;
}

// A mode change on a file of our own that the file system refuses because it
// keeps no modes (FAT, as on a USB stick: EPERM from its kernel driver,
// ENOSYS or EOPNOTSUPP through FUSE) is no failure: there is nothing to set.
bool SetMode(int fd, unsigned mode) {
  if (::fchmod(fd, mode) == 0)
    return true;
  return errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP;
}

// Whether a refused rename flag means that the file system does not offer it.
bool NotOffered(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Renames `from` to `to` only while nothing has that name, where the file
// system cannot do so in one step: the name is first taken by an empty
// file of our own, which nothing else can have taken meanwhile, and that
// file is then replaced. It is removed again when the rename fails, unless
// something else has the name by then.
bool RenameOntoReservedName(const char *from, const char *to) {
  const int reserved = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (reserved < 0)
    return false;
  const bool renamed = ::rename(from, to) == 0;
  const int error = errno;
  struct stat own {}, named {};
  if (!renamed && ::fstat(reserved, &own) == 0 && ::lstat(to, &named) == 0 && own.st_dev == named.st_dev &&
      own.st_ino == named.st_ino)
    ::unlink(to);
  ::close(reserved);
  errno = error;
  return renamed;
}

// Renames `from` to `to` only when nothing has the name `to`.
bool RenameNoReplace(const char *from, const char *to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
    return true;
  return NotOffered(errno) && RenameOntoReservedName(from, to);
}

} // namespace

TReplacingFile::TReplacingFile(const QString &target) : FTargetBytes(QFile::encodeName(target)) {}

TReplacingFile::~TReplacingFile() { Cancel(); }

QString TReplacingFile::TemporaryPath() const { return FFd >= 0 ? QFile::decodeName(FTemp) : QString(); }

QString TReplacingFile::ErrorString() const { return QString::fromLocal8Bit(std::strerror(FError)); }

bool TReplacingFile::Fail(int error) {
  if (FError == 0)
    FError = error != 0 ? error : EIO;
  Cancel();
  return false;
}

void TReplacingFile::Cancel() {
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
  if (!FTemp.isEmpty())
    ::unlink(FTemp.constData());
  FTemp.clear();
}

// Windows refuses to replace a read-only file; the rename would not.
bool TReplacingFile::TargetIsReadOnly() const {
  struct stat st {};
  return ::stat(FTargetBytes.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

bool TReplacingFile::Open() {
  if (FFd >= 0 || FError != 0)
    return Fail(EBADF);
  if (TargetIsReadOnly())
    return Fail(EACCES);
  const qsizetype slash = FTargetBytes.lastIndexOf('/');
  const QByteArray name = FTargetBytes.mid(slash + 1);
  if (name.isEmpty() || name == "." || name == "..")
    return Fail(EISDIR);
  const QByteArray stem = FTargetBytes.left(slash + 1) + '.' + name.left(kMaxStem) + '.';
  for (int attempt = 0; attempt < kNameAttempts && FFd < 0; ++attempt) {
    const QByteArray temp = stem + RandomSuffix();
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return Fail(errno);
    if (fd >= 0) {
      FFd = fd;
      FTemp = temp;
    }
  }
  if (FFd < 0)
    return Fail(EAGAIN);  // not EEXIST, which tells that the target is there
  // Made with the mode a new file gets here (the umask applied), which is
  // the default of the committed file; private while it is written.
  struct stat st {};
  if (::fstat(FFd, &st) == 0)
    FDefaultMode = st.st_mode & 0777;
  if (!SetMode(FFd, 0600))
    return Fail(errno);
  return true;
}

bool TReplacingFile::Write(const char *data, std::int64_t size) {
  if (FFd < 0)
    return Fail(EBADF);
  while (size > 0) {
    const ssize_t n = ::write(FFd, data, static_cast<size_t>(std::min(size, kMaxWrite)));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return Fail(errno);
    if (n == 0)
      return Fail(ENOSPC);
    data += n;
    size -= n;
  }
  return true;
}

std::optional<unsigned> TReplacingFile::ExistingMode() const {
  struct stat st {};
  if (::lstat(FTargetBytes.constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return st.st_mode & 0777;
}

// Everything that can still fail before the file gets its name: the sync,
// the time, the mode and the close, whose error may be the first sign that
// the last bytes did not reach the disk.
bool TReplacingFile::Close(bool sync, unsigned mode) {
  if (FFd < 0)
    return Fail(EBADF);
  if (sync && ::fsync(FFd) != 0)
    return Fail(errno);
  if (FModified) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*FModified), 0}};
    if (::futimens(FFd, times) != 0)
      return Fail(errno);
  }
  if (!SetMode(FFd, mode))
    return Fail(errno);
  const int fd = std::exchange(FFd, -1);
  if (::close(fd) != 0 && errno != EINTR)
    return Fail(errno);
  return true;
}

bool TReplacingFile::Commit() {
  struct stat st {};
  const bool replacing = ::lstat(FTargetBytes.constData(), &st) == 0;
  // Windows keeps a running program's file from being replaced; Linux
  // would let the rename through and the package could not start again.
  if (replacing && IsRunningProgram(st))
    return Fail(ETXTBSY);
  if (replacing && TargetIsReadOnly())
    return Fail(EACCES);
  const unsigned mode = FMode ? *FMode : ExistingMode().value_or(FDefaultMode);
  if (!Close(replacing, mode))
    return false;
  if (::rename(FTemp.constData(), FTargetBytes.constData()) != 0)
    return Fail(errno);
  FTemp.clear();
  return true;
}

bool TReplacingFile::CommitNew() {
  if (!Close(true, FMode.value_or(FDefaultMode)))
    return false;
  if (!RenameNoReplace(FTemp.constData(), FTargetBytes.constData()))
    return Fail(errno);
  FTemp.clear();
  return true;
}

} // namespace plat
