// Whole installations in which a statement raises: a receiver wildcard
// that the FTP side cannot list, and a USB listing entry with an invalid
// time. The statement fails with the exception's text, the script stops
// there, and the run still comes to its normal failed end.
#include "InstallFixture.h"

#include "FtpTestServer.h"
#include "SimulatedPvr.h"
#include "TestSupport.h"

#include <QFileInfo>

namespace {

enum class Link { Usb, Ftp };

struct RaisingCase {
  const char *name;
  Link link;
  const char *statement;
  const char *error;  // the exception's text, logged at level 2
};

class InstallStatementErrorTest : public InstallTest,
                                  public ::testing::WithParamInterface<RaisingCase> {
protected:
  // The receiver's disk as the link shows it: a POSIX folder.
  QString Disk() const { return GetParam().link == Link::Ftp ? Server.Root() : Pvr.OnDisk(""); }

  testsupport::SimulatedPvr Pvr;
  testsupport::FtpTestServer Server{{.Mlsd = true, .MaxPort = 9999}};
};

TEST_P(InstallStatementErrorTest, TheStatementFailsAndTheRunEndsAsFailed) {
  const RaisingCase c = GetParam();
  if (c.link == Link::Ftp) {
    ASSERT_TRUE(Server.Started());
    Server.AddFolder("/ProgramFiles");
    Server.AddFile("/ProgramFiles/old.tmp", "old");
  } else {
    Pvr.PutFile("\\ProgramFiles\\bad.tap", "bad");
    Pvr.Change([](pvrsim::State &s) { s.BadTimes = {"\\ProgramFiles\\bad.tap"}; });
    Pvr.Attach({"winusb"});
  }
  BeforeContinue = [this, c] {
    if (c.link != Link::Ftp)
      return;
    EnterFtpSettings(Server.Port());
  };
  WriteScript("MsgTime: 0.05\r\n" + QByteArray(c.statement) + "\r\nMkDir: #:\\ProgramFiles\\After\r\n");

  ASSERT_TRUE(RunInstallation(10)) << "the run came to its end, with a Close button";
  EXPECT_TRUE(InstallFailed);
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(" | ").toStdString();
  EXPECT_TRUE(ExitCodes.isEmpty());
  EXPECT_EQ(ResultText(), "Something failed");
  const QStringList log = LogFile();
  const qsizetype error = log.indexOf("\t" + QString::fromLatin1(c.error));
  EXPECT_GE(error, 0) << "the exception's text at level 2";
  EXPECT_GT(log.indexOf("Sorry - not completed satisfactorily"), error) << "the result line";
  EXPECT_FALSE(QFileInfo::exists(Disk() + "/ProgramFiles/After")) << "the script stopped";
}

INSTANTIATE_TEST_SUITE_P(
    Raising, InstallStatementErrorTest,
    ::testing::Values(RaisingCase{"FtpWildcardWithoutRootFolder", Link::Ftp, "DeleteFile: #:ProgramFiles\\*.tmp",
                                  "FindFirst('#:ProgramFiles\\*.tmp') should contain #:\\"},
                      RaisingCase{"UsbListingWithInvalidTime", Link::Usb,
                                  "CopyFile: #:\\ProgramFiles\\*.tap to \\DataFiles\\",
                                  "Invalid argument to time encode"}),
    [](const ::testing::TestParamInfo<RaisingCase> &info) { return std::string(info.param.name); });

} // namespace

// The FTP server goes away between two statements. The loss is told at
// once, and the folder test that then cannot be answered fails the run
// instead of taking its Else branch as if the folder were missing.
class InstallLostSessionTest : public InstallTest {
protected:
  testsupport::FtpTestServer Server{{.Mlsd = true, .MaxPort = 9999}};
};

TEST_F(InstallLostSessionTest, AFolderTestOnALostSessionFailsTheRun) {
  ASSERT_TRUE(Server.Started());
  Server.AddFolder("/ProgramFiles");
  BeforeContinue = [this] {
    EnterFtpSettings(Server.Port());
  };
  WriteScript("MsgTime: 0.05\r\n"
              "MkDir: #:\\ProgramFiles\\Tools\r\n"
              "ShowMessage: Working [1]\r\n"
              "DirConditional: #:\\ProgramFiles\r\n"
              "ShowMessage: Present\r\n"
              "Else:\r\n"
              "ShowMessage: Absent\r\n"
              "EndCondition:\r\n"
              "ShowMessage: After\r\n");
  At([] { return LastMainMsg == "Working"; }, [this] { Server.Kill(); });

  ASSERT_TRUE(RunInstallation(10));
  EXPECT_TRUE(InstallFailed);
  EXPECT_EQ(ResultText(), "Something failed");
  const QStringList log = LogFile();
  EXPECT_EQ(log.count("\tFTP connection has dropped out"), 1) << log.join('\n').toStdString();
  const qsizetype failed = log.indexOf("\tError: No FTP connection to the Ruzor");
  EXPECT_GT(failed, log.indexOf("\tFTP connection has dropped out"));
  EXPECT_GT(log.indexOf("Sorry - not completed satisfactorily"), failed);
  for (const char *never : {"Absent", "Present", "After"})
    EXPECT_FALSE(LogHas(never)) << never;
  EXPECT_FALSE(LogHas("Not Found: #:\\ProgramFiles\\"));
}

