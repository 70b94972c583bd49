// The HTTP client against the test HTTP server: bodies, encodings,
// redirects, POST forms, error reports, the inactivity time-out and the stop.
#include "HttpClient.h"

#include "Clock.h"
#include "HttpTestServer.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using plat::TIEHTTP;
using testsupport::HttpTestServer;

namespace {

// The buffer starts uninitialized, so the loop has to write each byte of it. The upper bound of
// bounded() is exclusive: 256 gives 0 to 255, so zero bytes and line-break bytes occur too and the
// body must be handled as binary.
QByteArray RandomBytes(int size) {
  QByteArray b(size, Qt::Uninitialized);
  for (char &c : b)
    c = char(QRandomGenerator::global()->bounded(256));
  return b;
}

// googletest builds a new fixture for each test, so a RequestMethod or a body file set on Http in
// one test does not reach the next. The clock speed is not part of the fixture, and TearDown has
// to put it back.
class HttpClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT in SetUp skips the test body, so no test runs without its folder or against
    // a server that did not start.
    ASSERT_TRUE(FRoot.isValid());
    testsupport::WriteFile(FRoot.filePath("a.txt"), Text);
    testsupport::WriteFile(FRoot.filePath("big.bin"), Big);
    ASSERT_TRUE(FServer.Started());
  }
  // The clock speed belongs to the whole process. Resetting it here also covers a test that ends
  // early on a failed ASSERT.
  void TearDown() override { plat::SetClockSpeed(1); }

  QString Url(const QString &path) const { return FServer.Url(path); }

  const QByteArray Text = "A small text file\r\nwith two lines\r\n";
  // 3 * 1024 * 1024 is 3,145,728 bytes, drawn anew for each fixture. Tests must compare with this
  // member, as the bytes differ from run to run.
  const QByteArray Big = RandomBytes(3 * 1024 * 1024);
  QTemporaryDir FRoot;
  // FServer takes its root from FRoot, so FRoot must be declared above it. Destruction runs the
  // other way: the server goes first, then the folder it serves.
  HttpTestServer FServer{FRoot.path()};
  TIEHTTP Http;
};

TEST_F(HttpClientTest, FetchesBodiesDecodedAndAfterRedirects) {
  struct Case {
    const char *path;
    const QByteArray *body;
  } cases[] = {
      {"files/a.txt", &Text},
      {"files/big.bin", &Big},
      {"gzip/big.bin", &Big},
      {"deflate/a.txt", &Text},
      {"encoded/raw-deflate/big.bin", &Big},
      {"encoded/gzip,deflate/a.txt", &Text},
      {"redirect/301/files/a.txt", &Text},
      {"redirect/302/gzip/a.txt", &Text},
      {"redirect/303/redirect/307/files/big.bin", &Big},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Http.ExecuteURL(Url(c.path)), "OK");
    EXPECT_EQ(Http.Body(), *c.body);
  }
}

