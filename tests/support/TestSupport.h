// Helpers that many tests share: a fresh temporary folder and the paths of
// the built programs and of the source tree.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// The folder the built programs and driver libraries live in.
QString BinDir();
// The project's source folder (tests/servers/ holds the test servers).
QString SourceDir();

// Every entry of `folder`, hidden ones too, sorted by name.
QStringList Entries(const QString &folder);

// A second name of the running test program's own file, in a temporary
// folder of the test's own on the program's file system (a hard link cannot
// cross file systems): the temporary folder when it is there, else a
// temporary folder beside the program. Empty path when no link could be made.
class ProgramLink {
public:
  ProgramLink();
  QString Path() const { return FPath; }    // the link, POSIX path
  QString Folder() const { return FDir ? FDir->path() : QString(); }
  QString Name() const;                     // the program's file name

private:
  std::unique_ptr<QTemporaryDir> FDir;
  QString FPath;
};

// Removes a folder and everything in it, also names that are no UTF-8
// (which QDir cannot name again to remove them).
void RemoveTree(const QString &posixPath);

// Writes `bytes` to `posixPath`, creating folders on the way.
void WriteFile(const QString &posixPath, const QByteArray &bytes);
QByteArray ReadFile(const QString &posixPath);

} // namespace testsupport
