// Starting, steering and stopping the test FTP server.
#include "FtpTestServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace testsupport {

// Runs the Python server as a child process and steers it through files in the temporary folder:
// SetAnswer writes the control file and Commands reads the log. The constructor blocks until the
// child prints its port; if no line arrives, FPort stays 0 and Started() is false.
FtpTestServer::FtpTestServer(Options options) {
  QDir().mkpath(Root());
  QStringList args = {SourceDir() + QStringLiteral("/tests/servers/ftp_server.py"),
                      QStringLiteral("--root"), Root(),
                      QStringLiteral("--user"), User(),
                      QStringLiteral("--password"), Password(),
                      QStringLiteral("--control"), ControlFile(),
                      QStringLiteral("--log"), LogFile()};
  if (!options.Mlsd)
    args << QStringLiteral("--no-mlsd");
  if (!options.Rights.isEmpty())
    args << QStringLiteral("--rights") << options.Rights;
  if (options.MaxPort > 0)
    args << QStringLiteral("--max-port") << QString::number(options.MaxPort);
  // Only the error output is passed on; standard output must stay readable here because the port
  // number arrives on it.
  FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcess.start(QStringLiteral("/usr/bin/python3"), args);
  // The server prints its port once it accepts connections.
  while (FProcess.waitForReadyRead(10000) && !FProcess.canReadLine()) {
  }
  if (FProcess.canReadLine())
    FPort = FProcess.readLine().trimmed().toInt();
}

FtpTestServer::~FtpTestServer() {
  FProcess.closeWriteChannel();  // the server ends when its input closes
  if (!FProcess.waitForFinished(2000))
    FProcess.kill();
  // Waits again so that a killed server is gone before its folder is removed.
  FProcess.waitForFinished(2000);
  RemoveTree(Root());  // names a Latin-1 system wrote too
}

void FtpTestServer::Kill() {
  FProcess.kill();
  // FPort keeps its value, so Port() still names the port of the dead server.
  FProcess.waitForFinished(2000);
}

void FtpTestServer::SetAnswer(const QString &key, const QString &value) {
  // Answers add up: the whole object is written each time, so keys set earlier stay in force until
  // they are set again.
  FAnswers[key] = value;
  WriteFile(ControlFile(), QJsonDocument(FAnswers).toJson());
}

QStringList FtpTestServer::Commands() const {
  return QString::fromUtf8(ReadFile(LogFile())).split('\n', Qt::SkipEmptyParts);
}

void FtpTestServer::ClearCommands() { QFile::remove(LogFile()); }

void FtpTestServer::AddFile(const QString &serverPath, const QByteArray &bytes) const {
  // Root() has no trailing slash, so serverPath must begin with one.
  WriteFile(Root() + serverPath, bytes);
}

void FtpTestServer::AddFolder(const QString &serverPath) const { QDir().mkpath(Root() + serverPath); }

} // namespace testsupport
