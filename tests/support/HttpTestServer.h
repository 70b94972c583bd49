// The test HTTP server (tests/servers/http_server.py) run for one test: it
// serves a folder on 127.0.0.1 at a free port and misbehaves on request (see
// the script for the paths that pick each behaviour).
#pragma once

#include <QProcess>
#include <QString>

namespace testsupport {

class HttpTestServer {
public:
  // Starts the server on `rootPosix` and waits until it listens.
  explicit HttpTestServer(const QString &rootPosix);
  ~HttpTestServer();

  bool Started() const { return FPort > 0; }
  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>/" followed by `path`.
  QString Url(const QString &path) const;

private:
  QProcess FProcess;
  int FPort = 0;
};

} // namespace testsupport
