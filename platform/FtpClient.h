// The FTP client that stands in for the WinInet FTP component: one logged-on
// connection per client, reused for every operation, over libcurl.
#pragma once

#include "Component.h"
#include "FtpErrors.h"
#include "FtpNames.h"
#include "WinTypes.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace plat {

struct FtpEntry;
struct FtpFindState;

// The client's search record. Name, Time, Size and Attr describe the entry
// found last; Handle holds the search in progress.
struct FtpSearchRec {
  QString Name;
  std::int32_t Time = 0;  // DOS date-time in local time; 0 when the listing gives none
  std::int64_t Size = 0;
  int Attr = 0;           // faDirectory for a folder, faArchive for a file
  std::shared_ptr<FtpFindState> Handle;
};

// Raised by the few operations that refuse to run without a connection
// (removing a folder, uploading) and when libcurl cannot be started.
class EFtpClientError : public Exception {
public:
  using Exception::Exception;
};

// Every server path is taken by the server as written ("/" separators; a
// path that begins with "/" is absolute, any other is relative to the
// server's current folder). Local paths are Windows-form (Paths.h).
//
// Operations that fail leave their reason in LastError() (FtpErrors.h). The
// connection is made only by Connect: when the server or the network drops
// it, Connected() turns false and every later operation fails until the next
// Connect, so the server's current folder and the session's state (turbo
// mode) are never silently replaced by a fresh log-on. One case is ours to
// mend: a request that fails midway (a transfer the local disk or the server
// broke off) makes libcurl give up a control connection that the server
// still holds; the client then logs on again at once and fires
// OnSessionRenewed, whose handler restores what the owner had switched by
// command and then selects the folder it works in; without a handler the
// client selects the folder of the last SetCurrentDirectory itself (when
// that folder cannot be selected any more, the session counts as lost).
// Transfers are binary and passive. Nothing is ever printed or logged; the
// password goes to the server only.
class FtpClient : public QObject {
public:
  explicit FtpClient(QObject *owner = nullptr);
  ~FtpClient() override;

  // The log-on settings, used by the next Connect.
  void SetServerName(const QString &name) { FServerName = name; }
  void SetUserName(const QString &name) { FUserName = name; }
  void SetPassword(const QString &password) { FPassword = password; }
  void SetServerPort(int port) { FServerPort = port; }
  QString ServerName() const { return FServerName; }
  QString UserName() const { return FUserName; }
  int ServerPort() const { return FServerPort; }

  // The longest wait, in seconds, for the log-on to finish and for the
  // server's answer to any later command or a stalled transfer.
  void SetTimeouts(int logonSecs, int replySecs);

  // Logs on (after logging off an open connection). Failure leaves
  // Connected() false and the reason in LastError(); success sets it to 0.
  // A server that refuses the connection itself ("421 Too many users")
  // gives ERROR_INTERNET_CANNOT_CONNECT.
  void Connect();
  bool Connected() const { return FConnected; }
  // Logs off; harmless when not connected.
  void Disconnect();

  // Sends one command and answers whether the server accepted it (a reply
  // below 400). A refusal leaves the connection as it was. Since a command
  // may change what the server's paths name, the names learnt from
  // listings are learnt afresh afterwards (FtpNames.h).
  bool SendCommand(const QString &command);

  bool CreateDirectory(const QString &path);
  bool DeleteFile(const QString &path);
  // Raises EFtpClientError when not connected.
  bool RemoveDirectory(const QString &path);
  bool SetCurrentDirectory(const QString &path);

  // Lists a folder, always from the server, and answers 0 with its first
  // entry that matches, or an error (ERROR_NO_MORE_FILES when nothing
  // matched). `searchPath` is a name mask (FtpNameMatches) in the current
  // folder, or a folder and a mask ("/ProgramFiles/*.dat"; "\" is read as
  // "/" here); a mask without wildcards is the one name, found by its bytes
  // (FtpNames.h). Files always qualify, folders only when `attr` holds
  // faDirectory; "." and ".." never do, nor an upload's temporary file
  // (ours or another client's, PutFile). A link that a LIST line shows
  // counts as a folder when MDTM cannot take it for a file; one that MLSD
  // shows as a link ("type=OS.unix=slink:" and its target) is what MLST
  // finds its target to be, and neither a file nor a folder where the
  // target is not told or not found. A name that holds a line break is
  // listed whole, the break as a line feed.
  int FindFirst(const QString &searchPath, int attr, FtpSearchRec &rec);
  int FindNext(FtpSearchRec &rec);
  void FindClose(FtpSearchRec &rec);
  // Finds the file that FindFirst(searchPath, 0, rec) would find first,
  // with the same details, and answers 0, else an error; where the server
  // allows it without listing the whole folder: a plain file name is looked
  // up alone, by MLST where the server offers it, else by MDTM (is it a
  // file at all?) and a listing of that one name (its details). A name a
  // server could read otherwise (empty, a mask, blanks at either end, a
  // leading "-"), and one these cannot tell (a link, on some servers, or a
  // server without MDTM), is searched for in the folder's listing.
  // FindClose ends the search as after FindFirst.
  int FindFile(const QString &searchPath, FtpSearchRec &rec);

  // Uploads the local file to the server path. A new file is stored under
  // its own name (what a failed store left is deleted where the server
  // lets us). A file already there is replaced only once the whole new one
  // has arrived, under a hidden temporary name beside it that is then
  // renamed over it, where the server renames (asked before anything is
  // stored); where it does not, the file is stored over in place, where
  // the server lets that, as any client would. A failed upload by the
  // temporary file leaves the old file as it was, and the temporary file is
  // deleted while the session lives, or else at this client's next log-on.
  // Raises EFtpClientError when not connected.
  bool PutFile(const QString &localFile, const QString &remoteFile);
  // Downloads the server file to the local path. An existing local file is
  // replaced only once the whole file has arrived; a failed download leaves
  // it as it was.
  bool GetFile(const QString &remoteFile, const QString &localFile);