// Only a 200 reply, after the redirects that are followed, carries the
// file: any other status is no fetch but is reported with its status, and
// nothing of its page is kept, in memory or in the body file, whose old
// file stays as it was.
TEST_F(HttpClientTest, AnyStatusButOkIsReportedAndItsPageNotKept) {
  struct Case {
    const char *path;
    const char *report;
    QByteArray raw = {};  // the whole reply, served by "raw/"
  } cases[] = {
      {"status/404/pack.zip", "HTTP 404 Not Found"},
      {"files/missing.zip", "HTTP 404 Not Found"},
      {"status/500/x", "HTTP 500 Internal Server Error"},
      {"status/403/x", "HTTP 403 Forbidden"},
      {"status/499/x", "HTTP 499"},
      {"redirect/302/status/410/x", "HTTP 410 Gone"},
      {"status/203/x", "HTTP 203 Non-Authoritative Information"},
      {"raw/201", "HTTP 201 Created", "HTTP/1.1 201 Created\r\nContent-Length: 4\r\n\r\nmade"},
      {"raw/204", "HTTP 204 No Content", "HTTP/1.1 204 No Content\r\n\r\n"},
      {"raw/206", "HTTP 206 Partial Content", "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\n\r\npart"},
      {"raw/304", "HTTP 304 Not Modified", "HTTP/1.1 304 Not Modified\r\n\r\n"},
      {"raw/302", "HTTP 302 Found", "HTTP/1.1 302 Found\r\nContent-Length: 4\r\n\r\nmove"},
      {"raw/101", "HTTP 101 Switching Protocols",
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\nConnection: Upgrade\r\n\r\nother"},
  };
  QTemporaryDir folder;
  const QString target = folder.filePath("saved.bin");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.raw.isEmpty())
      testsupport::WriteFile(FRoot.filePath(QString(c.path).mid(4)), c.raw);
    EXPECT_EQ(Http.ExecuteURL(Url(c.path)), c.report);
    EXPECT_TRUE(Http.Answered());
    EXPECT_TRUE(Http.Body().isEmpty()) << Http.Body().constData();

    testsupport::WriteFile(target, "the old file");
    Http.SetBodyFile(plat::ToWindows(target));
    EXPECT_EQ(Http.ExecuteURL(Url(c.path)), c.report);
    EXPECT_FALSE(Http.SaveToFile(plat::ToWindows(target)));
    EXPECT_EQ(testsupport::ReadFile(target), "the old file");
    EXPECT_EQ(testsupport::Entries(folder.path()), QStringList{"saved.bin"});
  }
  // A 200 after an interim reply is the file.
  testsupport::WriteFile(FRoot.filePath("continued"),
                         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_EQ(Http.ExecuteURL(Url("raw/continued")), "OK");
  EXPECT_TRUE(Http.Answered());
  EXPECT_EQ(Http.Body(), "ok");
}

TEST_F(HttpClientTest, SendsTheAgentAndAsksForCompression) {
  ASSERT_EQ(Http.ExecuteURL(Url("echo/x?q=1+2")), "OK");
  const QByteArray body = Http.Body();
  // In a GET the query goes out as written, with its plus sign. The POST test expects the same
  // sign as %2B.
  EXPECT_TRUE(body.startsWith("GET /echo/x?q=1+2 HTTP/1.1\n")) << body.constData();
  EXPECT_TRUE(body.contains("\nUser-Agent: tiehttp\n")) << body.constData();
  EXPECT_TRUE(body.contains("\nAccept-Encoding: gzip, deflate\n")) << body.constData();
}

TEST_F(HttpClientTest, PostSendsTheQueryAsAFormBody) {
  struct Case {
    const char *path;
    const char *requestLine;
    const char *body;  // what follows the headers
  } cases[] = {
      {"echo/form?name=a+b&x=%41", "POST /echo/form HTTP/1.1", "name=a%2Bb&x=%41"},
      {"echo/empty", "POST /echo/empty HTTP/1.1", ""},
      // A 307 keeps the method and body; a 302 turns into a GET, as browsers do.
      {"redirect/307/echo/kept?k=1", "POST /echo/kept HTTP/1.1", "k=1"},
      {"redirect/302/echo/dropped?k=1", "GET /echo/dropped HTTP/1.1", ""},
  };
  // Set once, this holds for the requests of the whole loop. In the form body "a+b" becomes
  // "a%2Bb", since a bare plus there means a space, while the ready-made "%41" is not encoded a
  // second time.
  Http.RequestMethod = "POST";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(Http.ExecuteURL(Url(c.path)), "OK");
    const QByteArray echo = Http.Body();
    EXPECT_TRUE(echo.startsWith(QByteArray(c.requestLine) + '\n')) << echo.constData();
    // The blank line ends the headers, so this pins the whole body. With an empty expected body
    // the echo must end right at the blank line.
    EXPECT_TRUE(echo.endsWith(QByteArray("\n\n") + c.body)) << echo.constData();
    if (QByteArray(c.requestLine).startsWith("POST")) {
      EXPECT_TRUE(echo.contains("\nContent-Type: application/x-www-form-urlencoded\n"));
    }
  }
}

