// The FTP client over libcurl: log-on, raw commands, listings and transfers
// on one reused connection.
#include "FtpClient.h"

#include "DosDateTime.h"
#include "FileSys.h"
#include "FtpListing.h"
#include "Paths.h"
#include "ReplacingFile.h"

#include <QDateTime>
#include <QFile>

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plat {

struct FtpFindState {
  std::vector<FtpEntry> Entries;
  std::size_t Next = 0;
  QString Mask;
  bool Folders = false;
};

namespace {

void InitCurlOnce() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

struct SlistDeleter {
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool HasLineBreak(const QString &s) {
  return s.contains('\r') || s.contains('\n') || s.contains(QChar(0));
}

// A host name or an address; anything else could change what the URL says.
bool IsPlainHost(const QString &host) {
  if (host.isEmpty())
    return false;
  for (QChar c : host)
    if (!c.isLetterOrNumber() && c != '.' && c != '-' && c != '_' && c != ':')
      return false;
  return true;
}

// The URL for a server path's bytes. The path is percent-encoded; an
// absolute path's first "/" becomes "%2F", which libcurl sends as "/".
QByteArray Url(const QString &host, int port, const QByteArray &serverPath) {
  if (!IsPlainHost(host) || port < 1 || port > 65535)
    return {};
  QByteArray hostPart = host.toUtf8();
  if (hostPart.contains(':'))
    hostPart = "[" + hostPart + "]";
  QByteArray path = serverPath;
  QByteArray urlPath = "/";
  if (path.startsWith('/')) {
    urlPath += "%2F";
    path.remove(0, 1);
  }
  urlPath += path.toPercentEncoding("/");
  return "ftp://" + hostPart + ":" + QByteArray::number(port) + urlPath;
}

int PortOf(const curl_sockaddr &address) {
  if (address.family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, &address.addr, std::min<std::size_t>(sizeof in, address.addrlen));
    return ntohs(in.sin_port);
  }
  if (address.family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, &address.addr, std::min<std::size_t>(sizeof in6, address.addrlen));
    return ntohs(in6.sin6_port);
  }
  return -1;
}

DWORD LogonError(int curlCode) {
  switch (curlCode) {
  case CURLE_URL_MALFORMAT:
  case CURLE_COULDNT_RESOLVE_HOST:
    return ERROR_INTERNET_NAME_NOT_RESOLVED;
  case CURLE_COULDNT_CONNECT:
    return ERROR_INTERNET_CANNOT_CONNECT;
  case CURLE_LOGIN_DENIED:
    return ERROR_INTERNET_INCORRECT_PASSWORD;
  case CURLE_OPERATION_TIMEDOUT:
    return ERROR_INTERNET_TIMEOUT;
  case CURLE_RECV_ERROR:
  case CURLE_SEND_ERROR:
  case CURLE_GOT_NOTHING:
    return ERROR_INTERNET_CONNECTION_RESET;
  default:
    return ERROR_INTERNET_LOGIN_FAILURE;
  }
}

// The server refused the connection itself: its greeting was no welcome
// ("421 Too many users."), or it ended the session with 421 ("service not
// available") during the log-on.
bool ConnectionRefused(const std::vector<QByteArray> &replies) {
  if (replies.empty())
    return false;
  const bool welcomed = replies.front().startsWith('1') || replies.front().startsWith('2');
  return !welcomed || replies.back().startsWith("421");
}

// Whether the server still holds its end of a connection that we are about
// to close: what it sent is read and dropped, and no end of file or reset
// follows.
bool ServerStillHolds(curl_socket_t socket) {
  char buffer[512];
  for (int reads = 0; reads < 64; ++reads) {
    const ssize_t got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0)
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;  // still talking
}

std::size_t Discard(char *, std::size_t size, std::size_t n, void *) { return size * n; }

std::size_t AppendTo(char *data, std::size_t size, std::size_t n, void *body) {
  static_cast<QByteArray *>(body)->append(data, static_cast<qsizetype>(size * n));
  return size * n;
}

std::size_t WriteTo(char *data, std::size_t size, std::size_t n, void *file) {
  return static_cast<TReplacingFile *>(file)->Write(data, static_cast<qint64>(size * n)) ? size * n : 0;
}

std::size_t ReadFrom(char *buffer, std::size_t size, std::size_t n, void *file) {
  const qint64 got = static_cast<QFile *>(file)->read(buffer, static_cast<qint64>(size * n));
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(got);
}

std::vector<FtpEntry> ParseListing(const QByteArray &body, bool mlsd, FtpServerNames &names) {
  std::vector<FtpEntry> entries;
  const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
  for (QByteArray line : body.split('\n')) {
    if (line.endsWith('\r'))
      line.chop(1);
    bool asLatin1 = false;
    const QString text = DecodeServerText(line, asLatin1);
    const std::optional<FtpEntry> e = mlsd ? ParseMlsdLine(text) : ParseListLine(text, nowUtc);
    if (!e)
      continue;
    names.Listed(e->Name, asLatin1);
    entries.push_back(*e);
  }
  return entries;
}

void Fill(FtpSearchRec &rec, const FtpEntry &e) {
  rec.Name = e.Name;
  rec.Size = e.Size;
  rec.Attr = e.IsDir ? faDirectory : faArchive;
  rec.Time = e.Modified.isValid() ? DateTimeToFileDate(e.Modified.toLocalTime()) : 0;
  if (rec.Time == -1)
    rec.Time = 0;
}

void Clear(FtpSearchRec &rec) {
  rec.Name.clear();
  rec.Time = 0;
  rec.Size = 0;
  rec.Attr = 0;
}

// Whether FEAT's reply lines hold the feature (a feature line begins with a
// blank).
bool Offers(const std::vector<QByteArray> &replies, const char *name) {
  for (const QByteArray &line : replies)
    if (line.startsWith(' ') && line.trimmed().toUpper().startsWith(name))
      return true;
  return false;
}

bool OffersMlsd(const std::vector<QByteArray> &replies) {
  return Offers(replies, "MLST") || Offers(replies, "MLSD");
}

// A name every server reads alike when it stands alone as a command's
// argument: no mask to expand, no blank to trim, nothing that looks like an
// option of LIST.
bool IsPlainName(const QString &name) {
  static const QString special = QStringLiteral("*?[]{}");
  if (name.isEmpty() || name.startsWith('-') || name.trimmed() != name)
    return false;
  return std::none_of(name.begin(), name.end(), [](QChar c) { return special.contains(c); });
}

// The entry of a one-name look-up: a listing may name it by its path.
bool NamesEntry(const FtpEntry &e, const QString &name) {
  return !e.IsDir && e.Name.mid(e.Name.lastIndexOf('/') + 1) == name;
}

} // namespace

