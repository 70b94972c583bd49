// The HTTP client component `TIEHTTP`: one blocking GET or form-encoded POST
// at a time over libcurl, the response body kept until the caller stores it:
// in memory, or, for a body that is to be stored, in a temporary file beside
// its place as it arrives.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace plat {

class TReplacingFile;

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
  // transfer ended without a transfer error and the server's status is
  // below 400; "HTTP <code> <reason>" (the standard reason, where the code
  // has one) when the server refused the request with a status of 400 or
  // more, whose error page is not kept; and otherwise "wininet error #
  // <number> : (<text>)" with the WinInet error number that matches the
  // failure. Redirects are followed (at most 10, to http and https only),
  // the agent is "tiehttp", gzip and deflate bodies are asked for and
  // decoded, and 90 s of program time without a byte moving ends the
  // transfer as a time-out. Raises plat::Exception only when the client
  // itself cannot run.
  QString ExecuteURL(const QString &url);

  // Whether the last request had the server's answer, "OK" or a refusal
  // by status: False after a transfer error.
  bool Answered() const { return FAnswered; }

  // Where the next request's body goes instead of memory: written, decoded,
  // as it arrives to a temporary file beside the Windows-form `fileName`,
  // which SaveToFile(fileName) then puts in its place. A name that cannot
  // be written (an empty one included) keeps nothing. A body that cannot be
  // written ends the transfer at once; that is no transfer error: the
  // request answers "OK" and SaveToFile then fails. The page of a refusal
  // is never written. Applies to one request.
  void SetBodyFile(const QString &fileName);

  // Abandons a running request (from any thread); does nothing when none
  // runs. The request then answers the "operation cancelled" error.
  void Stop();

  // The body of the last request kept in memory (decoded; partial after a
  // failure); empty for one that went to a body file.
  const QByteArray &Body() const { return FBody; }

  // Stores the body as the Windows-form `fileName`, replacing the file (a
  // link of that name as itself): the body file named so by SetBodyFile, or
  // else the body in memory. False when it cannot be written, or when the
  // body went to a body file of another name or was not written whole; the
  // old file is then as it was.
  bool SaveToFile(const QString &fileName);

private:
  struct CurlCleanup {
    void operator()(void *curl) const;
  };

  std::unique_ptr<void, CurlCleanup> FCurl;  // one handle, so connections are reused
  QByteArray FBody;
  std::optional<QString> FNextBodyFile;         // SetBodyFile's name for the next request
  QString FBodyFileName;                        // the last request's body file
  std::unique_ptr<TReplacingFile> FBodyFile;    // its bytes, until stored
  bool FAnswered = false;
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FStopRequested{false};
};

// Test hook: while set, IsConnected answers False, as on a system that
// reports itself offline.
void SimulateOffline(bool offline);

} // namespace plat
