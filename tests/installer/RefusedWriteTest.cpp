// Every writer of a whole file under a write the system refuses (a file-size
// limit, as a full disk gives): each reports its own error, the old file
// stays byte for byte and no temporary file is left behind.
#include "WindowFixture.h"

#include "QV7_0_p.h"

#include "FileSizeLimit.h"
#include "FileSys.h"
#include "FtpClient.h"
#include "FtpErrors.h"
#include "FtpTestServer.h"
#include "HttpTestServer.h"
#include "Paths.h"
#include "ProtectedValue.h"
#include "TestSupport.h"
#include "ZipMaster.h"
#include "ZipTestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using testsupport::Entries;
using testsupport::FileSizeLimit;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// One table of writers goes through one loop. For each writer the loop empties Folder, puts the
// old file there if one is named, runs the preparation, lists the folder and then calls the writer
// under the limit. Afterwards the writer must have reported its failure, the listing must be
// unchanged and the old bytes must equal kOld. Folder is the target, Elsewhere holds the sources,
// and KeyDir keeps the key out of the listing until the key's own case.
constexpr int kLimitBytes = 16;  // below every new file's size, the key's 32 bytes too

// At 45 bytes this is itself over the limit, so it has to be written before the limit is set.
const QByteArray kOld = "; the user's own comment\r\n[Kept]\r\nUnknown=1\r\n";

class RefusedWriteTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    plat::SetClockSpeed(50);  // the download's 1 s pause and 5 s error hold
    // The key file's case points this variable at Folder and leaves it so for the cases after it;
    // TearDown removes it.
    qputenv("QUORVALE_CONFIG_DIR", QFile::encodeName(KeyDir.path()));
  }
  void TearDown() override {
    SetSettingsFolder(QString());
    qunsetenv("QUORVALE_CONFIG_DIR");
    WindowTest::TearDown();
  }
  // Without a name the result ends in a backslash and serves as a folder; with one it is a full
  // path.
  QString Windows(const QString &name = {}) const {
    return plat::ToWindows(Folder.path()) + u'\\' + name;
  }
  bool Logged(const QString &line) const { return LogLines().contains(line); }

  QTemporaryDir Folder, KeyDir, Elsewhere;
};

TEST_F(RefusedWriteTest, EveryWriterKeepsTheOldFile) {
  testsupport::HttpTestServer http(Elsewhere.path());
  testsupport::FtpTestServer ftp;
  ASSERT_TRUE(http.Started());
  ASSERT_TRUE(ftp.Started());
  const QByteArray body(4096, 'n');
  WriteFile(Elsewhere.filePath("body.dat"), body);
  ASSERT_TRUE(testsupport::WriteZip(Elsewhere.filePath("pack.zip"), {{"body.dat", body}}));
  ftp.AddFile("/body.dat", body);

  struct Case {
    const char *what;
    QString oldName;                     // the file that is there before; empty: none
    // Returns nothing because ASSERT_TRUE is used inside; a failure there leaves the lambda, not
    // the test.
    std::function<void()> prepare;       // before the limit
    std::function<bool()> write;         // true when the writer reported its failure
  };
  // Declared outside the table because the preparation sets them up and the writer uses them
  // later.
  plat::FtpClient client;
  plat::TZipMaster zip;
  const Case cases[] = {
      {"settings file", "Quorvale.ini",
       [&] {
         SetSettingsFolder(Windows());
         ASSERT_TRUE(plat::ProtectValue("made before").has_value());  // the key is there
       },
       [&] {
         form->WriteIni();
         return Logged("\t\t\tIO error in \"WriteIni\"");
       }},
      {"key file", {},
       [&] { qputenv("QUORVALE_CONFIG_DIR", QFile::encodeName(Folder.path())); },
       [&] { return !plat::ProtectValue("secret").has_value(); }},
      {"log file", form->Title->Caption() + "_log.txt", {},
       [&] {
         try {
           SaveLog(Windows());
         } catch (const EFCreateError &) {
           return true;
         }
         return false;
       }},
      {"HTTP download", "body.dat", [&] { WorkDir = Windows(); },
       [&] {
         return !form->DownloadFiles("M" + http.Url("files/body.dat")) &&
                Logged("\tError: Failed to store downloaded file \"body.dat\"");
       }},
      {"zip entry", "body.dat",
       [&] {
         zip.SetZipFileName(plat::ToWindows(Elsewhere.filePath("pack.zip")));
         zip.ExtrBaseDir = Windows();
         // body.dat is already there, so replacing must be allowed for the extraction to reach the
         // refused write.
         zip.ExtrOptions = plat::ExtrOverWrite;
       },
       [&] {
         try {
           zip.Extract();
         } catch (const plat::EZipMaster &) {
           return true;
         }
         return false;
       }},
      {"local copy", "body.dat", {},
       [&] {
         return !plat::CopyFile(plat::ToWindows(Elsewhere.filePath("body.dat")), Windows("body.dat"),
                                false);
       }},
      {"FTP download", "body.dat",
       [&] {
         client.SetServerName("127.0.0.1");
         client.SetServerPort(ftp.Port());
         client.SetUserName(ftp.User());
         client.SetPassword(ftp.Password());
         // Connecting belongs to the preparation, so that the transfer alone runs under the limit.
         client.Connect();
         ASSERT_TRUE(client.Connected());
       },
       [&] {
         // The error code is checked too, so that a lost connection or a missing remote file does
         // not pass for a refused write.
         return !client.GetFile("/body.dat", Windows("body.dat")) &&
                client.LastError() == plat::ERROR_WRITE_FAULT;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString &name : Entries(Folder.path()))
      ASSERT_TRUE(QFile::remove(Folder.filePath(name)));
    if (!c.oldName.isEmpty())
      WriteFile(Folder.filePath(c.oldName), kOld);
    if (c.prepare)
      c.prepare();
    // Listed after the preparation, so a file made there counts as present before; a temporary
    // file left by the writer would show as a difference.
    const QStringList before = Entries(Folder.path());
    bool reported = false;
    {
      // The block confines the limit to the writer, and the checks run after it has ended.
      FileSizeLimit limit(kLimitBytes);
      ASSERT_TRUE(limit.Set());
      reported = c.write();
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(Entries(Folder.path()), before);
    if (!c.oldName.isEmpty()) {
      EXPECT_EQ(ReadFile(Folder.filePath(c.oldName)), kOld);
    }
  }
}

} // namespace