// libcurl's callbacks, which reach into the client.
struct FtpCallbacks {
  // Only our log-on (LogOn) opens the control connection. When libcurl finds
  // the connection gone it would quietly log on afresh; refusing that socket
  // makes the loss visible instead. Data connections go to other ports.
  static curl_socket_t OpenSocket(void *client, curlsocktype purpose, curl_sockaddr *address) {
    const auto *self = static_cast<const FtpClient *>(client);
    if (purpose == CURLSOCKTYPE_IPCXN && !self->FLoggingOn && PortOf(*address) == self->FServerPort)
      return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  // libcurl closes the control connection after a request that failed
  // midway, even where the server goes on holding it; that is noted here,
  // the last moment it can be seen.
  static int CloseSocket(void *client, curl_socket_t socket) {
    auto *self = static_cast<FtpClient *>(client);
    if (socket == self->FControlSocket) {
      self->FServerHeldControl = ServerStillHolds(socket);
      self->FControlSocket = CURL_SOCKET_BAD;
    }
    return close(socket);
  }

  static std::size_t CollectReply(char *data, std::size_t size, std::size_t n, void *client) {
    QByteArray line(data, static_cast<qsizetype>(size * n));
    while (line.endsWith('\n') || line.endsWith('\r'))
      line.chop(1);
    static_cast<FtpClient *>(client)->FReplies.push_back(line);
    return size * n;
  }
};

void FtpClient::CurlDeleter::operator()(void *easy) const { curl_easy_cleanup(easy); }

void FtpClient::MultiDeleter::operator()(void *multi) const { curl_multi_cleanup(multi); }

FtpClient::FtpClient(QObject *owner) : QObject(owner) {}

FtpClient::~FtpClient() { Disconnect(); }

void FtpClient::SetTimeouts(int logonSecs, int replySecs) {
  FLogonTimeoutSecs = logonSecs;
  FReplyTimeoutSecs = replySecs;
}

void FtpClient::Connect() {
  Disconnect();
  FLastError = 0;
  if (BadArgument(FUserName) || BadArgument(FPassword))
    return;
  InitCurlOnce();
  FMulti.reset(curl_multi_init());
  FCurl.reset(curl_easy_init());
  if (!FMulti || !FCurl)
    throw EFtpClientError(QStringLiteral("The FTP client could not be started"));
  // FEAT tells whether the server lists folders in the MLSD form.
  const int rc = LogOn({QByteArrayLiteral("*FEAT")});
  if (rc != CURLE_OK) {
    FLastError = ConnectionRefused(FReplies) ? ERROR_INTERNET_CANNOT_CONNECT : LogonError(rc);
    FCurl.reset();
    FMulti.reset();
    return;
  }
  FConnected = true;
  FOffersMlsd = OffersMlsd(FReplies);
  FOffersMlst = Offers(FReplies, "MLST");
}

void FtpClient::Disconnect() {
  FConnected = false;
  FOffersMlsd = false;
  FCurrentFolder.clear();
  FNames.Clear();
  FOffersMlst = false;
  FCurl.reset();
  FMulti.reset();  // sends QUIT on a live connection
}

bool FtpClient::SendCommand(const QString &command) { return QuoteAccepted(command); }

bool FtpClient::CreateDirectory(const QString &path) { return QuoteAccepted("MKD ", path); }

bool FtpClient::DeleteFile(const QString &path) { return QuoteAccepted("DELE ", path); }

bool FtpClient::RemoveDirectory(const QString &path) {
  if (!FConnected)
    throw EFtpClientError(QStringLiteral("Not connected to the FTP server"));
  return QuoteAccepted("RMD ", path);
}

// The folder is remembered as a path that selects it again from the
// log-on's own folder.
bool FtpClient::SetCurrentDirectory(const QString &path) {
  if (!QuoteAccepted("CWD ", path))
    return false;
  FCurrentFolder = path.startsWith('/') || FCurrentFolder.isEmpty() ? path : FCurrentFolder + '/' + path;
  return true;
}

int FtpClient::FindFirst(const QString &searchPath, int attr, FtpSearchRec &rec) {
  FindClose(rec);
  Clear(rec);
  QString path = searchPath;
  path.replace('\\', '/');
  const qsizetype slash = path.lastIndexOf('/');
  const QString folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
  QByteArray body;
  if (!NeedConnection() || BadArgument(path) || !ReadListing(folder, body))
    return static_cast<int>(FLastError);
  auto state = std::make_shared<FtpFindState>();
  state->Entries = ParseListing(body, FOffersMlsd, FNames);
  state->Mask = path.mid(slash + 1);
  state->Folders = (attr & faDirectory) != 0;
  rec.Handle = std::move(state);
  return FindNext(rec);
}

int FtpClient::FindNext(FtpSearchRec &rec) {
  FtpFindState *s = rec.Handle.get();
  while (s && s->Next < s->Entries.size()) {
    const FtpEntry &e = s->Entries[s->Next++];
    if ((e.IsDir && !s->Folders) || !FtpNameMatches(e.Name, s->Mask))
      continue;
    Fill(rec, e);
    FLastError = 0;
    return 0;
  }
  Clear(rec);
  FLastError = ERROR_NO_MORE_FILES;
  return static_cast<int>(FLastError);
}

void FtpClient::FindClose(FtpSearchRec &rec) { rec.Handle.reset(); }

int FtpClient::FindFile(const QString &searchPath, FtpSearchRec &rec) {
  QString path = searchPath;
  path.replace('\\', '/');
  const QString name = path.mid(path.lastIndexOf('/') + 1);
  if (!IsPlainName(name))
    return FindFirst(searchPath, 0, rec);
  FindClose(rec);
  Clear(rec);
  std::vector<FtpEntry> entries;
  if (!NeedConnection() || BadArgument(path) || !LookUpOne(path, entries))
    return static_cast<int>(FLastError);
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const FtpEntry &e) { return NamesEntry(e, name); });
  if (found == entries.end()) {
    FLastError = ERROR_NO_MORE_FILES;
    return static_cast<int>(FLastError);
  }
  Fill(rec, *found);
  rec.Name = name;
  FLastError = 0;
  return 0;
}

