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
#include <QRandomGenerator>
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

struct FtpFindState {
  std::vector<FtpEntry> Entries;
  QByteArray Folder;  // the listed folder's path as sent, empty for the current one
  std::size_t Next = 0;
  QString Mask;
  QByteArray Name;  // a mask without wildcards: the bytes of the name it stands for
  bool Folders = false;

  // A name matches by its bytes, as a look-up of that one name finds it
  // (FindFile), also by a text whose entry reads otherwise by now.
  bool Matches(const FtpEntry &e) const { return Name.isEmpty() ? FtpNameMatches(e.Name, Mask) : e.Bytes == Name; }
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

// Appends a line; false, with the list as it was, when memory ran out.
bool Append(Slist &list, const QByteArray &line) {
  curl_slist *const head = curl_slist_append(list.get(), line.constData());
  if (head == nullptr)
    return false;
  (void)list.release();  // the same list, or a new one for the first line
  list.reset(head);
  return true;
}

// The most one request's body may hold in memory: far more than any
// listing of a receiver's folder, far less than would exhaust it.
constexpr std::size_t kMostBody = 64u * 1024 * 1024;
// The most its replies may hold: far more than any feature list or fact
// line, and less than libcurl takes before it gives up with a bare receive
// error of its own.
constexpr std::size_t kMostReplies = 64u * 1024;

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

// A reply line of the class ("2" for a positive completion): three digits
// and a blank or, in a reply of several lines, a "-".
bool IsReplyOf(const QByteArray &line, char replyClass) {
  return line.size() >= 4 && line[0] == replyClass && std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2])) && (line[3] == ' ' || line[3] == '-');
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

// libcurl's callbacks run inside its C frames, which no exception may
// cross: each is noexcept, and those that take memory catch its failure.

std::size_t Discard(char *, std::size_t size, std::size_t n, void *) noexcept { return size * n; }

std::size_t WriteTo(char *data, std::size_t size, std::size_t n, void *file) noexcept {
  return static_cast<TReplacingFile *>(file)->Write(data, static_cast<qint64>(size * n)) ? size * n : 0;
}

std::size_t ReadFrom(char *buffer, std::size_t size, std::size_t n, void *file) noexcept {
  const qint64 got = static_cast<QFile *>(file)->read(buffer, static_cast<qint64>(size * n));
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(got);
}

