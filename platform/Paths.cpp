// The drive-letter view of the POSIX file system.
#include "Paths.h"

#include "FileSys.h"

#include <QDir>
#include <QDirIterator>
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

QString DriveRoot(QChar letter) {
  DriveMap &d = Drives();
  QMutexLocker guard(&d.lock);
  return d.roots.value(letter.toUpper());
}

bool HasDrive(const QString &p) { return p.size() >= 2 && p[1] == ':' && p[0].isLetter() && p[0].unicode() < 128; }

// The existing entry of `folder` whose name equals `name`, exactly or else
// without regard to case; `name` itself when there is none. A new name
// costs a pass over the folder, so the names are read as they come,
// unsorted, without any entry's details.
QString MatchEntry(const QString &folder, const QString &name) {
  if (QFileInfo::exists(folder + '/' + name))
    return name;
  QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    entries.next();
    if (entries.fileName().compare(name, Qt::CaseInsensitive) == 0)
      return entries.fileName();
  }
  return name;
}

// The parts with "." dropped and each ".." taking away the part before it;
// empty parts are kept only when `keepEmpty` is set.
QStringList Normalized(const QStringList &parts, bool keepEmpty) {
  QStringList kept;
  for (const QString &part : parts) {
    if ((part.isEmpty() && !keepEmpty) || part == ".")
      continue;
    if (part == "..") {
      if (!kept.isEmpty())
        kept.removeLast();
      continue;
    }
    kept << part;
  }
  return kept;
}

// Joins the parts onto `root`, resolving "." and ".." and matching each
// existing name without regard to case.
QString Resolve(const QString &root, const QStringList &parts) {
  const QStringList kept = Normalized(parts, false);
  QString path = root.endsWith('/') ? root.chopped(1) : root;
  for (const QString &part : kept)
    path += '/' + MatchEntry(path.isEmpty() ? QStringLiteral("/") : path, part);
  return path.isEmpty() ? QStringLiteral("/") : path;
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
  if (!HasDrive(p) || p.size() < 3 || p[2] != '\\')
    return path;
  const QString resolved = p.left(3) + Normalized(p.mid(3).split('\\'), true).join('\\');
  const QString home = DriveRoot('C');
  const QString posix = ToPosix(resolved);
  if (home.isEmpty() || posix.isEmpty())
    return resolved;
  QString root = QDir::cleanPath(home);
  if (root == "/")
    root.clear();
  if (posix != root && !posix.startsWith(root + '/'))
    return resolved;
  QString onC = "C:\\" + posix.mid(root.size() + 1).replace('/', '\\');
  if (resolved.endsWith('\\') && !onC.endsWith('\\'))
    onC += '\\';
  return onC;
}

QString ToPosix(const QString &winPath) {
  if (winPath.isEmpty())
    return {};
  QString p = winPath;
  p.replace('/', '\\');
  if (!HasDrive(p)) {
    const QString current = GetCurrentDir();
    p = p.startsWith('\\') ? current.left(2) + p : IncludeTrailingBackslash(current) + p;
  }
  const QString root = DriveRoot(p[0]);
  if (root.isEmpty())
    return {};
  return Resolve(root, p.mid(2).split('\\'));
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
  QString p = path;
  p.replace('/', '\\');
  if (!HasDrive(p)) {
    const QString current = GetCurrentDir();
    p = p.startsWith('\\') ? current.left(2) + p : IncludeTrailingBackslash(current) + p;
  }
  return p.left(3) + Normalized(p.mid(3).split('\\'), true).join('\\');
}

} // namespace plat