bool FtpClient::PutFile(const QString &localFile, const QString &remoteFile) {
  if (!FConnected)
    throw EFtpClientError(QStringLiteral("Not connected to the FTP server"));
  if (BadArgument(remoteFile))
    return false;
  QFile file(ToPosix(localFile));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
    FLastError = ERROR_FILE_NOT_FOUND;
    return false;
  }
  const int rc = Perform(remoteFile, [&](void *h) {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadFrom);
    curl_easy_setopt(h, CURLOPT_READDATA, &file);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
  });
  return Finish(rc);
}

bool FtpClient::GetFile(const QString &remoteFile, const QString &localFile) {
  if (!NeedConnection() || BadArgument(remoteFile))
    return false;
  const QString posix = ToPosix(localFile);
  if (posix.isEmpty()) {
    FLastError = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // Written beside the target and renamed into place only once everything
  // has arrived and every write succeeded; synced only when it replaces a
  // file, whose old bytes the sync protects.
  TReplacingFile file(posix);
  if (!file.Open()) {
    FLastError = ERROR_WRITE_FAULT;
    return false;
  }
  const int rc = Perform(remoteFile, [&](void *h) {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteTo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &file);
  });
  const bool transferred = Finish(rc);
  if (file.Failed() || (transferred && !file.Commit())) {
    FLastError = ERROR_WRITE_FAULT;
    return false;
  }
  return transferred;  // a failed transfer's file goes with `file`
}

