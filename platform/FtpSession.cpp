// The FTP client's session: the log-on, the requests that run one at a
// time on its one connection, and the renewal or loss of that connection.
#include "FtpClient.h"

#include "FtpClient_p.h"

#include <QScopeGuard>

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace plat {

namespace {

void InitCurlOnce() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

// The most one request's body may hold in memory: far more than any
// listing of a receiver's folder, far less than would exhaust it.
constexpr std::size_t kMostBody = 64u * 1024 * 1024;
// The most its replies may hold: far more than any feature list or fact
// line, and less than libcurl takes before it gives up with a bare receive
// error of its own.
constexpr std::size_t kMostReplies = 64u * 1024;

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
  case CURLE_OUT_OF_MEMORY:
    return ERROR_NOT_ENOUGH_MEMORY;
  case CURLE_RECV_ERROR:
  case CURLE_SEND_ERROR:
  case CURLE_GOT_NOTHING:
    return ERROR_INTERNET_CONNECTION_RESET;
  default:
    return ERROR_INTERNET_LOGIN_FAILURE;
  }
}

// The server refused the connection itself: it answered and went without a
// welcome ("421 Too many users.", or "120 ..." and a close), or it ended
// the session with 421 ("service not available") during the log-on.
bool ConnectionRefused(const std::vector<QByteArray> &replies) {
  if (replies.empty())
    return false;
  const bool welcomed =
      std::any_of(replies.begin(), replies.end(), [](const QByteArray &line) { return IsReplyOf(line, '2'); });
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


std::size_t Discard(char *, std::size_t size, std::size_t n, void *) noexcept { return size * n; }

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

// A final reply line that refuses: "550 ..." (a reply of several lines ends
// in its code and a blank).
bool IsRefusal(const QByteArray &line) {
  return (IsReplyOf(line, '4') || IsReplyOf(line, '5')) && line[3] == ' ';
}

// The last refusal of a transfer's replies, the one that ended it (an
// earlier one may be a form of passive mode the server does not take);
// empty when there is none.
QByteArray LastRefusal(const std::vector<QByteArray> &replies) {
  const auto found = std::find_if(replies.rbegin(), replies.rend(), IsRefusal);
  return found == replies.rend() ? QByteArray() : *found;
}

} // namespace

QByteArray FirstRefusal(const std::vector<QByteArray> &replies) {
  const auto found = std::find_if(replies.begin(), replies.end(), IsRefusal);
  return found == replies.end() ? QByteArray() : *found;
}

// Only our log-on (LogOn) opens the control connection. When libcurl finds
// the connection gone it would quietly log on afresh; refusing that socket
// makes the loss visible instead. Data connections go to other ports.
curl_socket_t FtpCallbacks::OpenSocket(void *client, curlsocktype purpose, curl_sockaddr *address) noexcept {
  const auto *self = static_cast<const FtpClient *>(client);
  if (purpose == CURLSOCKTYPE_IPCXN && !self->FLoggingOn && PortOf(*address) == self->FServerPort)
    return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl closes the control connection after a request that failed
// midway, even where the server goes on holding it; that is noted here,
// the last moment it can be seen.
int FtpCallbacks::CloseSocket(void *client, curl_socket_t socket) noexcept {
  auto *self = static_cast<FtpClient *>(client);
  if (socket == self->FControlSocket) {
    self->FServerHeldControl = ServerStillHolds(socket);
    self->FControlSocket = CURL_SOCKET_BAD;
  }
  return close(socket);
}

// Keeps `length` more bytes of the running request's answer, counted in
// `held`, unless they would take it beyond `most` or memory runs out: then
// nothing is kept, the request fails, and the client tells why
// (FTooLarge).
template <class Keep>
std::size_t FtpCallbacks::Hold(FtpClient &self, std::size_t &held, std::size_t most, std::size_t length,
                               Keep keep) noexcept {
  if (length > most - held) {
    self.FTooLarge = true;
    return 0;
  }
  try {
    keep();
  } catch (...) {
    self.FTooLarge = true;
    return 0;
  }
  held += length;
  return length;
}

std::size_t FtpCallbacks::CollectReply(char *data, std::size_t size, std::size_t n, void *client) noexcept {
  auto *self = static_cast<FtpClient *>(client);
  return Hold(*self, self->FReplyBytes, kMostReplies, size * n, [&] {
    QByteArray line(data, static_cast<qsizetype>(size * n));
    while (line.endsWith('\n') || line.endsWith('\r'))
      line.chop(1);
    self->FReplies.push_back(line);
  });
}

std::size_t FtpCallbacks::KeepBody(char *data, std::size_t size, std::size_t n, void *client) noexcept {
  auto *self = static_cast<FtpClient *>(client);
  return Hold(*self, self->FBodyBytes, kMostBody, size * n,
              [&] { self->FBody->append(data, static_cast<qsizetype>(size * n)); });
}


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
  FOffersMdtm = Offers(FReplies, "MDTM");
  RemoveUnfinishedUploads();
}

