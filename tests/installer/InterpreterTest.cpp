// The statement interpreter: the loop with its bar and log lines, the
// dispatch by letter and keyword, the conditionals and jumps, the stop
// statements, and bad tables that must neither crash nor hang.
#include "ScriptFixture.h"

#include "GzipTestFiles.h"
#include "HttpClient.h"
#include "HttpTestServer.h"
#include "IoResult.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTcpServer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

using Interpreter = ScriptTest;

// The script lines that ran, by their log lines' numbers.
QList<int> LinesRun(const QStringList &logged) {
  QList<int> run;
  for (const QString &line : logged) {
    const QString t = Trim(line);
    if (t.startsWith(QStringLiteral("Line ")))
      run << t.mid(5, t.indexOf(QLatin1Char(':')) - 5).toInt();
  }
  return run;
}

// Fills the statement table directly, as the preparation would leave it.
void SetTable(const QStringList &cells) {
  Statements.fill(QString());
  StatementLineNos.fill(0);
  for (int k = 1; k <= cells.size(); ++k) {
    Statements[k] = cells[k - 1];
    StatementLineNos[k] = k;
  }
  LineCount = static_cast<int>(cells.size());
}

TEST_F(Interpreter, AnEmptyTableOnlyStarts) {
  ASSERT_TRUE(Run({}));
  EXPECT_EQ(Logged(), QStringList({"\t\t", "Starting main installation script activities"}));
  EXPECT_EQ(Form->InstProgressBar2->value(), 99);
  EXPECT_TRUE(Visible(Form->InstProgressBarPanel));
}

TEST_F(Interpreter, TheBarPanelStaysHiddenBehindTheLogViewAndTheSplash) {
  Form->LogMemo->show();
  ASSERT_TRUE(Run({}));
  EXPECT_FALSE(Visible(Form->InstProgressBarPanel));
  Form->LogMemo->hide();
  Form->StartLabel->show();
  ASSERT_TRUE(Run({}));
  EXPECT_FALSE(Visible(Form->InstProgressBarPanel));
}

TEST_F(Interpreter, TheBarShowsTheShareReachedRoundedHalfToEvenLessOne) {
  struct Case {
    int lineCount;
    int lastSlot;  // "Exit:" stands here
    int bar;
  };
  const Case cases[] = {
      {8, 1, 11},     // 12.5 rounds to 12
      {8, 3, 37},     // 37.5 rounds to 38
      {200, 1, 0},    // 0.5 rounds to 0, and -1 shows as 0
      {200, 3, 1},    // 1.5 rounds to 2
      {200, 5, 1},    // 2.5 rounds to 2
      {3, 3, 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lastSlot << " of " << c.lineCount);
    QStringList cells(c.lineCount);
    cells[c.lastSlot - 1] = QStringLiteral("Exit:");
    SetTable(cells);
    Form->DoActions();
    EXPECT_EQ(Form->InstProgressBar2->value(), c.bar);
  }
}

TEST_F(Interpreter, LogsEachStatementButJumpsAndBlanks) {
  SetTable({"Title: One", "", "  SuccessMsg: two  ", "GoTo: 6", "Title: skipped", "title: lower case",
            "Zebra crossing", "FailMsg: says GoTo: nowhere", "Title: Last"});
  StatementLineNos[1] = 12;
  Form->DoActions();
  EXPECT_EQ(LoggedStarting(QStringLiteral("Line ")),
            QStringList({"\t\tLine 12:  Title: One ", "\t\tLine 3:  SuccessMsg: two ",
                         "\t\tLine 6:  title: lower case ", "\t\tLine 7:  Zebra crossing ",
                         "\t\tLine 9:  Title: Last "}));
  // The lower-case and the X-to-Z statements do nothing; the unlogged one ran.
  EXPECT_EQ(Form->Title->Caption(), QStringLiteral("Last"));
  EXPECT_EQ(FailMsg, QStringLiteral("says GoTo: nowhere"));
  EXPECT_EQ(SuccessMsg, QStringLiteral("two"));
}