bool FtpClient::NeedConnection() {
  if (FConnected)
    return true;
  FLastError = ERROR_INTERNET_CONNECTION_ABORTED;
  return false;
}

// A line break in a command's argument would end the command there and
// start another: such names are refused, never sent.
bool FtpClient::BadArgument(const QString &text) {
  if (!HasLineBreak(text))
    return false;
  FLastError = ERROR_INVALID_PARAMETER;
  return true;
}

int FtpClient::Perform(const QString &serverPath, const Setup &setup) {
  FServerHeldControl = false;
  void *h = FCurl.get();
  curl_multi_remove_handle(FMulti.get(), h);  // the last request's end
  curl_easy_reset(h);                         // keeps the connection
  const QByteArray url = Url(FServerName, FServerPort, FNames.Encode(serverPath));
  if (url.isEmpty())
    return CURLE_URL_MALFORMAT;
  const QByteArray user = FUserName.toUtf8();
  const QByteArray password = FPassword.toUtf8();
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
  curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
  // The server's current folder is ours to choose: libcurl sends paths as
  // given and never changes folder itself.
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(FLogonTimeoutSecs));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(FReplyTimeoutSecs));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(FReplyTimeoutSecs));
  // An idle connection stays ours however long the user takes; the
  // receiver code's keep-alive keeps the server from closing it.
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 365L * 24 * 3600);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // libcurl keeps a name look-up for every data connection's port and
  // walks all it keeps before each new one, so with its default of a
  // minute a transfer's cost grew with the transfers of the last minute
  // (bench/CopyBench.cpp). The data connections go to the control
  // connection's address as numbers; nothing is worth keeping.
  curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, FtpCallbacks::CollectReply);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, FtpCallbacks::OpenSocket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, FtpCallbacks::CloseSocket);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
  // libcurl's 16 KB default costs a download about a third of its speed on
  // a fast link (bench/CopyBench.cpp); the curl tool itself takes 100 KB.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  setup(h);
  FReplies.clear();
  return RunRequest();
}

// Runs the prepared request to its end, as curl_easy_perform would, but
// with no wait longer than a few milliseconds: when the server answers EPSV
// at once, libcurl can miss that the data connection is to be opened and
// then sleeps out its whole wait (a second in curl_easy_perform), most of
// the time of a small transfer. The handle stays in the multi handle until
// the next request, so Finish can still ask about its connection.
int FtpClient::RunRequest() {
  constexpr int kLongestWaitMs = 5;
  CURLM *multi = FMulti.get();
  if (curl_multi_add_handle(multi, FCurl.get()) != CURLM_OK)
    return CURLE_FAILED_INIT;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK ||
        (running > 0 && curl_multi_poll(multi, nullptr, 0, kLongestWaitMs, nullptr) != CURLM_OK))
      return CURLE_FAILED_INIT;
  }
  int left = 0;
  while (const CURLMsg *message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == FCurl.get())
      return message->data.result;
  return CURLE_FAILED_INIT;
}

// Opens a control connection, logs on and sends `commands` (a "*" in front:
// the server may refuse it); only here may libcurl open one.
int FtpClient::LogOn(const std::vector<QByteArray> &commands) {
  Slist list;
  for (const QByteArray &command : commands)
    list.reset(curl_slist_append(list.release(), command.constData()));
  FLoggingOn = true;
  const int rc = Perform(QString(), [&](void *h) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_QUOTE, list.get());
  });
  FLoggingOn = false;
  curl_socket_t control = CURL_SOCKET_BAD;
  curl_easy_getinfo(FCurl.get(), CURLINFO_ACTIVESOCKET, &control);
  FControlSocket = rc == CURLE_OK ? control : CURL_SOCKET_BAD;
  return rc;
}

