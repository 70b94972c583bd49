// Shared test helpers.
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QString BinDir() { return QCoreApplication::applicationDirPath(); }

QString SourceDir() {
  const QString fromEnv = qEnvironmentVariable("QUORVALE_SOURCE_DIR");
  if (!fromEnv.isEmpty())
    return fromEnv;
  return QStringLiteral(QUORVALE_SOURCE_DIR_AT_BUILD);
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