void FtpClient::Disconnect() {
  FConnected = false;
  FOffersMlsd = false;
  FCurrentFolder.clear();
  FNames.Clear();
  FOffersMlst = false;
  FOffersMdtm = false;
  FCurl.reset();
  FMulti.reset();  // sends QUIT on a live connection
}

bool FtpClient::NeedConnection() { return FConnected || Fail(ERROR_INTERNET_CONNECTION_ABORTED); }

// A failure of ours, before or after anything the server said.
bool FtpClient::Fail(DWORD error) {
  FLastError = error;
  FRefusal.clear();
  return false;
}

// Runs a step whose own outcome is no concern of the caller: the error,
// replies and refusal of what came before it stay the last ones.
void FtpClient::KeepingOutcome(const std::function<void()> &step) {
  const auto restore = qScopeGuard([this, error = FLastError, replies = FReplies, refusal = FRefusal] {
    FLastError = error;
    FReplies = replies;
    FRefusal = refusal;
  });
  step();
}

// The path's names are found in their bytes before anything is prepared:
// that may take a listing.
int FtpClient::Perform(const QString &serverPath, const Setup &setup) {
  return PerformAt(ServerBytes(serverPath), setup);
}

int FtpClient::PerformAt(const QByteArray &serverPath, const Setup &setup) {
  FServerHeldControl = false;
  FBody = nullptr;
  FReplyBytes = 0;
  FBodyBytes = 0;
  FTooLarge = false;
  void *h = FCurl.get();
  curl_multi_remove_handle(FMulti.get(), h);  // the last request's end
  curl_easy_reset(h);                         // keeps the connection
  const QByteArray url = Url(FServerName, FServerPort, serverPath);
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
    if (!Append(list, command))
      return CURLE_OUT_OF_MEMORY;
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
  const bool tooLarge = FTooLarge;  // a renewal is a request of its own
  curl_socket_t control = CURL_SOCKET_BAD;
  curl_easy_getinfo(FCurl.get(), CURLINFO_ACTIVESOCKET, &control);
  if (control == CURL_SOCKET_BAD) {
    if (BrokenOffByUs(curlCode))
      Renew();
    else
      LoseSession();
  }
  if (curlCode == CURLE_OK) {
    FLastError = 0;
    FRefusal.clear();
    return true;
  }
  if (tooLarge || curlCode == CURLE_OUT_OF_MEMORY)
    FLastError = ERROR_NOT_ENOUGH_MEMORY;
  else if (curlCode == CURLE_OPERATION_TIMEDOUT)
    FLastError = ERROR_INTERNET_TIMEOUT;
  else if (!FConnected)
    FLastError = ERROR_INTERNET_CONNECTION_RESET;
  else if (curlCode == CURLE_WRITE_ERROR)
    FLastError = ERROR_WRITE_FAULT;
  else if (curlCode == CURLE_READ_ERROR || curlCode == CURLE_ABORTED_BY_CALLBACK)
    FLastError = ERROR_READ_FAULT;
  else
    FLastError = ERROR_INTERNET_EXTENDED_ERROR;
  // Only a refusal is told in the server's words; a failure of ours, a
  // silent server or a lost connection has none.
  FRefusal = FLastError == ERROR_INTERNET_EXTENDED_ERROR ? LastRefusal(FReplies) : QByteArray();
  return false;
}

// A request that failed midway, whose control connection libcurl gave up
// while the server still held it. A server that stopped answering (a time-out,
// or its 421) is not asked again.
bool FtpClient::BrokenOffByUs(int curlCode) const {
  return curlCode != CURLE_OK && curlCode != CURLE_OPERATION_TIMEDOUT && FServerHeldControl && !FRenewing;
}

// Logs on again in place of the connection libcurl gave up. The owner's
// handler restores what it had switched in the old session and then
// selects its folder, in that order, since a switch may change the mapping
// and put the session back at the top; without a handler the folder of the
// last SetCurrentDirectory is selected here. On every way out, a raising
// handler's too, later renewals stay possible and the failed request's
// replies stay the last ones.
void FtpClient::Renew() {
  const auto restore = qScopeGuard([this, replies = FReplies] {
    FRenewing = false;
    FReplies = replies;
  });
  FRenewing = true;
  const QString folder = std::exchange(FCurrentFolder, QString());
  if (LogOn({}) != CURLE_OK) {
    LoseSession();
    return;
  }
  if (OnSessionRenewed)
    OnSessionRenewed(this);
  else if (!folder.isEmpty() && !SetCurrentDirectory(folder))
    LoseSession();
  RemoveUnfinishedUploads();
}

// The session is gone for good: later requests fail until the next
// Connect, and the owner is told once.
void FtpClient::LoseSession() {
  if (!FConnected)
    return;
  FConnected = false;
  Fire(OnSessionLost, this);
}

QString FtpClient::LastResponseInfo() const {
  return FReplies.empty() ? QString() : QString::fromUtf8(FReplies.back());
}


// The running request's body goes to `body`, as far as the client holds it.
void FtpClient::KeepBody(void *easy, QByteArray &body) {
  FBody = &body;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, FtpCallbacks::KeepBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}
} // namespace plat