// A script whose lines never name "#:" makes no connection, and neither
// has the part of a script before its first such line. A statement there
// that needs the Ruzor fails with the not-connected error, as on a lost
// session, instead of passing as if it had been done: nothing reaches the
// Ruzor, the script stops and the run ends as failed.
struct UnconnectedCase {
  const char *name;
  const char *script;  // after "MsgTime: 0.05"
};

class InstallWithoutConnectionTest : public InstallTest,
                                     public ::testing::WithParamInterface<UnconnectedCase> {
protected:
  testsupport::SimulatedPvr Pvr;
};

TEST_P(InstallWithoutConnectionTest, AStatementThatNeedsTheRuzorFails) {
  Pvr.Attach({"winusb"});
  Pvr.PutFile("\\ProgramFiles\\Old1.tap", "old");
  Pvr.PutFolder("\\ProgramFiles\\Tools");
  WritePackageFile("Source/MyPlug.tap", "plug");
  WritePackageFile("Source/fw.tfd", "firmware");
  WriteScript(QByteArray("MsgTime: 0.05\r\n") + GetParam().script + "MkDir: After\r\n");

  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(InstallFailed);
  EXPECT_EQ(ResultText(), "Something failed");
  const QStringList log = LogFile();
  EXPECT_TRUE(log.contains("\tError: No connection to the Ruzor")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.filter("Successfully").isEmpty());
  EXPECT_TRUE(log.filter("instructed to reboot").isEmpty());
  EXPECT_FALSE(LogHas("Trying to establish communication with Ruzor"));
  EXPECT_FALSE(QFileInfo::exists(PackageDir() + "/After")) << "the script stopped";
  EXPECT_EQ(Pvr.CountLog("InitDevice"), 0) << "no driver was loaded";
  EXPECT_EQ(testsupport::Entries(Pvr.OnDisk("\\ProgramFiles")), QStringList({"Old1.tap", "Tools"}));
}

INSTANTIATE_TEST_SUITE_P(
    NoHashColonLine, InstallWithoutConnectionTest,
    ::testing::Values(
        UnconnectedCase{"CopyToTheRuzor", "CopyFile: MyPlug.tap to \\ProgramFiles\\\r\n"},
        UnconnectedCase{"WildcardDelete", "DeleteFile: \\ProgramFiles\\Old*.tap\r\n"},
        UnconnectedCase{"Delete", "DeleteFile: \\ProgramFiles\\Old1.tap\r\n"},
        UnconnectedCase{"MakeFolder", "MkDir: \\ProgramFiles\\New\r\n"},
        UnconnectedCase{"RemoveFolder", "RmDir: \\ProgramFiles\\Tools\\\r\n"},
        UnconnectedCase{"FileTest", "FileConditional: \\ProgramFiles\\Old1.tap\r\nEndCondition:\r\n"},
        UnconnectedCase{"FolderTest",
                        "DirConditional: \\ProgramFiles\r\nElse\r\nMkDir: Else\r\nEndCondition:\r\n"},
        UnconnectedCase{"Reboot", "ResetRuzor:\r\n"},
        UnconnectedCase{"Firmware", "LoadFw: fw.tfd\r\n"},
        UnconnectedCase{"BeforeTheFirstHashColonLine",
                        "CopyFile: MyPlug.tap to \\ProgramFiles\\\r\nMkDir: #:\\ProgramFiles\\Later\r\n"}),
    [](const ::testing::TestParamInfo<UnconnectedCase> &info) { return std::string(info.param.name); });

// In demonstration mode no Ruzor is used, connected or not: the copy is
// simulated as before.
TEST_F(InstallWithoutConnectionTest, DemonstrationModeNeedsNoConnection) {
  WritePackageFile("Source/MyPlug.tap", "plug");
  WriteScript("MsgTime: 0.05\r\nUseDemoMode\r\nCopyFile: MyPlug.tap to \\ProgramFiles\\\r\n");
  ASSERT_TRUE(RunInstallation());
  EXPECT_FALSE(InstallFailed);
  EXPECT_TRUE(LogHas("Successfully copied 'MyPlug.tap' to '#:\\ProgramFiles\\MyPlug.tap'"));
  EXPECT_TRUE(testsupport::Entries(Pvr.OnDisk("\\ProgramFiles")).isEmpty());
}
