// Starting and stopping the test HTTP server.
#include "HttpTestServer.h"

#include "TestSupport.h"

namespace testsupport {

HttpTestServer::HttpTestServer(const QString &rootPosix) {
  FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcess.start(QStringLiteral("/usr/bin/python3"),
                 {SourceDir() + QStringLiteral("/tests/servers/http_server.py"), rootPosix});
  // The server prints its port once it accepts connections.
  while (FProcess.waitForReadyRead(10000) && !FProcess.canReadLine()) {
  }
  if (FProcess.canReadLine())
    FPort = FProcess.readLine().trimmed().toInt();
}

HttpTestServer::~HttpTestServer() {
  FProcess.kill();
  FProcess.waitForFinished(5000);
}

QString HttpTestServer::Url(const QString &path) const {
  return QStringLiteral("http://127.0.0.1:%1/").arg(FPort) + path;
}

} // namespace testsupport
