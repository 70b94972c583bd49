// The HTTP client component `TIEHTTP`: one blocking GET or form-encoded POST
// at a time over libcurl, the response body kept in memory until the caller
// stores it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace plat {

class TIEHTTP : public QObject {
public:
  explicit TIEHTTP(QObject *owner = nullptr);
  ~TIEHTTP() override;

  // "GET" or "POST". A POST sends the address's query text (after "?", each
  // "+" as "%2B") as an "application/x-www-form-urlencoded" body to the
  // address without it.
  QString RequestMethod = QStringLiteral("GET");

  // False only when the system reports that it is offline; where it cannot
  // tell, the answer is True.
  bool IsConnected() const;

  // Fetches `url` and blocks until the exchange ends. Answers "OK" when the
  // transfer ended without a transfer error, whatever the HTTP status code,
  // and otherwise "wininet error # <number> : (<text>)" with the WinInet
  // error number that matches the failure. Redirects are followed (at most
  // 10, to http and https only), the agent is "tiehttp", gzip and deflate
  // bodies are asked for and decoded, and 90 s of program time without a
  // byte moving ends the transfer as a time-out. Raises plat::Exception
  // only when the client itself cannot run.
  QString ExecuteURL(const QString &url);

  // Abandons a running request (from any thread); does nothing when none
  // runs. The request then answers the "operation cancelled" error.
  void Stop();

  // The body of the last request (decoded; partial after a failure).
  const QByteArray &Body() const { return FBody; }

  // Writes the body to the Windows-form `fileName`, replacing the file.
  // False when the file cannot be created or written.
  bool SaveToFile(const QString &fileName) const;

private:
  struct CurlCleanup {
    void operator()(void *curl) const;
  };

  std::unique_ptr<void, CurlCleanup> FCurl;  // one handle, so connections are reused
  QByteArray FBody;
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FStopRequested{false};
};

// Test hook: while set, IsConnected answers False, as on a system that
// reports itself offline.
void SimulateOffline(bool offline);

} // namespace plat
