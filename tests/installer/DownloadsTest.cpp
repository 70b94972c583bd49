// "LoadFiles:" on the real window (offscreen) against the test HTTP server:
// where files land, what is unpacked, every message, and three failed
// attempts.
#include "WindowFixture.h"

#include "QV7_0_p.h"

#include "HttpClient.h"
#include "HttpTestServer.h"
#include "Paths.h"
#include "TestSupport.h"
#include "ZipTestFiles.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteZip;

namespace {

const QString kDownloading = QStringLiteral("\t\t\tDownloading latest version from the internet");
const QString kUnzipping = QStringLiteral("\t\t\tUnzipping downloaded files");
const QString kNotZip = QStringLiteral("\t\t\tNot a zip file - stored as received");
const QString kRetry = QStringLiteral("About to retry internet download");

class DownloadsTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(FServer.Started());
    plat::SetClockSpeed(200);  // the 1 s pauses and 5 s error holds of three attempts
    WorkDir = plat::IncludeTrailingBackslash(plat::ToWindows(FWork.path()));
    InstallFailed = false;
    ASSERT_TRUE(WriteZip(Served("tools.zip"), {{"a.dat", "alpha"}, {"b.dat", "beta"}}));
    ASSERT_TRUE(WriteZip(Served("dir/File.ZIP"), {{"c.dat", "gamma"}}));
    ASSERT_TRUE(WriteZip(Served("nested.zip"),
                         {{"pack/", {}}, {"pack/a.dat", "new alpha"}, {"pack/sub/c.dat", "gamma"}}));
    ASSERT_TRUE(WriteZip(Served("clash.zip"), {{"sub/clash", "a file where a folder is"}}));
    ASSERT_TRUE(WriteZip(Served("forged.zip"), {{"a\r\n\tError: forged.dat", "x"}}));
    ASSERT_TRUE(WriteZip(Served("dots.zip"), {{"d1.dat", "one"}, {"d2.dat", "two"}, {"dir/..", "up"}, {"x/.", "dot"}}));
    WriteFile(Served("readme.txt"), "Read me\r\n");
  }
  void TearDown() override {
    plat::SimulateOffline(false);
    WindowTest::TearDown();
  }

  QString Served(const QString &name) const { return FServed.filePath(name); }
  QString Work(const QString &name) const { return FWork.filePath(name); }
  QString Url(const QString &path) const { return FServer.Url(path); }

  // The log after its two header lines.
  QStringList Logged() const { return LogLines().mid(2); }

  // "LoadFiles:" with `arg`, on a log of its header alone, fails the run
  // after three attempts, each of which logs `attempt`.
  void ExpectThreeFailedAttempts(const QString &arg, const QStringList &attempt) {
    form->LogMemo->setPlainText("header\nheader");
    InstallFailed = false;
    EXPECT_FALSE(form->DoLoadFiles(arg));
    EXPECT_TRUE(InstallFailed);
    EXPECT_EQ(Logged(), attempt + QStringList{kRetry} + attempt + QStringList{kRetry} + attempt);
  }

  QTemporaryDir FServed, FWork;
  testsupport::HttpTestServer FServer{FServed.path()};
};