TEST_F(Interpreter, ConditionalsChooseTheirBranch) {
  // Without "#:" the room test holds untested; with a text that is no
  // number it fails, so both branches run without a PVR.
  const QString yes = QStringLiteral("HddRoomConditional: always");
  const QString no = QStringLiteral("HddRoomConditional: #:lots");
  struct Case {
    const char *name;
    QStringList lines;
    QList<int> run;  // the script lines whose statements ran
  };
  const Case cases[] = {
      {"true with Else: the Then part",
       {yes, "Help: never run", "Title: then", "Else", "Title: else", "EndCondition:", "Title: after"},
       {1, 3, 7}},
      {"false with Else: the Else part",
       {no, "Help: never run", "Title: then", "Else", "Title: else", "EndCondition:", "Title: after"},
       {1, 5, 7}},
      {"false without Else: after the block", {no, "Title: then", "EndCondition:", "Title: after"}, {1, 4}},
      {"nested, inner false", {yes, no, "Title: inner", "EndCondition:", "Title: outer", "EndCondition:"},
       {1, 2, 5}},
      {"a second Else: the Then part runs on into the first Else part",
       {yes, "Title: a", "Else", "Title: b", "Else", "Title: c", "EndCondition:"}, {1, 2, 4}},
      {"a conditional stored as ordinary takes the next two as help and jump cells",
       {"HddRoomConditional: always Else", "Title: help slot", "Title: jump slot", "Title: then"}, {1, 4}},
      {"false and ordinary: a jump slot without a number goes on",
       {"HddRoomConditional: #:x Else", "Title: next", "Title: after"}, {1, 2, 3}},
      {"false and ordinary: a jump slot that points back is ignored",
       {"Title: a", "HddRoomConditional: #:x Else", "Title: b", "Exit: 1"}, {1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    ASSERT_TRUE(Run(c.lines));
    EXPECT_EQ(LinesRun(Logged()), c.run);
  }
}

TEST_F(Interpreter, TheRoomTestNeedsANumberAfterItsMark) {
  struct Case {
    const char *statement;
    bool holds;
  };
  const Case cases[] = {
      {"HddRoomConditional:", true},          {"HddRoomConditional: 500", true},
      {"HddRoomConditional: #:", false},      {"HddRoomConditional: #:abc", false},
      {"HddRoomConditional: #:1-2", false},   {"HddRoomConditional: #:-", false},
      {"HddRoomConditional: #:1234567", false},
      {"HddRoomConditional: #: 500", true},   // no receiver to say otherwise
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    SuccessMsg.clear();
    ASSERT_TRUE(Run({c.statement, "SuccessMsg: then", "EndCondition:"}));
    EXPECT_EQ(SuccessMsg == QStringLiteral("then"), c.holds);
  }
}

TEST_F(Interpreter, StopStatementsEndTheScript) {
  struct Case {
    const char *name;
    QStringList lines;
    bool failed;
    QList<int> run;
  };
  const Case cases[] = {
      {"Exit:", {"Title: a", "Exit:", "Title: b"}, false, {1, 2}},
      {"ShowErrorMessage:", {"Title: a", "ShowErrorMessage: Broken", "Title: b"}, true, {1, 2}},
      {"ShowMessage: goes on", {"ShowMessage: Fine", "Title: b"}, false, {1, 2}},
      {"Exit: inside a true block", {"HddRoomConditional: y", "Exit:", "EndCondition:", "Title: b"}, false,
       {1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    InstallFailed = false;
    ASSERT_TRUE(Run(c.lines));
    EXPECT_EQ(InstallFailed, c.failed);
    EXPECT_EQ(LinesRun(Logged()), c.run);
  }
}

TEST_F(Interpreter, LaterKeywordsOfTheSameLetterSeeWhatEarlierOnesLeft) {
  struct Case {
    const char *statement;
    bool stops;
    const char *successMsg;
    const char *successTxtFile;
    const char *failMsg;
  };
  const Case cases[] = {
      // The text after "ErrorTxtFile:" is then tested as an "Exit:".
      {"ErrorTxtFile: Exit:", true, "S", "T", "F"},
      // Other letters' keywords are not tested.
      {"FailMsg: Exit:", false, "S", "T", "Exit:"},
      {"SuccessMsg: SuccessTxtFile: r.txt", false, "SuccessTxtFile: r.txt", "r.txt", "F"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement);
    SuccessMsg = QStringLiteral("S");
    SuccessTxtFile = QStringLiteral("T");
    FailMsg = QStringLiteral("F");
    Form->Title->SetCaption(QStringLiteral("QUORVALE"));
    SetTable({c.statement, "Title: after"});
    Form->DoActions();
    EXPECT_EQ(Form->Title->Caption() != QStringLiteral("after"), c.stops);
    EXPECT_EQ(SuccessMsg, QString::fromLatin1(c.successMsg));
    EXPECT_EQ(SuccessTxtFile, QString::fromLatin1(c.successTxtFile));
    EXPECT_EQ(FailMsg, QString::fromLatin1(c.failMsg));
  }
}

TEST_F(Interpreter, JumpsGoOnlyForwardAndOnlyToNumbers) {
  struct Case {
    const char *goTo;  // stands in slot 2 of five
    QList<int> run;
  };
  const Case cases[] = {
      {"GoTo: 4", {1, 4, 5}},      {"GoTo:  +4 ", {1, 4, 5}},   {"GoTo: 5", {1, 5}},
      {"GoTo: 6", {1}},            {"GoTo: 99999", {1}},        {"GoTo: 1", {1, 3, 4, 5}},
      {"GoTo: 2", {1, 3, 4, 5}},   {"GoTo: 0", {1, 3, 4, 5}},   {"GoTo: -3", {1, 3, 4, 5}},
      {"GoTo: 1-2", {1, 3, 4, 5}}, {"GoTo: +-", {1, 3, 4, 5}},  {"GoTo: 123456", {1, 3, 4, 5}},
      {"GoTo:", {1, 3, 4, 5}},     {"GoTo: 4x", {1, 3, 4, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.goTo);
    ClearLog();
    SetTable({"Title: 1", c.goTo, "Title: 3", "Title: 4", "Title: 5"});
    Form->DoActions();
    EXPECT_EQ(LinesRun(Logged()), c.run);
  }
}

TEST_F(Interpreter, GoToLinesWrittenIntoAScriptCannotLoop) {
  PreStartPass = true;
  WriteScript(QStringLiteral("Installer.cfg"),
              "Title: again\r\nGoTo: 1\r\nGoTo: -1\r\nGoTo: 2147483648\r\nExit:\r\nMkDir: #:\\x\r\n");
  EXPECT_FALSE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  EXPECT_EQ(LoggedStarting(QStringLiteral("Line ")),
            QStringList({"\t\tLine 1:  Title: again ", "\t\tLine 5:  Exit: "}));
}

TEST_F(Interpreter, ConditionalsAtTheTablesEndReadNoSlotPastIt) {
  for (const int slot : {MaxStatements - 2, MaxStatements - 1, MaxStatements}) {
    for (const char *conditional :
         {"HddRoomConditional: #:x", "HddRoomConditional: y", "FileConditional: x.dat"}) {
      SCOPED_TRACE(testing::Message() << conditional << " at " << slot);
      ClearLog();
      SetTable(QStringList(MaxStatements));
      Statements[slot] = QString::fromLatin1(conditional);
      Form->DoActions();
      EXPECT_EQ(LinesRun(Logged()), QList<int>({slot}));
    }
  }
  // A table said to be longer than its cells runs to its last slot only.
  SetTable({"Title: only"});
  LineCount = 5000;
  Form->DoActions();
  EXPECT_EQ(Form->InstProgressBar2->value(), 23);
}

TEST_F(Interpreter, AnIOErrorLeftPendingIsReportedOnce) {
  plat::SetIOError(5);
  SetTable({"Title: a", "Title: b"});
  Form->DoActions();
  EXPECT_EQ(LoggedStarting(QStringLiteral("Unidentified")),
            QStringList({"\t\t\tUnidentified IO error found at start of \"DoActions\""}));
  EXPECT_EQ(plat::IOResult(), 0);
}

TEST_F(Interpreter, AFailedRebootIsOnlyReported) {
  TRuzorWrapper *const wrapper = Ruzor;
  Ruzor = nullptr;
  Connected = true;
  SetTable({"ResetRuzor:", "Title: after"});
  Form->DoActions();
  Ruzor = wrapper;
  EXPECT_EQ(LoggedStarting(QStringLiteral("Problem")), QStringList({"\tProblem rebooting Ruzor"}));
  EXPECT_FALSE(InstallFailed);
  EXPECT_EQ(Form->Title->Caption(), QStringLiteral("after"));
}

class InternetConditional : public ScriptTest {
protected:
  void SetUp() override {
    ScriptTest::SetUp();
    testsupport::WriteFile(Dir.filePath("www/page.txt"), "hello");
    Server = std::make_unique<testsupport::HttpTestServer>(Dir.filePath("www"));
    ASSERT_TRUE(Server->Started());
  }
  void TearDown() override {
    plat::SimulateOffline(false);
    Server.reset();
    ScriptTest::TearDown();
  }
  // Whether the Then part of a block on `address` ran.
  bool Holds(const QString &address) {
    SuccessMsg.clear();
    EXPECT_TRUE(Run({QStringLiteral("InternetConnectionConditional: ") + address, "SuccessMsg: then",
                     "EndCondition:"}));
    return SuccessMsg == QStringLiteral("then");
  }
  std::unique_ptr<testsupport::HttpTestServer> Server;
};

TEST_F(InternetConditional, HoldsWhenTheAddressAnswers) {
  EXPECT_TRUE(Holds(Server->Url("files/page.txt")));
  EXPECT_EQ(Http->RequestMethod, QStringLiteral("GET"));
  // Any status counts as an answer, one that brings no file too; only a
  // transfer error does not.
  EXPECT_TRUE(Holds(Server->Url("status/404/x")));
  EXPECT_TRUE(Holds(Server->Url("status/500/x")));
  testsupport::WriteFile(Dir.filePath("www/r204"), "HTTP/1.1 204 No Content\r\n\r\n");
  testsupport::WriteFile(Dir.filePath("www/r302"), "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(Holds(Server->Url("raw/r204")));
  EXPECT_TRUE(Holds(Server->Url("raw/r302")));

  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  EXPECT_FALSE(Holds(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
}

TEST_F(InternetConditional, PostsWithoutTheMarker) {
  EXPECT_TRUE(Holds(Server->Url("echo/form?a=1{POST}&b=2")));
  EXPECT_EQ(Http->RequestMethod, QStringLiteral("POST"));
  // What the server received, as it tells another client.
  plat::TIEHTTP other;
  ASSERT_EQ(other.ExecuteURL(Server->Url("last/")), QStringLiteral("OK"));
  const QString received = QString::fromLatin1(other.Body());
  EXPECT_TRUE(received.startsWith(QStringLiteral("POST /echo/form "))) << received.toStdString();
  EXPECT_TRUE(received.endsWith(QStringLiteral("a=1&b=2"))) << received.toStdString();
}

// Offline, the test fails without asking the server anything.
TEST_F(InternetConditional, OfflineFetchesNothing) {
  plat::SimulateOffline(true);
  EXPECT_FALSE(Holds(Server->Url("files/page.txt")));
  EXPECT_TRUE(Http->Body().isEmpty());
  plat::SimulateOffline(false);
  plat::TIEHTTP other;
  ASSERT_EQ(other.ExecuteURL(Server->Url("last/")), QStringLiteral("OK"));
  EXPECT_TRUE(other.Body().isEmpty()) << other.Body().constData();
}

// The test needs only the answer: it ends once the reply's status is known
// and keeps nothing of the body, however slow or large.
TEST_F(InternetConditional, HoldsOnceTheReplyBeginsKeepingNoBody) {
  testsupport::WriteFile(Dir.filePath("www/long.txt"), QByteArray(64 * 1024, 'x'));
  QElapsedTimer real;
  real.start();
  EXPECT_TRUE(Holds(Server->Url("trickle/10/30/long.txt")));
  EXPECT_LT(real.elapsed(), 20000);
  EXPECT_TRUE(Http->Body().isEmpty());
}

// This process's address space now, in bytes.
rlim_t AddressSpace() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    return 0;
  return statm.readAll().split(' ').value(0).toULongLong() * rlim_t(sysconf(_SC_PAGESIZE));
}

// Limits this process's address space to what it holds now and `extra`.
bool LimitAddressSpace(rlim_t extra) {
  const rlim_t now = AddressSpace();
  const rlimit limit{now + extra, now + extra};
  return now > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}

// A reply of 1 MB of gzip that decodes to 1 GB, under a memory limit that
// such a body would break (in a process of its own): still an answer.
TEST_F(InternetConditional, AnswersABombUnderAMemoryLimit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString bomb = Dir.filePath("www/bomb.gz");
  const auto answer = [&] {
    if (!testsupport::WriteGzipOfZeros(bomb, 1024) || !LimitAddressSpace(512 << 20))
      return 2;
    return Holds(Server->Url("gzipped/bomb.gz")) ? 0 : 1;
  };
  EXPECT_EXIT(
      {
        const int code = answer();
        Server.reset();  // its process would keep the outcome's pipe open
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

// The interpreter hands "LoadFiles:" to the download handler; a download that
// fails every attempt stops the script there.
TEST_F(InternetConditional, LoadFilesFetchesOrStopsTheScript) {
  ASSERT_TRUE(Run({QStringLiteral("LoadFiles: ") + Server->Url("files/page.txt"), "Title: after"}));
  EXPECT_FALSE(InstallFailed);
  EXPECT_EQ(testsupport::ReadFile(Dir.filePath("page.txt")), "hello");
  EXPECT_EQ(Form->Title->Caption(), QStringLiteral("after"));

  Form->Title->SetCaption(QStringLiteral("before"));
  ASSERT_TRUE(Run({QStringLiteral("LoadFiles: ") + Server->Url("status/404/missing.zip"), "Title: after"}));
  EXPECT_TRUE(InstallFailed);
  EXPECT_EQ(Form->Title->Caption(), QStringLiteral("before"));
}

} // namespace
