// The HTTP client component over a libcurl easy handle.
#include "HttpClient.h"

#include "Clock.h"
#include "Paths.h"
#include "ReplacingFile.h"
#include "WinTypes.h"

#include <QNetworkInformation>
#include <QUrl>

#include <curl/curl.h>

#include <new>
#include <utility>

namespace plat {

namespace {

constexpr std::uint32_t kInactivityMs = 90 * 1000;
constexpr long kMaxRedirects = 10;
constexpr char kAgent[] = "tiehttp";
constexpr char kEncodings[] = "gzip, deflate";

std::atomic<bool> gSimulatedOffline{false};

// What the progress callback saw of one transfer.
struct Progress {
  const std::atomic<bool> *StopRequested;
  curl_off_t LastMoved = -1;  // bytes up and down at the last change
  std::uint32_t LastMoveTick = 0;
  bool Stopped = false;
  bool Idle = false;
};

// Ends the transfer on a stop request, and once no byte has moved for the
// inactivity time. libcurl calls it about once a second even while idle.
int OnProgress(void *clientp, curl_off_t, curl_off_t dlnow, curl_off_t,
               curl_off_t ulnow) {
  auto *p = static_cast<Progress *>(clientp);
  if (p->StopRequested->load()) {
    p->Stopped = true;
    return 1;
  }
  const std::uint32_t now = GetTickCount();
  if (dlnow + ulnow != p->LastMoved) {
    p->LastMoved = dlnow + ulnow;
    p->LastMoveTick = now;
    return 0;
  }
  if (now - p->LastMoveTick < kInactivityMs)
    return 0;
  p->Idle = true;
  return 1;
}

// Where a transfer's body goes: its file when it has one, else memory.
struct BodySink {
  QByteArray *Memory;
  TReplacingFile *File;
};

// Answering less than was given makes libcurl end the transfer with a
// write error.
size_t OnData(char *data, size_t size, size_t count, void *userp) {
  const auto *sink = static_cast<const BodySink *>(userp);
  const size_t n = size * count;
  if (sink->File)
    return sink->File->Write(data, qint64(n)) ? n : 0;
  try {
    sink->Memory->append(data, qsizetype(n));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return n;
}

struct WinInetError {
  int Number;
  const char *Text;
};

// The WinInet error that a user of the original client would have seen.
WinInetError ErrorFor(CURLcode code, const Progress &progress) {
  switch (code) {
  case CURLE_UNSUPPORTED_PROTOCOL:
    return {12006, "The URL does not use a recognized protocol"};
  case CURLE_URL_MALFORMAT:
    return {12005, "The URL is invalid"};
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return {12007, "The server name or address could not be resolved"};
  case CURLE_COULDNT_CONNECT:
    return {12029, "A connection with the server could not be established"};
  case CURLE_OPERATION_TIMEDOUT:
    return {12002, "The operation timed out"};
  case CURLE_ABORTED_BY_CALLBACK:
    if (progress.Idle)
      return {12002, "The operation timed out"};
    return {12017, "The operation was canceled"};
  case CURLE_TOO_MANY_REDIRECTS:
    return {12156, "The redirection failed"};
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_HTTP2:
  case CURLE_HTTP2_STREAM:
    return {12152, "The server returned an invalid or unrecognized response"};
  case CURLE_PARTIAL_FILE:
  case CURLE_GOT_NOTHING:
    return {12030, "The connection with the server was terminated abnormally"};
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
    return {12031, "The connection with the server was reset"};
  case CURLE_PEER_FAILED_VERIFICATION:
    return {12045, "The server's certificate could not be verified"};
  case CURLE_SSL_CONNECT_ERROR:
    return {12157, "A secure connection could not be established"};
  case CURLE_BAD_CONTENT_ENCODING:
    return {12175, "The response could not be decoded"};
  default:
    return {12004, curl_easy_strerror(code)};
  }
}

struct StatusReason {
  long Code;
  const char *Text;
};

// The standard reasons of the refusals, as a status line gives them.
constexpr StatusReason kReasons[] = {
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
  if (bodyFile) {
    FBodyFileName = *bodyFile;
    FBodyFile = std::make_unique<TReplacingFile>(ToPosix(FBodyFileName));
    FBodyFile->Open();  // a failure ends the transfer at its first byte
  }
  BodySink sink{&FBody, FBodyFile.get()};
  FStopRequested = false;
  Progress progress{&FStopRequested};
  progress.LastMoveTick = GetTickCount();

  curl_easy_setopt(curl, CURLOPT_URL, encoded.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A refusal ends the transfer before its page: nothing of it is stored.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, kEncodings);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);

  FRunning = true;
  const CURLcode code = curl_easy_perform(curl);
  FRunning = false;
  FStopRequested = false;
  // A body file that could not be written is the store's failure, not the
  // transfer's: SaveToFile reports it.
  const bool unwritten = code == CURLE_WRITE_ERROR && FBodyFile && FBodyFile->Failed();
  FAnswered = code == CURLE_OK || unwritten || code == CURLE_HTTP_RETURNED_ERROR;
  if (code == CURLE_OK || unwritten)
    return QStringLiteral("OK");
  if (FBodyFile)
    FBodyFile->Cancel();
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return StatusReport(status);
  }
  return ErrorReport(ErrorFor(code, progress));
}

void TIEHTTP::SetBodyFile(const QString &fileName) { FNextBodyFile = fileName; }

void TIEHTTP::Stop() {
  if (FRunning.load())
    FStopRequested = true;
}

bool TIEHTTP::SaveToFile(const QString &fileName) {
  if (FBodyFile)
    return fileName == FBodyFileName && FBodyFile->Commit();
  TReplacingFile file(ToPosix(fileName));
  return file.Open() && file.Write(FBody) && file.Commit();
}

void SimulateOffline(bool offline) { gSimulatedOffline = offline; }

} // namespace plat
