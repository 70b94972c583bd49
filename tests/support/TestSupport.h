// Helpers that many tests share: a fresh temporary folder and the paths of
// the built programs and of the source tree.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// The folder the built programs and driver libraries live in.
QString BinDir();
// The project's source folder (tests/servers/ holds the test servers).
QString SourceDir();

// Writes `bytes` to `posixPath`, creating folders on the way.
void WriteFile(const QString &posixPath, const QByteArray &bytes);
QByteArray ReadFile(const QString &posixPath);

} // namespace testsupport
