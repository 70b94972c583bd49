// The HTTP client component `TIEHTTP`: one blocking GET or form-encoded POST
// at a time over libcurl, the response body kept until the caller stores it:
// in memory, or, for a body that is to be stored, in a temporary file beside
// its place as it arrives; or, where only the answer counts, not at all.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace plat {

class TReplacingFile;
struct HttpTransfer;  // one request's state (HttpClient.cpp)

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
  // transfer ended without a transfer error and the final reply's status
  // (after the redirects followed) is 200, the one reply that carries the
  // file; "HTTP <code> <reason>" (the standard reason, where the code has
  // one) for any other status, whose page is not kept; and otherwise
  // "wininet error # <number> : (<text>)" with the WinInet error number that
  // matches the failure (a reply that cannot be read as HTTP is the
  // invalid-response error). Redirects are followed (at most 10, to http and
  // https only), the agent is "tiehttp", gzip and deflate bodies are asked
  // for and decoded, and one whose compressed stream does not reach its end
  // (or in another coding) is the decoding error. A transfer that moves less
  // than 1 KB a second for 90 s of program time (nothing at all included)
  // ends as a time-out. Raises plat::Exception only when the client itself
  // cannot run.
  QString ExecuteURL(const QString &url);

  // Whether the last request had the server's answer, "OK" or any other
  // status: False after a transfer error.
  bool Answered() const { return FAnswered; }

  // Where the next request's body goes instead of memory: written, decoded,
  // as it arrives to a temporary file beside the Windows-form `fileName`,
  // which SaveToFile(fileName) then puts in its place. A name that cannot
  // be written (an empty one included) keeps nothing. A body that cannot be
  // written ends the transfer at once; that is no transfer error: the
  // request answers "OK" and SaveToFile then fails. The page of a reply
  // other than 200 is never written. Applies to one request.
  void SetBodyFile(const QString &fileName);

  // The next request asks for the answer only: it ends as soon as the final
  // reply's status is known (at the first byte of its body, or its end) and
  // keeps nothing of the body, however large, in memory or in a file.
  // Applies to one request.
  void SetStatusOnly();

  // Abandons a running request (from any thread); does nothing when none
  // runs. The request then answers the "operation cancelled" error.
  void Stop();

  // The body of the last request kept in memory (decoded; partial after a
  // failure); empty for one that went to a body file.
  const QByteArray &Body() const { return FBody; }

  // The POSIX path of the temporary file that holds the last request's
  // whole body, as it will be put in place, so that it can be checked
  // first; empty when the body did not go to a file or is not whole.
  QString ReceivedFile() const;

  // Drops the last request's body, in memory or in its temporary file; a
  // file it was to replace stays as it was.
  void DiscardBody();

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

  // The report of a transfer that ended with libcurl's `code`.
  QString Outcome(int code, HttpTransfer &t);

  std::unique_ptr<void, CurlCleanup> FCurl;  // one handle, so connections are reused
  QByteArray FBody;
  std::optional<QString> FNextBodyFile;         // SetBodyFile's name for the next request
  bool FNextStatusOnly = false;                 // SetStatusOnly for the next request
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
