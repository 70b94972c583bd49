// The drive-letter view of the POSIX file system.
#include "Paths.h"

#include "FileSys.h"
#include "FolderNames.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutex>

namespace plat {
namespace {

struct DriveMap {
  QMutex lock;
  QMap<QChar, QString> roots{{QChar('Z'), QStringLiteral("/")}, {QChar('C'), QDir::homePath()}};
};

DriveMap &Drives() {
  static DriveMap map;
  return map;
}

bool IsDriveLetter(QChar c) { return c.isLetter() && c.unicode() < 128; }

bool HasDrive(const QString &p) { return p.size() >= 2 && p[1] == ':' && IsDriveLetter(p[0]); }

// The drive a path ("\" separators) names, empty when it names none: its
// first two characters when the second is ":" (as Windows reads "1:x"),
// else its first part when that ends in ":". Only a letter can be mapped;
// any other drive ("1:", "_:", "ab:", "#:") names nothing.
QString DriveOf(const QString &p) {
  if (p.size() >= 2 && p[1] == ':')
    return p.left(2);
  const QString first = p.left(p.indexOf('\\'));
  return first.endsWith(':') ? first : QString();
}

// The folder a drive maps to; empty for a drive the view does not map.
QString DriveRoot(const QString &drive) {
  if (drive.size() != 2 || !HasDrive(drive))
    return {};
  DriveMap &d = Drives();
  QMutexLocker guard(&d.lock);
  return d.roots.value(drive[0].toUpper());
}

// The existing entry of `folder` whose name equals `name`, exactly or else
// without regard to case; `name` itself when there is none. A link whose
// target is gone is an entry too, so it is looked at as itself.
QString MatchEntry(const QString &folder, const QString &name) {
  const QFileInfo exact(folder + '/' + name);
  if (exact.exists() || exact.isSymLink())
    return name;
  const QString entry = CaseInsensitiveEntry(folder, name);
  return entry.isEmpty() ? name : entry;
}

// A local path as the file system takes it: its drive as written, and its
// parts from that drive's root with "." dropped, empty parts dropped (POSIX
// reads "a//b" as "a/b", so in "a\\..\x" the ".." takes "a") and each
// ".." taking away the part before it. A path without a drive follows the
// current folder; a drive-relative one ("C:x") starts at the drive's root,
// as every path on a drive does here.
struct LocalPath {
  QString drive;
  QStringList parts;
  bool folder = false;  // written with a final separator
};

LocalPath Parse(const QString &path) {
  QString p = path;
  p.replace('/', '\\');
  QString drive = DriveOf(p);
  if (drive.isEmpty()) {
    const QString current = GetCurrentDir();
    p = p.startsWith('\\') ? current.left(2) + p : IncludeTrailingBackslash(current) + p;
    drive = p.left(2);
  }
  LocalPath local;
  local.drive = drive;
  local.folder = p.size() > drive.size() && p.endsWith('\\');
  for (const QString &part : p.mid(drive.size()).split('\\')) {
    if (part.isEmpty() || part == ".")
      continue;
    if (part == "..") {
      if (!local.parts.isEmpty())
        local.parts.removeLast();
      continue;
    }
    local.parts << part;
  }
  return local;
}

// The Windows form of a parsed path; a folder keeps its final "\".
QString Joined(const QString &drive, const QStringList &parts, bool folder) {
  QString path = drive + '\\' + parts.join('\\');
  if (folder && !parts.isEmpty())
    path += '\\';
  return path;
}

// Joins the parts onto `root`, matching each existing name without regard
// to case.
QString Resolve(const QString &root, const QStringList &parts) {
  QString path = root.endsWith('/') ? root.chopped(1) : root;
  for (const QString &part : parts)
    path += '/' + MatchEntry(path.isEmpty() ? QStringLiteral("/") : path, part);
  return path.isEmpty() ? QStringLiteral("/") : path;
}

// The POSIX path of a parsed path; empty on an unmapped drive.
QString PosixOf(const LocalPath &local) {
  const QString root = DriveRoot(local.drive);
  return root.isEmpty() ? QString() : Resolve(root, local.parts);
}

// Where a write to `posix` lands as the kernel follows it: the links of the
// deepest folder of its own that exists are followed; what lies below that
// folder does not exist yet, and the last name of a file is what is written
// (a link there is replaced or deleted, never followed).
QString Landing(const QString &posix, bool folder) {
  QString existing = folder ? posix : posix.left(posix.lastIndexOf('/'));
  if (existing.isEmpty())
    existing = QStringLiteral("/");
  while (!QFileInfo(existing).isDir() && existing != "/")
    existing = existing.left(std::max<qsizetype>(existing.lastIndexOf('/'), 1));
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  const QString real = canonical.isEmpty() ? existing : canonical;
  const QString rest = posix.mid(existing.size());
  return (real == "/" && rest.startsWith('/')) ? rest : real + rest;
}

} // namespace

void MapDrive(QChar letter, const QString &posixRoot) {
  DriveMap &d = Drives();
  QMutexLocker guard(&d.lock);
  if (posixRoot.isEmpty())
    d.roots.remove(letter.toUpper());
  else
    d.roots[letter.toUpper()] = posixRoot;
}

QString DriveCForm(const QString &path) {
  QString p = path;
  p.replace('/', '\\');
  if (!HasDrive(p))
    return path;
  const LocalPath local = Parse(p);
  const QString written = Joined(local.drive, local.parts, local.folder);
  const QString home = DriveRoot(QStringLiteral("C:"));
  const QString posix = PosixOf(local);
  if (home.isEmpty() || posix.isEmpty())
    return written;
  const QString landing = Landing(posix, local.folder || local.parts.isEmpty());
  QString root = QFileInfo(home).exists() ? QFileInfo(home).canonicalFilePath() : QDir::cleanPath(home);
  if (root == "/")
    root.clear();
  if (landing != root && !landing.startsWith(root + '/'))
    return written;
  QString onC = "C:\\" + landing.mid(root.size() + 1).replace('/', '\\');
  if (local.folder && !onC.endsWith('\\'))
    onC += '\\';
  return onC;
}

QString ToPosix(const QString &winPath) {
  if (winPath.isEmpty())
    return {};
  return PosixOf(Parse(winPath));
}

QString ToWindows(const QString &posixPath) {
  QString p = QDir::cleanPath(posixPath);
  p.replace('/', '\\');
  if (!p.startsWith('\\'))
    p.prepend('\\');
  return "Z:" + p;
}

QString ArgToWindows(const QString &arg) {
  if (arg.startsWith('/'))
    return ToWindows(arg);
  return arg;
}

QString IncludeTrailingBackslash(const QString &path) {
  return path.endsWith('\\') ? path : path + '\\';
}

QString ExcludeTrailingBackslash(const QString &path) {
  return path.endsWith('\\') ? path.chopped(1) : path;
}

QString ExtractFilePath(const QString &path) {
  const qsizetype i = std::max(path.lastIndexOf('\\'), path.lastIndexOf(':'));
  return path.left(i + 1);
}

QString ExtractFileName(const QString &path) {
  const qsizetype i = std::max(path.lastIndexOf('\\'), path.lastIndexOf(':'));
  return path.mid(i + 1);
}

QString ExtractFileExt(const QString &path) {
  const qsizetype dot = path.lastIndexOf('.');
  const qsizetype delim = std::max(path.lastIndexOf('\\'), path.lastIndexOf(':'));
  return dot > delim ? path.mid(dot) : QString();
}

QString ExpandFileName(const QString &path) {
  const LocalPath local = Parse(path);
  return Joined(local.drive, local.parts, local.folder);
}

} // namespace plat
