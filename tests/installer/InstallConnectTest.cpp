// Whole installations that connect: the settings screen before the first
// attempt when no settings were stored and again after a failed one, the
// demonstration mode, and FTP with turbo mode accepted or refused.
#include "InstallFixture.h"

#include "FtpTestServer.h"
#include "SimulatedPvr.h"
#include "TestSupport.h"

#include "My_RuzorWrap.h"

#include <QFileInfo>
#include <QFile>
#include <QTest>

namespace {

class InstallConnectTest : public InstallTest {
protected:
  void SetUp() override {
    InstallTest::SetUp();
    Pvr.PutFolder("\\ProgramFiles");
    Pvr.PutFolder("\\DataFiles");
  }
  // A settings file beside the program, and one in the package so that it
  // is read.
  void StoreSettings(const QByteArray &text) {
    testsupport::WriteFile(PackageDir() + "/../prog/Quorvale.ini", text);
    WritePackageFile("Quorvale.ini", text);
  }
  int Logged(const QString &line) const { return static_cast<int>(LogFile().count(line)); }

  testsupport::SimulatedPvr Pvr;
};

TEST_F(InstallConnectTest, SettingsScreenFirstWithoutSettingsAndAgainAfterAFailedAttempt) {
  WriteScript("MsgTime: 0.05\r\nMkDir: #:\\ProgramFiles\\Tools\r\n");
  QString helpOnSecondScreen;
  bool continueBackAfterTheLogView = false;
  BeforeContinue = [&] {
    if (SettingsScreens == 1) {
      QTest::keyClick(Form.get(), Qt::Key_F1);
      QTest::keyClick(Form.get(), Qt::Key_F1);
      continueBackAfterTheLogView = Form->ContinueButton->isVisible();
    }
    if (SettingsScreens != 2)
      return;
    helpOnSecondScreen = Form->HelpLabel->Text();
    Pvr.Attach({"winusb"});  // the user switches the Ruzor on
  };
  ASSERT_TRUE(RunInstallation(60));
  EXPECT_EQ(SettingsScreens, 2);
  EXPECT_TRUE(continueBackAfterTheLogView);
  EXPECT_TRUE(helpOnSecondScreen.contains("Previous/default settings did not work - please check "
                                          "your Ruzor is on, Altair is not open"));
  EXPECT_FALSE(CommsFailed);
  EXPECT_TRUE(QFileInfo(Pvr.OnDisk("\\ProgramFiles\\Tools")).isDir());
  EXPECT_EQ(ResultText(), "All went well");
  EXPECT_EQ(Logged("Trying to establish communication with Ruzor"), 2);
  for (const QString &step : {QString("Successfully connected to Ruzor"),
                              QString("Successfully made directory \"#:\\ProgramFiles\\Tools\""),
                              QString("Completed satisfactorily")})
    EXPECT_TRUE(LogHas(step)) << step.toStdString();
  EXPECT_TRUE(QFileInfo::exists(PackageDir() + "/../prog/Quorvale.ini"));
}

TEST_F(InstallConnectTest, WithStoredSettingsNoScreenBeforeTheFirstAttempt) {
  // A stored port that is no number does not stop the attempt.
  StoreSettings("[Comms Settings]\r\nMode=0\r\n[FTP Settings]\r\nPort=1-2\r\n");
  Pvr.Attach({"winusb"});
  WriteScript("MsgTime: 0.05\r\nMkDir: #:\\ProgramFiles\\Tools\r\n");
  ASSERT_TRUE(RunInstallation());
  EXPECT_EQ(SettingsScreens, 0);
  EXPECT_EQ(Form->port->Text(), "1-2 ");
  EXPECT_EQ(FtpPort, 0);
  EXPECT_TRUE(QFileInfo(Pvr.OnDisk("\\ProgramFiles\\Tools")).isDir());
  EXPECT_TRUE(LogHas("Successfully connected to Ruzor"));

  // Closing the window afterwards writes settings and log once more and
  // releases the wrapper.
  const QString prog = PackageDir() + "/../prog/";
  QFile::remove(prog + "QUORVALE_log.txt");
  QFile::remove(prog + "Quorvale.ini");
  QTest::mouseClick(Form->CloseButton, Qt::LeftButton);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_TRUE(QFileInfo::exists(prog + "QUORVALE_log.txt"));
  EXPECT_TRUE(QFileInfo::exists(prog + "Quorvale.ini"));
  EXPECT_EQ(Ruzor, nullptr);
  EXPECT_TRUE(ExitCodes.isEmpty());
}

TEST_F(InstallConnectTest, DemonstrationModeAsksInsteadOfLookingAndLeavesTheRuzorAlone) {
  StoreSettings("[Comms Settings]\r\nMode=1\r\n");  // FTP chosen, and ignored
  WriteScript("UseDemoMode\r\n"
              "MsgTime: 0.05\r\n"
              "FileConditional: #:\\ProgramFiles\\Clock.tap\r\n"
              "ShowMessage: Answered yes\r\n"
              "Else:\r\n"
              "ShowMessage: Answered no\r\n"
              "EndCondition:\r\n"
              "MkDir: #:\\ProgramFiles\\Tools\r\n"
              "RmDir: #:\\DataFiles\\\r\n");
  Answers = {false};
  ASSERT_TRUE(RunInstallation());
  EXPECT_EQ(Form->ModeLabel->Caption(), "DEMO MODE");
  EXPECT_EQ(SettingsScreens, 0);
  EXPECT_TRUE(LogHas("Do you want to simulate \"#:\\ProgramFiles\\Clock.tap\" being present (Y/N)?"));
  EXPECT_TRUE(LogHas("Answered no"));
  EXPECT_FALSE(LogHas("Answered yes"));
  EXPECT_TRUE(LogHas("Successfully made directory \"#:\\ProgramFiles\\Tools\""));
  EXPECT_TRUE(LogHas("Successfully deleted directory \"#:\\DataFiles\\\""));
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\Tools")));
  EXPECT_TRUE(QFileInfo(Pvr.OnDisk("\\DataFiles")).isDir());
  EXPECT_EQ(ResultText(), "All went well");
}

// FTP chosen on the settings screen, turbo mode asked for by the script.
class InstallFtpTest : public InstallTest, public ::testing::WithParamInterface<bool> {
protected:
  // The port field has four places.
  testsupport::FtpTestServer Server{{.Mlsd = true, .MaxPort = 9999}};
};

TEST_P(InstallFtpTest, ConnectsWithTheScreensSettingsAndReportsTurboOnlyWhenOn) {
  const bool turboAccepted = GetParam();
  ASSERT_TRUE(Server.Started());
  Server.AddFolder("/ProgramFiles");
  Server.SetAnswer("turbo_on", turboAccepted ? "accept" : "refuse");
  Server.SetAnswer("turbo_off", "accept");
  WriteScript("UseTurboMode\r\nMsgTime: 0.05\r\nMkDir: #:\\ProgramFiles\\Tools\r\n");
  BeforeContinue = [this] {
    EnterFtpSettings(Server.Port());
  };
  ASSERT_TRUE(RunInstallation(60));
  EXPECT_EQ(SettingsScreens, 1);
  EXPECT_TRUE(QFileInfo(Server.Root() + "/ProgramFiles/Tools").isDir());
  EXPECT_EQ(LogHas("Using Ruzor in Turbo mode to speed operations"), turboAccepted);
  EXPECT_EQ(ResultText(), "All went well");
  EXPECT_TRUE(Server.Commands().contains("SITE TURBO ON"));
}

INSTANTIATE_TEST_SUITE_P(Turbo, InstallFtpTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? std::string("Accepted") : std::string("Refused");
                         });

} // namespace