// Records the outcome of a request: whether the connection survived it, and
// the reason of a failure.
bool FtpClient::Finish(int curlCode) {
  curl_socket_t control = CURL_SOCKET_BAD;
  curl_easy_getinfo(FCurl.get(), CURLINFO_ACTIVESOCKET, &control);
  if (control == CURL_SOCKET_BAD) {
    FConnected = false;
    if (BrokenOffByUs(curlCode))
      Renew();
  }
  if (curlCode == CURLE_OK) {
    FLastError = 0;
    return true;
  }
  if (curlCode == CURLE_OPERATION_TIMEDOUT)
    FLastError = ERROR_INTERNET_TIMEOUT;
  else if (!FConnected)
    FLastError = ERROR_INTERNET_CONNECTION_RESET;
  else if (curlCode == CURLE_WRITE_ERROR)
    FLastError = ERROR_WRITE_FAULT;
  else if (curlCode == CURLE_READ_ERROR || curlCode == CURLE_ABORTED_BY_CALLBACK)
    FLastError = ERROR_READ_FAULT;
  else
    FLastError = ERROR_INTERNET_EXTENDED_ERROR;
  return false;
}

// A request that failed midway, whose control connection libcurl gave up
// while the server still held it. A server that stopped answering (a time-out,
// or its 421) is not asked again.
bool FtpClient::BrokenOffByUs(int curlCode) const {
  return curlCode != CURLE_OK && curlCode != CURLE_OPERATION_TIMEDOUT && FServerHeldControl && !FRenewing;
}

// Logs on again in place of the connection libcurl gave up, in the folder
// that was selected; the failed request's replies stay the last ones.
void FtpClient::Renew() {
  const std::vector<QByteArray> replies = FReplies;
  std::vector<QByteArray> commands;
  if (!FCurrentFolder.isEmpty())
    commands.push_back("CWD " + FNames.Encode(FCurrentFolder));
  FRenewing = true;
  FConnected = LogOn(commands) == CURLE_OK;
  if (FConnected)
    Fire(OnSessionRenewed, this);
  FRenewing = false;
  FReplies = replies;
}

QString FtpClient::LastResponseInfo() const {
  return FReplies.empty() ? QString() : QString::fromUtf8(FReplies.back());
}

// Sends one raw command, followed by a server path when one is given. The
// "*" tells libcurl to carry on when the server refuses it: a refusal is an
// answer here, not a broken connection.
bool FtpClient::QuoteAccepted(const QString &command, const QString &serverPath) {
  if (!NeedConnection() || BadArgument(command + serverPath))
    return false;
  const QByteArray line = "*" + command.toUtf8() + FNames.Encode(serverPath);
  const Slist quote(curl_slist_append(nullptr, line.constData()));
  const int rc = Perform(QString(), [&](void *h) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
  });
  if (!Finish(rc))
    return false;
  long code = 0;
  curl_easy_getinfo(FCurl.get(), CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 400)
    return true;
  FLastError = ERROR_INTERNET_EXTENDED_ERROR;
  return false;
}

// The folder's listing, MLSD where the server offers it; an empty folder
// is the server's current one.
bool FtpClient::ReadListing(const QString &folder, QByteArray &body) {
  const QString urlPath = folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
  const int rc = Perform(urlPath, [&](void *h) {
    if (FOffersMlsd)
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendTo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  });
  return Finish(rc);
}

// The entries that a look-up of one path gives: MLST's fact line, on the
// control connection; without MLST, the server's listing of that one name.
// A file lists as one line; for a folder the listing shows the folder's
// content instead, so more than one line means no such file, and only a
// folder holding nothing but a file of its own name could pass for it.
bool FtpClient::LookUpOne(const QString &path, std::vector<FtpEntry> &entries) {
  if (FOffersMlst) {
    if (!QuoteAccepted("MLST ", path))
      return false;
    // The fact line names the entry by its path, whose parts may each be
    // in an encoding of their own: the name alone is read, as a listing of
    // its folder would give it.
    QByteArray facts;
    for (const QByteArray &line : FReplies) {
      const qsizetype blank = line.indexOf(' ', 1);
      if (line.startsWith(' ') && blank > 0)
        facts += line.mid(1, blank) + line.mid(std::max(blank, line.lastIndexOf('/')) + 1) + '\n';
    }
    entries = ParseListing(facts, true, FNames);
    return true;
  }
  QByteArray body;
  const QByteArray request = "LIST " + FNames.Encode(path);
  const int rc = Perform(QString(), [&](void *h) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendTo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  });
  if (!Finish(rc))
    return false;
  entries = ParseListing(body, false, FNames);
  if (entries.size() > 1)
    entries.clear();
  return true;
}

} // namespace plat
