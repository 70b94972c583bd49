// The HTTP client component over a libcurl easy handle.
#include "HttpClient.h"

#include "Clock.h"
#include "HttpClientDecoding.h"
#include "Paths.h"
#include "ReplacingFile.h"
#include "WinTypes.h"

#include <QNetworkInformation>
#include <QUrl>

#include <curl/curl.h>

#include <cstddef>
#include <new>
#include <utility>

namespace plat {

// What one transfer saw, and where its body goes.
struct HttpTransfer {
  CURL *Curl = nullptr;
  const std::atomic<bool> *StopRequested = nullptr;
  char ErrorText[CURL_ERROR_SIZE] = {};

  // The floor of speed, measured from the start of the present window.
  curl_off_t WindowBytes = 0;
  std::uint32_t WindowStart = 0;
  bool Stalled = false;

  // The body of the final reply (libcurl hands over no other: neither the
  // page of a redirect it follows nor an interim reply's).
  bool StatusOnly = false;
  QByteArray *Memory = nullptr;
  TReplacingFile *File = nullptr;
  TBodyDecoder Decoder;
  bool BodyBegun = false;
  bool EndedAtStatus = false;  // the status was all the request needed of it
  bool Undecodable = false;
  long Status = 0;
};

namespace {

// A transfer that moves less than the floor for the inactivity time (the
// component's 90 s) is stalled: 1 KB a second, which the slowest link that
// still works (a poor mobile one, an old modem) clears several times over,
// while a server that trickles a few bytes now and then falls under it; a
// working server that pauses for less than the inactivity time still passes.
constexpr std::uint32_t kInactivityMs = 90 * 1000;
constexpr curl_off_t kFloorBytesPerSecond = 1024;
constexpr curl_off_t kFloorBytes = kFloorBytesPerSecond * kInactivityMs / 1000;
constexpr long kMaxRedirects = 10;
constexpr long kOk = 200;
constexpr char kAgent[] = "tiehttp";
constexpr char kEncodings[] = "gzip, deflate";

std::atomic<bool> gSimulatedOffline{false};

// Ends the transfer on a stop request, and once it has moved less than the
// floor of bytes (up and down) for the inactivity time of program time.
// libcurl calls it about once a second even while idle.
int OnProgress(void *clientp, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto *t = static_cast<HttpTransfer *>(clientp);
  if (t->StopRequested->load())
    return 1;
  const std::uint32_t now = GetTickCount();
  const curl_off_t moved = dlnow + ulnow;
  if (moved < t->WindowBytes)
    t->WindowBytes = moved;  // counted afresh after a redirect
  if (moved - t->WindowBytes >= kFloorBytes) {
    t->WindowBytes = moved;
    t->WindowStart = now;
    return 0;
  }
  if (now - t->WindowStart < kInactivityMs)
    return 0;
  t->Stalled = true;
  return 1;
}

bool Keep(HttpTransfer &t, const char *data, std::size_t size) {
  if (t.File)
    return t.File->Write(data, qint64(size));
  try {
    t.Memory->append(data, qsizetype(size));
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// The reply's Content-Encoding, all its headers' values.
QByteArray ContentEncoding(CURL *curl) {
  QByteArray encoding;
  curl_header *h = nullptr;
  for (std::size_t i = 0; curl_easy_header(curl, "Content-Encoding", i, CURLH_HEADER, -1, &h) == CURLHE_OK; ++i) {
    encoding += (encoding.isEmpty() ? "" : ",") + QByteArray(h->value);
    if (i + 1 >= h->amount)
      break;
  }
  return encoding;
}

// At the first byte of the final reply's body its status is known: only a
// 200 reply carries the file, and only a request that keeps its body reads
// it. False ends the transfer.
bool BeginBody(HttpTransfer &t) {
  t.BodyBegun = true;
  curl_easy_getinfo(t.Curl, CURLINFO_RESPONSE_CODE, &t.Status);
  if (t.StatusOnly || t.Status != kOk) {
    t.EndedAtStatus = true;
    return false;
  }
  if (!t.Decoder.Start(ContentEncoding(t.Curl), [&t](const char *d, std::size_t n) { return Keep(t, d, n); })) {
    t.Undecodable = true;
    return false;
  }
  return true;
}

// Answering less than was given makes libcurl end the transfer with a
// write error.
size_t OnData(char *data, size_t size, size_t count, void *userp) {
  auto *t = static_cast<HttpTransfer *>(userp);
  const size_t n = size * count;
  if (!t->BodyBegun && !BeginBody(*t))
    return 0;
  switch (t->Decoder.Feed(data, n)) {
  case TBodyDecoder::Fed::Ok:
    return n;
  case TBodyDecoder::Fed::BadData:
    t->Undecodable = true;
    return 0;
  case TBodyDecoder::Fed::NotKept:
    break;
  }
  return 0;
}

struct WinInetError {
  int Number;
  const char *Text;
};

constexpr WinInetError kTimedOut = {12002, "The operation timed out"};
constexpr WinInetError kInvalidReply = {12152, "The server returned an invalid or unrecognized response"};
constexpr WinInetError kReset = {12031, "The connection with the server was reset"};

// Whether the address that failed (after the redirects followed) is one
// this client fetches: then the server's reply was no HTTP, which libcurl
// reports as a protocol it does not support.
bool FetchedAddress(CURL *curl) {
  char *url = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
  const QString scheme = QUrl(QString::fromUtf8(url ? url : "")).scheme();
  return scheme == u"http" || scheme == u"https";
}

// Whether the request went out, so that a failure came with the reply.
bool RequestSent(CURL *curl) {
  long size = 0;
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &size);
  return size > 0;
}

// The WinInet error that a user of the original client would have seen.
// libcurl gives some of its codes both to what the server sent and to what
// happened to the connection: a header line beyond its limit comes as "out
// of memory", a broken chunk size as the receive error of a reset.
WinInetError ErrorFor(CURLcode code, const HttpTransfer &t) {
  if (t.Undecodable)
    return {12175, "The response could not be decoded"};
  switch (code) {
  case CURLE_UNSUPPORTED_PROTOCOL:
    if (FetchedAddress(t.Curl))
      return kInvalidReply;
    return {12006, "The URL does not use a recognized protocol"};
  case CURLE_URL_MALFORMAT:
    return {12005, "The URL is invalid"};
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return {12007, "The server name or address could not be resolved"};
  case CURLE_COULDNT_CONNECT:
    return {12029, "A connection with the server could not be established"};
  case CURLE_OPERATION_TIMEDOUT:
    return kTimedOut;
  case CURLE_ABORTED_BY_CALLBACK:
    if (t.Stalled)
      return kTimedOut;
    return {12017, "The operation was canceled"};
  case CURLE_TOO_MANY_REDIRECTS:
    return {12156, "The redirection failed"};
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_HTTP2:
  case CURLE_HTTP2_STREAM:
    return kInvalidReply;
  case CURLE_PARTIAL_FILE:
  case CURLE_GOT_NOTHING:
    return {12030, "The connection with the server was terminated abnormally"};
  case CURLE_SEND_ERROR:
    return kReset;
  case CURLE_RECV_ERROR:
    // The socket's own failures are told as "Recv failure: <the system's text>".
    if (QByteArray(t.ErrorText).startsWith("Recv failure"))
      return kReset;
    return kInvalidReply;
  case CURLE_OUT_OF_MEMORY:
    if (RequestSent(t.Curl))
      return kInvalidReply;
    break;
  case CURLE_PEER_FAILED_VERIFICATION:
    return {12045, "The server's certificate could not be verified"};
  case CURLE_SSL_CONNECT_ERROR:
    return {12157, "A secure connection could not be established"};
  default:
    break;
  }
  return {12004, curl_easy_strerror(code)};
}

struct StatusReason {
  long Code;
  const char *Text;
};

// The standard reasons, as a status line gives them.
constexpr StatusReason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {103, "Early Hints"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Network Authentication Required"},
};

// "HTTP 404 Not Found": the status with its standard reason, the number
// alone for a code without one. The server's own text is not shown: it
// could hold anything.
QString StatusReport(long code) {
  QString report = QStringLiteral("HTTP %1").arg(code);
  for (const StatusReason &r : kReasons) {
    if (r.Code == code)
      report += u' ' + QString::fromLatin1(r.Text);
  }
  return report;
}

QString ErrorReport(const WinInetError &e) {
  return QStringLiteral("wininet error # %1 : (%2)").arg(e.Number).arg(QString::fromUtf8(e.Text));
}

// The address as libcurl takes it: spaces and other characters that may
// not stand in a URL percent-encoded, the rest left as written.
QByteArray EncodedUrl(const QString &url) {
  const QUrl u(url, QUrl::TolerantMode);
  return u.isValid() ? u.toEncoded() : url.toUtf8();
}

// Everything a request sets but its form body (see ExecuteURL).
void SetTransferOptions(HttpTransfer &t, const QByteArray &encodedUrl) {
  CURL *curl = t.Curl;
  curl_easy_setopt(curl, CURLOPT_URL, encodedUrl.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
  // Asked for, but decoded here, where a stream that never ends is seen.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, kEncodings);
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t.ErrorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
}

} // namespace

void TIEHTTP::CurlCleanup::operator()(void *curl) const { curl_easy_cleanup(curl); }

TIEHTTP::TIEHTTP(QObject *owner) : QObject(owner) {}

TIEHTTP::~TIEHTTP() = default;

bool TIEHTTP::IsConnected() const {
  if (gSimulatedOffline.load())
    return false;
  // NetworkManager is the one source that knows the desktop is offline;
  // without it (a server, a container) nothing says so.
  static const bool haveBackend =
      QNetworkInformation::loadBackendByName(u"networkmanager");
  if (!haveBackend || !QNetworkInformation::instance())
    return true;
  return QNetworkInformation::instance()->reachability() !=
         QNetworkInformation::Reachability::Disconnected;
}

QString TIEHTTP::ExecuteURL(const QString &url) {
  const std::optional<QString> bodyFile = std::exchange(FNextBodyFile, std::nullopt);
  const bool statusOnly = std::exchange(FNextStatusOnly, false);
  FAnswered = false;
  if (!FCurl)
    FCurl.reset(curl_easy_init());
  if (!FCurl)
    throw Exception(QStringLiteral("The HTTP client could not be started"));
  CURL *curl = FCurl.get();
  curl_easy_reset(curl);

  QString address = url;
  QByteArray form;
  const bool post = RequestMethod.compare(u"POST", Qt::CaseInsensitive) == 0;
  if (post) {
    const qsizetype q = address.indexOf(u'?');
    if (q >= 0) {
      form = address.mid(q + 1).replace(u'+', QStringLiteral("%2B")).toUtf8();
      address.truncate(q);
    }
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, form.constData());
  }
  const QByteArray encoded = EncodedUrl(address);

  FBody.clear();
  FBodyFile.reset();
  if (bodyFile && !statusOnly) {
    FBodyFileName = *bodyFile;
    FBodyFile = std::make_unique<TReplacingFile>(ToPosix(FBodyFileName));
    FBodyFile->Open();  // a failure ends the transfer at its first byte
  }
  FStopRequested = false;
  HttpTransfer t;
  t.Curl = curl;
  t.StopRequested = &FStopRequested;
  t.WindowStart = GetTickCount();
  t.StatusOnly = statusOnly;
  t.Memory = &FBody;
  t.File = FBodyFile.get();
  SetTransferOptions(t, encoded);

  FRunning = true;
  const CURLcode code = curl_easy_perform(curl);
  FRunning = false;
  FStopRequested = false;
  return Outcome(code, t);
}

QString TIEHTTP::Outcome(int code, HttpTransfer &t) {
  if (!t.BodyBegun)
    curl_easy_getinfo(t.Curl, CURLINFO_RESPONSE_CODE, &t.Status);  // a reply without a body
  if (code == CURLE_OK && !t.Decoder.Whole())
    t.Undecodable = true;
  // A body file that could not be written is the store's failure, not the
  // transfer's: SaveToFile reports it.
  const bool unwritten = code == CURLE_WRITE_ERROR && FBodyFile && FBodyFile->Failed();
  FAnswered = !t.Undecodable && (code == CURLE_OK || unwritten || t.EndedAtStatus);
  if (FAnswered && t.Status == kOk)
    return QStringLiteral("OK");
  if (FBodyFile)
    FBodyFile->Cancel();
  if (FAnswered)
    return StatusReport(t.Status);
  return ErrorReport(ErrorFor(CURLcode(code), t));
}

void TIEHTTP::SetBodyFile(const QString &fileName) { FNextBodyFile = fileName; }

void TIEHTTP::SetStatusOnly() { FNextStatusOnly = true; }

void TIEHTTP::Stop() {
  if (FRunning.load())
    FStopRequested = true;
}

QString TIEHTTP::ReceivedFile() const { return FBodyFile ? FBodyFile->TemporaryPath() : QString(); }

void TIEHTTP::DiscardBody() {
  FBody = QByteArray();
  FBodyFile.reset();
}

bool TIEHTTP::SaveToFile(const QString &fileName) {
  if (FBodyFile)
    return fileName == FBodyFileName && FBodyFile->Commit();
  TReplacingFile file(ToPosix(fileName));
  return file.Open() && file.Write(FBody) && file.Commit();
}

void SimulateOffline(bool offline) { gSimulatedOffline = offline; }

} // namespace plat