TEST_F(HttpClientTest, TransferFailuresGiveWinInetReports) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QString nobody = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
  closed.close();
  const char *const invalid = "wininet error # 12152 : (The server returned an invalid or unrecognized response)";
  const char *const undecodable = "wininet error # 12175 : (The response could not be decoded)";
  struct Case {
    QString url;
    const char *report;
    QByteArray raw = {};  // the whole reply, served by "raw/"
  } cases[] = {
      {Url("truncate/big.bin"),
       "wininet error # 12030 : (The connection with the server was terminated abnormally)"},
      {Url("reset/big.bin"), "wininet error # 12031 : (The connection with the server was reset)"},
      {Url("loop/x"), "wininet error # 12156 : (The redirection failed)"},
      {nobody, "wininet error # 12029 : (A connection with the server could not be established)"},
      {"http://no-such-host.invalid/x",
       "wininet error # 12007 : (The server name or address could not be resolved)"},
      {"ftp://127.0.0.1/x", "wininet error # 12006 : (The URL does not use a recognized protocol)"},
      {Url("raw/to-ftp"), "wininet error # 12006 : (The URL does not use a recognized protocol)",
       "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n"},
      {"http://[::1/x", "wininet error # 12005 : (The URL is invalid)"},
      // Replies the client cannot read.
      {Url("raw/big-header"), invalid,
       "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(1 << 20, 'a') + "\r\nContent-Length: 2\r\n\r\nok"},
      {Url("raw/bad-chunk"), invalid,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n"},
      {Url("raw/no-http"), invalid, "Hello there\r\n\r\nok"},
      {Url("raw/bad-status"), invalid, "HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok"},
      // Bodies that do not decode: damaged, cut before the stream's end
      // (with a Content-Length that matches the cut), or in an encoding that
      // was not asked for.
      {Url("raw/bad-gzip"), undecodable,
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\nok"},
      {Url("cut/gzip/big.bin"), undecodable},
      {Url("raw/brotli"), undecodable,
       "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 2\r\n\r\nok"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    if (!c.raw.isEmpty())
      testsupport::WriteFile(FRoot.filePath(c.url.section(u'/', -1)), c.raw);
    EXPECT_EQ(Http.ExecuteURL(c.url), c.report);
    EXPECT_FALSE(Http.Answered());
  }
}

TEST_F(HttpClientTest, ASilentServerTimesOutAfterNinetySeconds) {
  plat::SetClockSpeed(45);  // 90 s of program time in 2 s
  QElapsedTimer real;
  real.start();
  EXPECT_EQ(Http.ExecuteURL(Url("stall/60/big.bin")), "wininet error # 12002 : (The operation timed out)");
  // QElapsedTimer measures real time, which the clock speed does not change. The limit is far
  // above the expected 2 s, yet below the 90 s an unscaled time-out would take.
  EXPECT_LT(real.elapsed(), 30000);
  // What arrived before the stall stays readable after the time-out: half of Big, 1,572,864 bytes.
  EXPECT_EQ(Http.Body(), Big.left(Big.size() / 2));
}

// A transfer that moves less than 1 KB a second of program time over 90 s
// is stalled, as a silent one is; a slow one above that goes on.
TEST_F(HttpClientTest, ATransferBelowTheFloorOfSpeedTimesOut) {
  plat::SetClockSpeed(45);  // 90 s of program time in 2 s
  const QByteArray slow = Big.left(300 * 1024);
  testsupport::WriteFile(FRoot.filePath("slow.bin"), slow);
  struct Case {
    const char *path;
    bool completes;
  } cases[] = {
      {"trickle/10/60/big.bin", false},       // 0.2 bytes a second of program time
      {"trickle/2000/60/big.bin", false},     // 44 bytes a second
      {"trickle/102400/60/slow.bin", true},   // 2.3 KB a second
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    QElapsedTimer real;
    real.start();
    const QString report = Http.ExecuteURL(Url(c.path));
    EXPECT_LT(real.elapsed(), 30000);
    if (c.completes) {
      EXPECT_EQ(report, "OK");
      EXPECT_EQ(Http.Body(), slow);
    } else {
      EXPECT_EQ(report, "wininet error # 12002 : (The operation timed out)");
      EXPECT_FALSE(Http.Answered());
      EXPECT_TRUE(Big.startsWith(Http.Body()));
    }
  }
}

TEST_F(HttpClientTest, StopAbandonsARunningRequestOnly) {
  Http.Stop();  // nothing runs: the next request is not affected
  ASSERT_EQ(Http.ExecuteURL(Url("files/a.txt")), "OK");

  std::atomic<bool> done{false};
  // Stop() does nothing while no request runs, so a single call could come too early and be lost.
  // Repeating it every 20 ms makes sure that one call falls inside the request.
  std::thread stopper([&] {
    while (!done) {
      Http.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  QElapsedTimer real;
  real.start();
  // The report is only stored here and checked after join(). Leaving the test with the thread
  // still joinable would end the program.
  const QString report = Http.ExecuteURL(Url("stall/60/big.bin"));
  done = true;
  stopper.join();
  EXPECT_EQ(report, "wininet error # 12017 : (The operation was canceled)");
  EXPECT_LT(real.elapsed(), 30000);
}

TEST_F(HttpClientTest, SavesTheBodyAsAFile) {
  ASSERT_EQ(Http.ExecuteURL(Url("gzip/big.bin")), "OK");
  const QString target = FRoot.filePath("saved.bin");
  testsupport::WriteFile(target, "an older, longer file that must go entirely");
  EXPECT_TRUE(Http.SaveToFile(plat::ToWindows(target)));
  EXPECT_EQ(testsupport::ReadFile(target), Big);
  // A missing parent folder is not created, and on the next line a folder as the target is
  // refused. Both calls report false.
  EXPECT_FALSE(Http.SaveToFile(plat::ToWindows(FRoot.filePath("missing/saved.bin"))));
  EXPECT_FALSE(Http.SaveToFile(plat::ToWindows(FRoot.path())));
}

// A body with a file goes there, decoded, as it arrives: nothing of it in
// memory, and the old file replaced only by a whole body.
TEST_F(HttpClientTest, StreamsTheBodyToItsFile) {
  const QByteArray old = "the old file";
  struct Case {
    const char *path;
    const QByteArray *body;  // nullptr: the transfer fails
  } cases[] = {
      {"files/big.bin", &Big},
      {"gzip/big.bin", &Big},
      {"deflate/a.txt", &Text},
      {"truncate/big.bin", nullptr},
      // A compressed body whose stream does not reach its end is cut, even
      // when its length is what the server announced.
      {"cut/gzip/big.bin", nullptr},
      {"cut/deflate/big.bin", nullptr},
  };
  QTemporaryDir folder;
  const QString target = folder.filePath("saved.bin");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::WriteFile(target, old);
    Http.SetBodyFile(plat::ToWindows(target));
    EXPECT_EQ(Http.ExecuteURL(Url(c.path)) == "OK", c.body != nullptr);
    EXPECT_TRUE(Http.Body().isEmpty());
    EXPECT_EQ(testsupport::ReadFile(target), old);
    EXPECT_EQ(Http.SaveToFile(plat::ToWindows(target)), c.body != nullptr);
    EXPECT_EQ(testsupport::ReadFile(target), c.body ? *c.body : old);
    EXPECT_EQ(testsupport::Entries(folder.path()), QStringList{"saved.bin"});
  }
  // The body file is one request's: the next body is in memory again.
  ASSERT_EQ(Http.ExecuteURL(Url("files/a.txt")), "OK");
  EXPECT_EQ(Http.Body(), Text);
}

TEST_F(HttpClientTest, OfflineWhenTheSystemSaysSo) {
  plat::SimulateOffline(true);
  EXPECT_FALSE(Http.IsConnected());
  // The simulated state outlives this test, so it has to be switched off again. The check before
  // it is an EXPECT, which lets the test go on to this line.
  plat::SimulateOffline(false);
  // This machine has no network manager that could call it offline.
  EXPECT_TRUE(Http.IsConnected());
}

} // namespace
