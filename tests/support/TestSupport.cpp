// Shared test helpers.
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace testsupport {

// Finds the program and source folders and wraps plain file work, which the test server classes
// build on too. The file helpers report no errors: a failed write or removal passes in silence and
// a failed read looks like an empty file, so a test must check the outcome itself.
QString BinDir() { return QCoreApplication::applicationDirPath(); }

QString SourceDir() {
  const QString fromEnv = qEnvironmentVariable("QUORVALE_SOURCE_DIR");
  if (!fromEnv.isEmpty())
    return fromEnv;
  return QStringLiteral(QUORVALE_SOURCE_DIR_AT_BUILD);
}

QStringList Entries(const QString &folder) {
  // System also brings in broken symbolic links, which QDir otherwise leaves out.
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

ProgramLink::ProgramLink() {
  const QString program = QCoreApplication::applicationFilePath();
  for (const QString &base : {QDir::tempPath(), QFileInfo(program).absolutePath()}) {
    // Unless moved into FDir below, the folder is deleted with this pointer, so a base that fails
    // leaves nothing behind.
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/program-XXXXXX"));
    if (!dir->isValid())
      continue;
    const QString link = dir->filePath(Name());
    std::error_code error;
    // Given an error code, this does not throw when the link fails, and the loop goes on to the
    // next base.
    std::filesystem::create_hard_link(QFile::encodeName(program).toStdString(),
                                      QFile::encodeName(link).toStdString(), error);
    if (error)
      continue;
    FDir = std::move(dir);
    FPath = link;
    return;
  }
}

QString ProgramLink::Name() const { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

void RemoveTree(const QString &posixPath) {
  std::error_code error;
  std::filesystem::remove_all(QFile::encodeName(posixPath).toStdString(), error);
}

void WriteFile(const QString &posixPath, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(posixPath).absolutePath());
  QFile f(posixPath);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(bytes);
}

QByteArray ReadFile(const QString &posixPath) {
  QFile f(posixPath);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return f.readAll();
}

} // namespace testsupport