  DWORD LastError() const { return FLastError; }
  // The last line the server answered to the last request (its reply code
  // and text), empty when it answered nothing.
  QString LastResponseInfo() const;
  // The server's reply to the command it refused in the last operation that
  // failed ("550 Permission denied."), empty when that operation failed
  // without a refusal (a line break in a name, a local file, a lost
  // connection) or succeeded.
  QString RefusalReply() const { return QString::fromUtf8(FRefusal); }

  // Fired after the client logged on again by itself, in the log-on's
  // folder (see above).
  TNotifyEvent OnSessionRenewed;
  // Fired once when the client finds its session gone for good (the
  // server dropped it, went away, or refused the renewed log-on); not by
  // Disconnect.
  TNotifyEvent OnSessionLost;

private:
  friend struct FtpCallbacks;
  struct CurlDeleter {
    void operator()(void *easy) const;
  };
  struct MultiDeleter {
    void operator()(void *multi) const;
  };
  using Setup = std::function<void(void *easy)>;

  enum class Reply { Accepted, Refused, Failed };
  enum class LookUp { Answered, Unclear, Failed };
  // What an upload finds at its target: no file; a file the server renames
  // over; one it does not (it may still store over it); no answer.
  enum class Target { New, Renamable, Fixed, Failed };
  // How a store ended: the file arrived whole; the server had begun to
  // take it; it refused it at once, or the request failed before that.
  enum class Stored { Whole, BrokenOff, NotBegun };

  bool Fail(DWORD error);
  bool NeedConnection();
  bool BadArgument(const QString &text);
  int Perform(const QString &serverPath, const Setup &setup);
  int PerformAt(const QByteArray &serverPath, const Setup &setup);
  int LogOn(const std::vector<QByteArray> &commands);
  int RunRequest();
  bool Finish(int curlCode);
  bool BrokenOffByUs(int curlCode) const;
  void Renew();
  void LoseSession();
  // Whether the server accepted the command (followed by a server path).
  bool Accepted(const QString &command, const QString &serverPath = QString());
  // Whether it accepted the last of several commands, sent in one request.
  bool LastAccepted(const std::vector<std::pair<QString, QString>> &commands);
  // The server's answer to a raw command line, and to the last of several.
  Reply ReplyTo(const QByteArray &line);
  Reply ReplyToLast(const std::vector<QByteArray> &lines);
  Stored Store(QFile &file, const QString &serverPath);
  Target TargetOf(const QString &remoteFile);
  bool StoreInPlace(QFile &file, const QString &remoteFile);
  bool StoreAndRename(QFile &file, const QString &remoteFile);
  static QString TemporaryNameBeside(const QString &remoteFile);
  bool Rename(const QString &from, const QString &to);
  void RemoveLeftover(const QString &path);
  void RemoveUnfinishedUploads();
  void KeepingOutcome(const std::function<void()> &step);
  bool RemovedBy(const QString &command, const QString &path);
  QByteArray ServerBytes(const QString &path);
  bool ListFolder(const QByteArray &folderBytes, const QString &folder, std::vector<FtpEntry> &entries);
  void SeeThroughLink(const QByteArray &folder, FtpEntry &e);
  void FollowSlink(const QByteArray &folder, FtpEntry &e);
  void KeepBody(void *easy, QByteArray &body);
  bool ReadListing(const QByteArray &folder, QByteArray &body);
  LookUp LookUpOne(const QByteArray &path, std::vector<FtpEntry> &entries);

  QString FServerName;
  QString FUserName;
  QString FPassword;
  int FServerPort = 21;
  int FLogonTimeoutSecs = 20;
  int FReplyTimeoutSecs = 60;

  // The session's connection lives in the multi handle's cache; the easy
  // handle is its one request at a time.
  std::unique_ptr<void, MultiDeleter> FMulti;
  std::unique_ptr<void, CurlDeleter> FCurl;
  bool FConnected = false;
  bool FLoggingOn = false;     // only a log-on may open the control connection
  bool FOffersMlsd = false;    // the server named MLST or MLSD among its features
  bool FOffersMlst = false;    // ... and can look up one name by MLST
  bool FOffersMdtm = false;    // the server tells a file's time by MDTM
  bool FRenewing = false;      // a renewed log-on, with its event, is under way
  int FControlSocket = -1;     // the logged-on control connection's socket
  bool FServerHeldControl = false;  // the last request's control connection was
                                    // closed by libcurl while the server held it
  QString FCurrentFolder;      // the last folder SetCurrentDirectory selected
  DWORD FLastError = 0;
  std::vector<QByteArray> FReplies;  // the server's reply lines of the last request
  QByteArray FRefusal;               // the reply line that refused the last failed operation
  // The temporary files of uploads not yet renamed or deleted; those a lost
  // session left are deleted at the next log-on.
  std::vector<QString> FUnfinishedUploads;
  QByteArray *FBody = nullptr;       // where the running request's body goes, if it is kept
  std::size_t FReplyBytes = 0;       // bytes of its replies kept so far
  std::size_t FBodyBytes = 0;        // ... and of its body
  bool FTooLarge = false;            // more would have gone beyond what is held, or memory ran out
  FtpServerNames FNames;             // the names this session's listings gave
};

} // namespace plat