// The entries of a listing, each with the bytes of its name and its text
// (FtpNames.h).
std::vector<FtpEntry> ParseListing(const QByteArray &body, bool mlsd) {
  std::vector<FtpEntry> entries;
  const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
  for (QByteArray line : body.split('\n')) {
    if (line.endsWith('\r'))
      line.chop(1);
    bool asLatin1 = false;
    const QString text = DecodeServerText(line, asLatin1);
    std::optional<FtpEntry> e = mlsd ? ParseMlsdLine(text) : ParseListLine(text, nowUtc);
    if (!e)
      continue;
    e->Bytes = asLatin1 ? e->Name.toLatin1() : e->Name.toUtf8();
    entries.push_back(*e);
  }
  NameEntries(entries);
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

// The entry of a one-name look-up, by the bytes of the name that was sent:
// a listing may name it by its path.
bool NamesEntry(const FtpEntry &e, const QByteArray &name) {
  return !e.IsDir && e.Bytes.mid(e.Bytes.lastIndexOf('/') + 1) == name;
}

QByteArray InFolder(const QByteArray &folder, const QByteArray &name) {
  if (folder.isEmpty())
    return name;
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

// libcurl's callbacks, which reach into the client.
struct FtpCallbacks {
  // Only our log-on (LogOn) opens the control connection. When libcurl finds
  // the connection gone it would quietly log on afresh; refusing that socket
  // makes the loss visible instead. Data connections go to other ports.
  static curl_socket_t OpenSocket(void *client, curlsocktype purpose, curl_sockaddr *address) noexcept {
    const auto *self = static_cast<const FtpClient *>(client);
    if (purpose == CURLSOCKTYPE_IPCXN && !self->FLoggingOn && PortOf(*address) == self->FServerPort)
      return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  // libcurl closes the control connection after a request that failed
  // midway, even where the server goes on holding it; that is noted here,
  // the last moment it can be seen.
  static int CloseSocket(void *client, curl_socket_t socket) noexcept {
    auto *self = static_cast<FtpClient *>(client);
    if (socket == self->FControlSocket) {
      self->FServerHeldControl = ServerStillHolds(socket);
      self->FControlSocket = CURL_SOCKET_BAD;
    }
    return close(socket);
  }

  static std::size_t CollectReply(char *data, std::size_t size, std::size_t n, void *client) noexcept {
    auto *self = static_cast<FtpClient *>(client);
    return Hold(*self, self->FReplyBytes, kMostReplies, size * n, [&] {
      QByteArray line(data, static_cast<qsizetype>(size * n));
      while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
      self->FReplies.push_back(line);
    });
  }

  static std::size_t KeepBody(char *data, std::size_t size, std::size_t n, void *client) noexcept {
    auto *self = static_cast<FtpClient *>(client);
    return Hold(*self, self->FBodyBytes, kMostBody, size * n,
                [&] { self->FBody->append(data, static_cast<qsizetype>(size * n)); });
  }

  // Keeps `length` more bytes of the running request's answer, counted in
  // `held`, unless they would take it beyond `most` or memory runs out:
  // then nothing is kept, the request fails, and the client tells why
  // (FTooLarge).
  template <class Keep>
  static std::size_t Hold(FtpClient &self, std::size_t &held, std::size_t most, std::size_t length,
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
  FOffersMdtm = Offers(FReplies, "MDTM");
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

// A raw command may change what the server's paths name (the receiver's
// turbo mode can): the names learnt so far are listed afresh when needed.
bool FtpClient::SendCommand(const QString &command) {
  FNames.Clear();
  return QuoteAccepted(command);
}

bool FtpClient::CreateDirectory(const QString &path) { return QuoteAccepted("MKD ", path); }

bool FtpClient::DeleteFile(const QString &path) { return RemovedBy("DELE ", path); }

bool FtpClient::RemoveDirectory(const QString &path) {
  if (!FConnected)
    throw EFtpClientError(QStringLiteral("Not connected to the FTP server"));
  return RemovedBy("RMD ", path);
}

// A name removed is no longer its folder's: written again, it is new there.
bool FtpClient::RemovedBy(const QString &command, const QString &path) {
  if (!QuoteAccepted(command, path))
    return false;
  FNames.Removed(path, FCurrentFolder);
  return true;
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
  if (!NeedConnection() || BadArgument(path))
    return static_cast<int>(FLastError);
  auto state = std::make_shared<FtpFindState>();
  state->Folder = ServerBytes(folder);
  if (!ListFolder(state->Folder, FromLogOnFolder(folder, FCurrentFolder), state->Entries))
    return static_cast<int>(FLastError);
  state->Mask = path.mid(slash + 1);
  if (!state->Mask.isEmpty() && !state->Mask.contains('*') && !state->Mask.contains('?')) {
    const QByteArray bytes = ServerBytes(path);
    state->Name = bytes.mid(bytes.lastIndexOf('/') + 1);
  }
  state->Folders = (attr & faDirectory) != 0;
  rec.Handle = std::move(state);
  return FindNext(rec);
}

int FtpClient::FindNext(FtpSearchRec &rec) {
  FtpFindState *s = rec.Handle.get();
  while (s && s->Next < s->Entries.size()) {
    FtpEntry &e = s->Entries[s->Next++];
    if (!s->Matches(e))
      continue;
    if (e.IsLink)
      SeeThroughLink(s->Folder, e);
    if (e.IsDir && !s->Folders)
      continue;
    Fill(rec, e);
    if (!s->Name.isEmpty())
      rec.Name = s->Mask;  // the name as asked for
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
  if (!NeedConnection() || BadArgument(path))
    return static_cast<int>(FLastError);
  const QByteArray bytes = ServerBytes(path);
  std::vector<FtpEntry> entries;
  switch (LookUpOne(bytes, entries)) {
  case LookUp::Failed:
    return static_cast<int>(FLastError);
  case LookUp::Unclear:
    return FindFirst(searchPath, 0, rec);
  case LookUp::Answered:
    break;
  }
  const QByteArray nameBytes = bytes.mid(bytes.lastIndexOf('/') + 1);
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const FtpEntry &e) { return NamesEntry(e, nameBytes); });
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
  // Sent under a hidden name of its own beside the target and renamed over
  // it only once it has arrived whole: a transfer that breaks off, or a
  // rename the server refuses, leaves the old file as it was.
  const QString temporary = TemporaryNameBeside(remoteFile);
  const int rc = Perform(temporary, [&](void *h) {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadFrom);
    curl_easy_setopt(h, CURLOPT_READDATA, &file);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
  });
  if (Finish(rc) && Rename(temporary, remoteFile))
    return true;
  RemoveLeftover(temporary);
  return false;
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

// A name no package file has: hidden, and random so that uploads of other
// clients to the same folder cannot meet it.
QString FtpClient::TemporaryNameBeside(const QString &remoteFile) {
  const QString folder = remoteFile.left(remoteFile.lastIndexOf('/') + 1);
  const quint64 random = QRandomGenerator::system()->generate64();
  return folder + QStringLiteral(".quorvale-%1.tmp").arg(random, 16, 16, QLatin1Char('0'));
}

// Renames in one request, so that nothing comes between the two commands.
bool FtpClient::Rename(const QString &from, const QString &to) {
  return QuoteAccepted({{QStringLiteral("RNFR "), from}, {QStringLiteral("RNTO "), to}});
}

// Deletes what a failed upload left, while the session lives; the
// failure's error and replies stay the last ones.
void FtpClient::RemoveLeftover(const QString &temporary) {
  const DWORD error = FLastError;
  const std::vector<QByteArray> replies = FReplies;
  DeleteFile(temporary);
  FLastError = error;
  FReplies = replies;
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
  if (LogOn({}) != CURLE_OK)
    LoseSession();
  else if (OnSessionRenewed)
    OnSessionRenewed(this);
  else if (!folder.isEmpty() && !SetCurrentDirectory(folder))
    LoseSession();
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

// Sends one raw command, followed by a server path when one is given.
bool FtpClient::QuoteAccepted(const QString &command, const QString &serverPath) {
  return QuoteAccepted({{command, serverPath}});
}

// Sends raw commands in one request, each followed by its server path in
// the bytes the server knows it by, and answers whether the server
// accepted the last one.
bool FtpClient::QuoteAccepted(const std::vector<std::pair<QString, QString>> &commands) {
  if (!NeedConnection())
    return false;
  std::vector<QByteArray> lines;
  for (const auto &[command, serverPath] : commands) {
    if (BadArgument(command + serverPath))
      return false;
    lines.push_back(command.toUtf8() + ServerBytes(serverPath));
  }
  return Quote(lines) == Reply::Accepted;
}

FtpClient::Reply FtpClient::Quote(const QByteArray &command) { return Quote(std::vector<QByteArray>{command}); }

// Sends raw command lines as they are, in one request; the reply is the
// last one's. The "*" tells libcurl to carry on when the server refuses
// one: a refusal is an answer here, not a broken connection.
FtpClient::Reply FtpClient::Quote(const std::vector<QByteArray> &commands) {
  if (!NeedConnection())
    return Reply::Failed;
  Slist quote;
  for (const QByteArray &command : commands) {
    if (!Append(quote, "*" + command)) {
      FLastError = ERROR_NOT_ENOUGH_MEMORY;
      return Reply::Failed;
    }
  }
  const int rc = PerformAt(QByteArray(), [&](void *h) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
  });
  if (!Finish(rc))
    return Reply::Failed;
  long code = 0;
  curl_easy_getinfo(FCurl.get(), CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 400)
    return Reply::Accepted;
  FLastError = ERROR_INTERNET_EXTENDED_ERROR;
  return Reply::Refused;
}

// The bytes of a server path (FtpNames.h); a folder whose listing must
// give a name's bytes is listed here, once.
QByteArray FtpClient::ServerBytes(const QString &path) {
  return FNames.Encode(path, FCurrentFolder, [this](const QByteArray &folderBytes, const QString &folder) {
    std::vector<FtpEntry> entries;
    ListFolder(folderBytes, folder, entries);
  });
}

// A folder's entries, from the server; what it holds is noted for the
// bytes of its names. `folder` is the folder's path from the log-on folder.
bool FtpClient::ListFolder(const QByteArray &folderBytes, const QString &folder, std::vector<FtpEntry> &entries) {
  QByteArray body;
  if (!ReadListing(folderBytes, body))
    return false;
  entries = ParseListing(body, FOffersMlsd);
  FNames.Listed(folder, entries);
  return true;
}

// A LIST line does not tell what a link names. One that MDTM cannot take
// for a file names a folder (or nothing), and counts as a folder, as MLSD
// lists a link to one; without MDTM it stays a file.
void FtpClient::SeeThroughLink(const QByteArray &folder, FtpEntry &e) {
  e.IsLink = false;
  if (FOffersMdtm && Quote("MDTM " + InFolder(folder, e.Bytes)) == Reply::Refused)
    e.IsDir = true;
}

// The running request's body goes to `body`, as far as the client holds it.
void FtpClient::KeepBody(void *easy, QByteArray &body) {
  FBody = &body;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, FtpCallbacks::KeepBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

// The folder's listing, MLSD where the server offers it; an empty folder
// is the server's current one.
bool FtpClient::ReadListing(const QByteArray &folder, QByteArray &body) {
  const QByteArray urlPath = folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
  const int rc = PerformAt(urlPath, [&](void *h) {
    if (FOffersMlsd)
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
    KeepBody(h, body);
  });
  return Finish(rc);
}

// The entries that a look-up of one path (its bytes) gives: MLST's fact
// line, on the control connection. Without MLST a listing of that one name
// shows a folder's content in the folder's place, which can look just like
// a file, and servers list a link in ways of their own; so MDTM first tells
// whether the name is a file at all (a folder, a link to one and nothing
// are not), and then the listing of the name gives its details. When that
// listing holds no entry of the name (a link, on some servers), or the
// server offers no MDTM, the look-up cannot tell.
FtpClient::LookUp FtpClient::LookUpOne(const QByteArray &path, std::vector<FtpEntry> &entries) {
  if (FOffersMlst) {
    const Reply reply = Quote("MLST " + path);
    if (reply != Reply::Accepted)
      return reply == Reply::Refused ? LookUp::Answered : LookUp::Failed;
    // The fact line names the entry by its path, whose parts may each be
    // in an encoding of their own: the name alone is read, as a listing of
    // its folder would give it.
    QByteArray facts;
    for (const QByteArray &line : FReplies) {
      const qsizetype blank = line.indexOf(' ', 1);
      if (line.startsWith(' ') && blank > 0)
        facts += line.mid(1, blank) + line.mid(std::max(blank, line.lastIndexOf('/')) + 1) + '\n';
    }
    entries = ParseListing(facts, true);
    return LookUp::Answered;
  }
  if (!FOffersMdtm)
    return LookUp::Unclear;
  const Reply fileTime = Quote("MDTM " + path);
  if (fileTime != Reply::Accepted)
    return fileTime == Reply::Refused ? LookUp::Answered : LookUp::Failed;
  QByteArray body;
  const QByteArray request = "LIST " + path;
  const int rc = PerformAt(QByteArray(), [&](void *h) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.constData());
    KeepBody(h, body);
  });
  if (!Finish(rc))
    return LookUp::Failed;
  entries = ParseListing(body, false);
  const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
  const bool listed =
      std::any_of(entries.begin(), entries.end(), [&](const FtpEntry &e) { return NamesEntry(e, name); });
  return listed ? LookUp::Answered : LookUp::Unclear;
}

} // namespace plat