TEST_F(DownloadsTest, StoresAndUnpacksByPrefix) {
  struct Case {
    const char *what;
    bool sourceExists;
    QString arg;
    QString stored;  // under the working folder
    QStringList unpacked;
    QStringList log;
  } cases[] = {
      {"S makes Source and unpacks there", false, "S " + Url("files/tools.zip"), "Source/tools.zip",
       {"Source/a.dat", "Source/b.dat"},
       {kDownloading, kUnzipping, "\t\t\tSuccessfully unzipped and stored 2 files: a.dat, b.dat, "}},
      {"M stores in the working folder", true, "M" + Url("files/readme.txt"), "readme.txt", {},
       {kDownloading, kNotZip}},
      {"{POST} leaves the address, stays in the name", false, Url("files/tools.zip{POST}"),
       "tools.zip{POST}", {"a.dat", "b.dat"},
       {kDownloading, kUnzipping, "\t\t\tSuccessfully unzipped and stored 2 files: a.dat, b.dat, "}},
      {"backslashes, upper-case .ZIP, into the existing Source", true,
       QString(Url("files/dir/File.ZIP")).replace(u'/', u'\\'), "Source/File.ZIP", {"Source/c.dat"},
       {kDownloading, kUnzipping, "\t\t\tSuccessfully unzipped and stored 1 files: c.dat, "}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QDir(FWork.path()).removeRecursively();
    QDir().mkpath(c.sourceExists ? Work("Source") : FWork.path());
    form->LogMemo->setPlainText("header\nheader");
    EXPECT_TRUE(form->DoLoadFiles(c.arg));
    EXPECT_FALSE(InstallFailed);
    EXPECT_EQ(Logged(), c.log);
    EXPECT_TRUE(QFileInfo::exists(Work(c.stored))) << c.stored.toStdString();
    for (const QString &file : c.unpacked)
      EXPECT_TRUE(QFileInfo::exists(Work(file))) << file.toStdString();
    EXPECT_EQ(Http->RequestMethod, c.arg.contains("{POST}") ? "POST" : "GET");
  }
}

TEST_F(DownloadsTest, UnpacksFoldersFlatOverwriting) {
  WriteFile(Work("Source/a.dat"), "old alpha");
  DisplayProgress = true;
  EXPECT_TRUE(form->DoLoadFiles(Url("files/nested.zip")));
  EXPECT_EQ(ReadFile(Work("Source/a.dat")), "new alpha");
  EXPECT_EQ(ReadFile(Work("Source/c.dat")), "gamma");
  EXPECT_FALSE(QFileInfo::exists(Work("Source/pack")));
  EXPECT_EQ(Logged().last(),
            "\t\t\tSuccessfully unzipped and stored 2 files: pack/a.dat, pack/sub/c.dat, ");
  // The help pane showed the download's end and was hidden again.
  EXPECT_TRUE(form->HelpLabel->toPlainText().contains("Internet Download Progress: 100%"));
  EXPECT_FALSE(Visible(form->HelpPanel));
  EXPECT_FALSE(Visible(form->ProgressPanel));  // as it was before the statement
}

// Windows matches names without regard to case: an update of "Clock.tap"
// packed as "CLOCK.TAP", even twice over, replaces the file a later copy
// statement takes, and the last entry of that name is what it holds.
TEST_F(DownloadsTest, EntriesReplaceFilesOfTheSameNameInAnyCase) {
  ASSERT_TRUE(WriteZip(Served("update.zip"), {{"CLOCK.TAP", "first"},
                                              {"note\u2028Error: forged.txt", "n"},
                                              {"v2/Clock.tap", "second"},
                                              {"CLOCK.TAP", "third"}}));
  WriteFile(Work("Source/Clock.tap"), "old");
  EXPECT_TRUE(form->DoLoadFiles(Url("files/update.zip")));
  EXPECT_FALSE(InstallFailed);
  EXPECT_EQ(QDir(Work("Source")).entryList(QDir::Files),
            QStringList({"Clock.tap", QString("note\u2028Error: forged.txt"), "update.zip"}));
  EXPECT_EQ(ReadFile(Work("Source/Clock.tap")), "third");
  EXPECT_EQ(Logged().last(), "\t\t\tSuccessfully unzipped and stored 4 files: CLOCK.TAP, "
                             "note?Error: forged.txt, v2/Clock.tap, CLOCK.TAP, ");
}

TEST_F(DownloadsTest, ThreeFailedAttemptsFailTheRun) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QString nobody = QStringLiteral("http://127.0.0.1:%1/x.zip").arg(closed.serverPort());
  closed.close();
  struct Case {
    const char *what;
    QString arg;
    QStringList attempt;  // the log of one attempt
    bool offline = false;
    bool sourceIsAFile = false;
  } cases[] = {
      {"offline", Url("files/tools.zip"),
       {"\tError: Internet Explorer appears to be in Offline mode  - please correct and try again"},
       true},
      {"no server", nobody,
       {kDownloading, "\tError:Failed to access internet with error report \"wininet error # 12029 : "
                      "(A connection with the server could not be established)\" - check your "
                      "internet connection and firewall settings"}},
      {"an empty last segment", Url("echo/"),
       {kDownloading, "\tError: Failed to store downloaded file \"\""}},
      {"query text in the name", Url("files/readme.txt?v=2"),
       {kDownloading, "\tError: Failed to store downloaded file \"readme.txt?v=2\""}},
      {"an entry that cannot be written", Url("files/clash.zip"),
       {kDownloading, kUnzipping, "\tError in zip extraction; Fatal DLL Exception in mainunit",
        "\tError: Problem unzipping downloaded files: 0 files: , or invalid web address"}},
      {"an entry name with line breaks", Url("files/forged.zip"),
       {kDownloading, kUnzipping, "\tError in zip extraction; Fatal DLL Exception in mainunit",
        "\tError: Problem unzipping downloaded files: 0 files: , or invalid web address"}},
      {"entries that name a folder, after two files", Url("files/dots.zip"),
       {kDownloading, kUnzipping, "\tError in zip extraction; Fatal DLL Exception in mainunit",
        "\tError: Problem unzipping downloaded files: 2 files: d1.dat, d2.dat, , or invalid web address"}},
      {"Source cannot be made", "S" + Url("files/readme.txt"),
       {"\t\t\tIO failure to make directory " + WorkDir + "Source\\", kDownloading,
        "\tError: Failed to store downloaded file \"readme.txt\""},
       false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QDir(FWork.path()).removeRecursively();
    QDir().mkpath(Work("clash"));
    if (c.sourceIsAFile)
      WriteFile(Work("Source"), "not a folder");
    plat::SimulateOffline(c.offline);
    ExpectThreeFailedAttempts(c.arg, c.attempt);
    // Nothing else was stored: no file under a name Windows cannot take, no
    // half-written entry.
    const QStringList allowed = {"clash", "Source", "clash.zip", "forged.zip", "dots.zip", "d1.dat", "d2.dat"};
    for (const QString &name :
         QDir(FWork.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
  }
}

// A reply that carries no whole file of the package's (a refusal, a reply
// with no file, a body cut or stalled, a page or a broken archive where an
// archive was asked for) fails each attempt, and the file of the stored name
// that came with the package keeps its bytes.
TEST_F(DownloadsTest, AReplyWithoutTheFileFailsEveryAttemptAndKeepsThePackagesFile) {
  const auto refused = [](const QString &report) {
    return QStringList{kDownloading, "\tError:Failed to access internet with error report \"" + report +
                                         "\" - check your internet connection and firewall settings"};
  };
  const QStringList noArchive = {kDownloading, kUnzipping, "\tError - Downloaded file is not a valid zip file"};
  WriteFile(Served("r204/notes.txt"), "HTTP/1.1 204 No Content\r\n\r\n");
  WriteFile(Served("r304/notes.txt"), "HTTP/1.1 304 Not Modified\r\n\r\n");
  WriteFile(Served("r302/tools.zip"), "HTTP/1.1 302 Found\r\nContent-Length: 5\r\n\r\nmoved");
  WriteFile(Served("long.txt"), QByteArray(64 * 1024, 'x'));
  const QByteArray archive = ReadFile(Served("tools.zip"));
  WriteFile(Served("cut/pack.zip"), archive.left(archive.size() / 2));
  struct Case {
    const char *what;
    QString arg;
    QString stored;  // under the working folder
    QStringList attempt;
  } cases[] = {
      {"404 for a plain name", "M" + Url("status/404/notes.txt"), "notes.txt", refused("HTTP 404 Not Found")},
      {"500 for a zip name", "S" + Url("status/500/tools.zip"), "Source/tools.zip",
       refused("HTTP 500 Internal Server Error")},
      {"404 after a redirect", Url("redirect/302/files/missing.txt"), "Source/missing.txt",
       refused("HTTP 404 Not Found")},
      {"204", "M" + Url("raw/r204/notes.txt"), "notes.txt", refused("HTTP 204 No Content")},
      {"304", "M" + Url("raw/r304/notes.txt"), "notes.txt", refused("HTTP 304 Not Modified")},
      {"302 without a Location", "S" + Url("raw/r302/tools.zip"), "Source/tools.zip", refused("HTTP 302 Found")},
      {"a gzip body cut before its end", "M" + Url("cut/gzip/long.txt"), "long.txt",
       refused("wininet error # 12175 : (The response could not be decoded)")},
      {"a body that trickles", "M" + Url("trickle/10/30/long.txt"), "long.txt",
       refused("wininet error # 12002 : (The operation timed out)")},
      {"a page in place of the archive", "S" + Url("status/200/pack.zip"), "Source/pack.zip", noArchive},
      {"a truncated archive", "S" + Url("files/cut/pack.zip"), "Source/pack.zip", noArchive},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QDir(FWork.path()).removeRecursively();
    WriteFile(Work(c.stored), archive);
    ExpectThreeFailedAttempts(c.arg, c.attempt);
    EXPECT_EQ(ReadFile(Work(c.stored)), archive);
    const QFileInfo stored(Work(c.stored));
    EXPECT_EQ(testsupport::Entries(stored.path()), QStringList{stored.fileName()});
  }
}

// A read-only file is never replaced, as a copy statement refuses it: not
// by the stored file, not by an unpacked entry. Each attempt fails with its
// store error, and the file keeps its bytes and its read-only bit.
TEST_F(DownloadsTest, AReadOnlyFileIsNeverReplaced) {
  const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup;
  struct Case {
    const char *what;
    QString arg;
    QString readOnlyFile;  // under the working folder
    QStringList attempt;   // the log of one attempt
  } cases[] = {
      {"the stored file", "M" + Url("files/readme.txt"), "readme.txt",
       {kDownloading, "\tError: Failed to store downloaded file \"readme.txt\""}},
      {"an unpacked entry", "S" + Url("files/tools.zip"), "Source/b.dat",
       {kDownloading, kUnzipping, "\tError in zip extraction; Fatal DLL Exception in mainunit",
        "\tError: Problem unzipping downloaded files: 1 files: a.dat, , or invalid web address"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QDir(FWork.path()).removeRecursively();
    WriteFile(Work(c.readOnlyFile), "the user's own");
    ASSERT_TRUE(QFile::setPermissions(Work(c.readOnlyFile), readOnly));
    ExpectThreeFailedAttempts(c.arg, c.attempt);
    EXPECT_EQ(ReadFile(Work(c.readOnlyFile)), "the user's own");
    EXPECT_FALSE(QFileInfo(Work(c.readOnlyFile)).permissions() & QFile::WriteOwner);
  }
}

// The stored file stays inside its folder: a link of its name is replaced
// as itself, and a "Source" folder that is a link is no place to store.
TEST_F(DownloadsTest, NeverWritesThroughALink) {
  QTemporaryDir outside;
  const QString outsideFile = outside.filePath("kept.txt");
  struct Case {
    const char *what;
    QString arg;
    QString link;    // under the working folder
    QString target;  // what the link points to
    QString storedName;
    bool stored;
  } cases[] = {
      {"a stored name that is a link to a file", "M" + Url("files/readme.txt"), "readme.txt",
       outsideFile, "readme.txt", true},
      {"S into a Source that is a link", "S" + Url("files/tools.zip"), "Source", outside.path(),
       "tools.zip", false},
      {"into an existing Source that is a link", Url("files/readme.txt"), "Source", outside.path(),
       "readme.txt", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QDir(FWork.path()).removeRecursively();
    QDir().mkpath(FWork.path());
    WriteFile(outsideFile, "outside");
    ASSERT_TRUE(QFile::link(c.target, Work(c.link)));
    form->LogMemo->setPlainText("header\nheader");
    InstallFailed = false;
    EXPECT_EQ(form->DoLoadFiles(c.arg), c.stored);
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"kept.txt"});
    EXPECT_EQ(ReadFile(outsideFile), "outside");
    if (c.stored) {
      EXPECT_FALSE(QFileInfo(Work(c.link)).isSymLink());
      EXPECT_EQ(ReadFile(Work(c.link)), "Read me\r\n");
      continue;
    }
    EXPECT_TRUE(Logged().contains("\tError: Failed to store downloaded file \"" + c.storedName + '"'));
  }
}

} // namespace
