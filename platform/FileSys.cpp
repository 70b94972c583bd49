// Windows-semantics file calls over POSIX, on the drive-letter view.
#include "FileSys.h"

#include "DosDateTime.h"
#include "Paths.h"
#include "PrivateFolder.h"
#include "ReplacingFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <vector>

namespace plat {

struct FindState {
  std::vector<TSearchRec> entries;
  size_t next = 0;
};

namespace {

constexpr qint64 kCopyChunk = 256 * 1024;

// A link whose target is gone: an entry of its folder all the same, as
// Windows lists it.
bool IsDangling(const QFileInfo &info) { return info.isSymLink() && !info.exists(); }

// Read-only is the owner's write bit, not what the calling user may do:
// the answer must not change when the program runs as root. A link whose
// target is gone is a plain file, never read-only, so it is found and
// deleted as itself.
int AttrOf(const QFileInfo &info) {
  if (!info.exists() && !IsDangling(info))
    return -1;
  int attr = info.isDir() ? faDirectory : faArchive;
  if (!IsDangling(info) && !(info.permissions() & QFileDevice::WriteOwner))
    attr |= faReadOnly;
  if (info.fileName().startsWith('.') && info.fileName() != "." && info.fileName() != "..")
    attr |= faHidden;
  return attr;
}

// When the entry last changed: for a link whose target is gone, the link's
// own time.
QDateTime ChangedAt(const QFileInfo &info) {
  struct stat st {};
  if (IsDangling(info) && ::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0)
    return QDateTime::fromSecsSinceEpoch(st.st_mtime);
  return info.lastModified();
}

TSearchRec RecordOf(const QFileInfo &info, const QString &name) {
  TSearchRec rec;
  rec.Name = name;
  rec.Attr = AttrOf(info);
  rec.Size = info.isDir() ? 0 : info.size();
  rec.Time = DateTimeToFileDate(ChangedAt(info));
  return rec;
}

bool MatchFrom(const QString &name, qsizetype n, const QString &mask, qsizetype m) {
  while (m < mask.size()) {
    const QChar c = mask[m];
    if (c == '*') {
      while (m < mask.size() && mask[m] == '*')
        ++m;
      if (m == mask.size())
        return true;
      for (qsizetype k = n; k <= name.size(); ++k)
        if (MatchFrom(name, k, mask, m))
          return true;
      return false;
    }
    if (n >= name.size())
      return false;
    if (c != '?' && c.toLower() != name[n].toLower())
      return false;
    ++n;
    ++m;
  }
  return n == name.size();
}

bool TakeNext(TSearchRec &rec) {
  FindState *state = rec.Handle.get();
  if (!state || state->next >= state->entries.size())
    return false;
  std::shared_ptr<FindState> keep = rec.Handle;
  const int exclude = rec.ExcludeAttr;
  rec = state->entries[state->next++];
  rec.Handle = keep;
  rec.ExcludeAttr = exclude;
  return true;
}

// The source of a copy, open for reading, when it is a regular file. A FIFO
// would hold the copy (already its open, until someone writes) and a device
// gives endless data or none, so the open does not wait, and what was opened
// is judged, not the name, which could have changed in between.
class SourceFile {
public:
  explicit SourceFile(const QString &posix)
      : FFd(::open(QFile::encodeName(posix).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
    if (FFd >= 0 && (::fstat(FFd, &FStat) != 0 || !S_ISREG(FStat.st_mode))) {
      ::close(FFd);
      FFd = -1;
    }
  }
  ~SourceFile() {
    if (FFd >= 0)
      ::close(FFd);
  }
  SourceFile(const SourceFile &) = delete;
  SourceFile &operator=(const SourceFile &) = delete;

  bool IsOpen() const { return FFd >= 0; }
  const struct stat &Stat() const { return FStat; }
  // Bytes read into `buffer`, 0 at the end, -1 on failure.
  ssize_t Read(QByteArray &buffer) const {
    ssize_t got;
    do
      got = ::read(FFd, buffer.data(), size_t(buffer.size()));
    while (got < 0 && errno == EINTR);
    return got;
  }

private:
  int FFd;
  struct stat FStat {};
};

} // namespace

bool MatchesMask(const QString &name, const QString &mask) {
  if (mask == "*.*" || mask == "*")
    return true;
  return MatchFrom(name, 0, mask, 0);
}

int FindFirst(const QString &pathMask, int attr, TSearchRec &rec) {
  rec = TSearchRec{};
  const QString folder = ExtractFilePath(pathMask);
  const QString mask = ExtractFileName(pathMask);
  const QString posixFolder = ToPosix(folder.isEmpty() ? GetCurrentDir() : folder);
  const QFileInfo folderInfo(posixFolder);
  if (posixFolder.isEmpty() || !folderInfo.isDir())
    return 3;
  rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  auto state = std::make_shared<FindState>();
  QDir dir(posixFolder);
  QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  if (posixFolder != "/")
    names.prepend(QStringLiteral(".."));
  if (posixFolder != "/")
    names.prepend(QStringLiteral("."));
  for (const QString &name : names) {
    if (!MatchesMask(name, mask))
      continue;
    TSearchRec entry = RecordOf(QFileInfo(dir.absoluteFilePath(name)), name);
    if (entry.Attr < 0 || (entry.Attr & rec.ExcludeAttr))
      continue;
    state->entries.push_back(std::move(entry));
  }
  rec.Handle = state;
  return TakeNext(rec) ? 0 : 2;
}

int FindNext(TSearchRec &rec) { return TakeNext(rec) ? 0 : 18; }

void FindClose(TSearchRec &rec) { rec.Handle.reset(); }

bool FileExists(const QString &path) {
  const QFileInfo info(ToPosix(path));
  return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString &path) {
  const QString posix = ToPosix(path);
  return !posix.isEmpty() && QFileInfo(posix).isDir();
}

int FileGetAttr(const QString &path) {
  const QString posix = ToPosix(path);
  return posix.isEmpty() ? -1 : AttrOf(QFileInfo(posix));
}

int FileSetAttr(const QString &path, int attr) {
  const QString posix = ToPosix(path);
  struct stat st {};
  if (posix.isEmpty() || ::stat(posix.toLocal8Bit().constData(), &st) != 0)
    return 2;
  mode_t mode = st.st_mode & 07777;
  if (attr & faReadOnly)
    mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return ::chmod(posix.toLocal8Bit().constData(), mode) == 0 ? 0 : 5;
}

std::int32_t FileAge(const QString &path) {
  const QFileInfo info(ToPosix(path));
  if (!info.exists() || info.isDir())
    return -1;
  return DateTimeToFileDate(info.lastModified());
}

int FileSetDate(const QString &path, std::int32_t dosTime) {
  const QDateTime when = FileDateToDateTime(dosTime);
  const QString posix = ToPosix(path);
  if (!when.isValid() || posix.isEmpty())
    return 87;  // invalid parameter
  struct utimbuf times {};
  times.actime = times.modtime = static_cast<time_t>(when.toSecsSinceEpoch());
  return ::utime(posix.toLocal8Bit().constData(), &times) == 0 ? 0 : 2;
}

std::int64_t FileSize(const QString &path) {
  const QFileInfo info(ToPosix(path));
  return info.exists() && !info.isDir() ? info.size() : -1;
}

bool CopyFile(const QString &source, const QString &target, bool failIfExists) {
  const QString from = ToPosix(source);
  const QString to = ToPosix(target);
  if (from.isEmpty() || to.isEmpty())
    return false;
  const QFileInfo dst(to);
  if (dst.isDir() || (failIfExists && dst.exists()))
    return false;
  const SourceFile in(from);
  if (!in.IsOpen())
    return false;
  // Written beside the target and renamed over it, so a failed copy never
  // leaves a half-written target in place of a good one. The writer
  // refuses a read-only target.
  TReplacingFile out(to);
  out.SetPermissions(in.Stat().st_mode & 0777);
  out.SetModificationTime(in.Stat().st_mtime);
  if (!out.Open())
    return false;
  QByteArray buffer(kCopyChunk, Qt::Uninitialized);
  for (;;) {
    const ssize_t got = in.Read(buffer);
    if (got < 0)
      return false;
    // With fail-if-exists the copy takes the name only while nothing has
    // it, so a file that appeared there since the test above is kept.
    if (got == 0)
      return failIfExists ? out.CommitNew() : out.Commit();
    if (!out.Write(buffer.constData(), got))
      return false;
  }
}

bool DeleteFile(const QString &path) {
  const QString posix = ToPosix(path);
  const int attr = posix.isEmpty() ? -1 : AttrOf(QFileInfo(posix));
  if (attr < 0 || (attr & (faDirectory | faReadOnly)))
    return false;
  return ::unlink(posix.toLocal8Bit().constData()) == 0;
}

bool CreateDir(const QString &path) {
  const QString posix = ToPosix(path);
  return !posix.isEmpty() && ::mkdir(posix.toLocal8Bit().constData(), 0777) == 0;
}

bool RemoveDir(const QString &path) {
  const QString posix = ToPosix(path);
  return !posix.isEmpty() && ::rmdir(posix.toLocal8Bit().constData()) == 0;
}

QString GetCurrentDir() { return ToWindows(QDir::currentPath()); }

bool SetCurrentDir(const QString &path) {
  const QString posix = ToPosix(path);
  return !posix.isEmpty() && QDir::setCurrent(posix);
}

QString GetTempPath() {
  const QString own = QDir::tempPath() + QStringLiteral("/quorvale-") + QString::number(::geteuid());
  return MakePrivateFolder(own) ? IncludeTrailingBackslash(ToWindows(own)) : QString();
}

QString ExeName() {
  if (QCoreApplication::instance())
    return ToWindows(QCoreApplication::applicationFilePath());
  return ToWindows(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

QString ExeDir() { return ExtractFilePath(ExeName()); }

} // namespace plat
