// Whole installations that connect: the settings screen before the first
// attempt when no settings were stored and again after a failed one, the
// demonstration mode, and FTP: the fields' texts as pasted, and turbo mode
// accepted or refused.
#include "InstallFixture.h"

#include "FtpTestServer.h"
#include "SimulatedPvr.h"
#include "TestSupport.h"

#include "My_RuzorWrap.h"

#include "IniFile.h"
#include "Paths.h"
#include "ProtectedValue.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace {

class InstallConnectTest : public InstallTest {
protected:
  // A settings file beside the program, and one in the package so that it
  // is read.
  void StoreSettings(const QByteArray &text) {
    testsupport::WriteFile(PackageDir() + "/../prog/Quorvale.ini", text);
    WritePackageFile("Quorvale.ini", text);
  }
  // Log lines that are `line`, tabs aside.
  int Logged(const QString &line) const {
    const QStringList lines = LogFile();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return Trim(l) == line; }));
  }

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

// With the progress display on, each statement's detail stands under the
// main message; a question that stands in for a receiver test replaces
// it, and its answer brings the main message back as it was, each time.
TEST_F(InstallConnectTest, EachDemonstrationAnswerBringsBackTheSameMessage) {
  WriteScript("UseDemoMode\r\n"
              "MsgTime: 0.05\r\n"
              "DisplayProgress: On\r\n"
              "FileConditional: #:\\ProgramFiles\\Clock.tap\r\n"
              "EndCondition:\r\n"
              "DirConditional: #:\\ProgramFiles\\Tools\r\n"
              "EndCondition:\r\n");
  QStringList shown;  // the progress pane's first line at each change
  At([] { return true; }, [&] {
    QObject::connect(Form->ProgressLabel1, &TRichEditWithLinks::textChanged, [&] {
      const QString first = Form->ProgressLabel1->FirstLine();
      if (!first.isEmpty() && (shown.isEmpty() || shown.last() != first))
        shown << first;
    });
  });
  ASSERT_TRUE(RunInstallation());
  const QString mainStep = "Successfully connected to Ruzor";
  QStringList afterAnswers;
  for (qsizetype i = shown.indexOf(mainStep); i >= 0 && i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i].toStdString());
    if (shown[i].startsWith("Do you want to simulate")) {
      ASSERT_LT(i + 1, shown.size());
      afterAnswers << shown[i + 1];
    } else {
      EXPECT_TRUE(shown[i] == mainStep || shown[i] == mainStep + ":");
    }
  }
  EXPECT_EQ(afterAnswers, QStringList({mainStep, mainStep}));
  const QStringList log = LogFile();
  EXPECT_EQ(log.count(mainStep), 3);  // reported once, brought back twice
  EXPECT_EQ(ResultText(), "All went well");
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

// A mode statement after the connection changes nothing: every later
// statement runs in the modes the connection was made in, whatever the log
// would otherwise claim.
struct ModeCase {
  const char *name;
  bool testModeConnection;  // the first script selects test mode
};

class ModeAfterConnection : public InstallConnectTest,
                            public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeAfterConnection, ChangesNothingOfTheRun) {
  const bool testMode = GetParam().testModeConnection;
  StoreSettings("[Comms Settings]\r\nMode=0\r\n");
  Pvr.Attach({"winusb"});
  Pvr.PutFile("\\DataFiles\\old.dat", "old");
  WritePackageFile("a.dat", "payload");
  // The first script has no receiver path and runs at once; the further
  // script, the only one, is taken without asking and connects.
  WriteScript(QByteArray("MsgTime: 0.05\r\nAllowExtraCfg\r\n") + (testMode ? "UseTestMode\r\n" : ""));
  WriteScript("UseTestMode\r\nUseDemoMode\r\nUseTurboMode\r\n"
              "CopyFile: a.dat to #:\\ProgramFiles\\\r\n"
              "DeleteFile: #:\\DataFiles\\old.dat\r\n",
              "InstallerA.cfg");
  ASSERT_TRUE(RunInstallation());

  EXPECT_EQ(ResultText(), "All went well");
  const QString landed = testMode ? "\\TProgramFiles\\a.dat" : "\\ProgramFiles\\a.dat";
  const QString spared = testMode ? "\\ProgramFiles\\a.dat" : "\\TProgramFiles\\a.dat";
  EXPECT_EQ(testsupport::ReadFile(Pvr.OnDisk(landed)), "payload");
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk(spared)));
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\DataFiles\\old.dat")));
  EXPECT_EQ(Form->ModeLabel->Caption(), QString(testMode ? "TEST MODE" : ""));
  EXPECT_EQ(Logged("Selecting test mode"), testMode ? 1 : 0);
  EXPECT_EQ(Logged("Selecting demo mode"), 0);
  EXPECT_EQ(Logged("Selecting Turbo mode"), 0);
  for (const char *mode : {"test mode", "demo mode", "Turbo mode"})
    EXPECT_TRUE(LogHas(QStringLiteral("Selecting ") + mode +
                       " has no effect now - already connected to Ruzor"))
        << mode;
  EXPECT_FALSE(LogHas("Using Ruzor in Turbo mode to speed operations"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeAfterConnection,
                         ::testing::Values(ModeCase{"PlainConnection", false},
                                           ModeCase{"TestModeConnection", true}),
                         [](const auto &info) { return std::string(info.param.name); });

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

// FTP chosen on the settings screen, its fields filled by pasting.
class InstallFtpFieldsTest : public InstallFtpTest {};

// A text put into the host name, user name or password field ends at its
// first NUL as at a line break, so the field shows what the log-on uses
// and what the settings file keeps.
TEST_F(InstallFtpFieldsTest, APastedNulEndsTheTextShownUsedAndSaved) {
  ASSERT_TRUE(Server.Started());
  Server.AddFolder("/ProgramFiles");
  WriteScript("MsgTime: 0.05\r\nMkDir: #:\\ProgramFiles\\Tools\r\n");
  const struct {
    QLineEdit *TMainForm::*field;
    const char *key;  // in the settings file
    QString value;
  } fields[] = {{&TMainForm::ServerName, "Server Name", "127.0.0.1"},
                {&TMainForm::UserName, "Username", testsupport::FtpTestServer::User()},
                {&TMainForm::Password, "Password", testsupport::FtpTestServer::Password()}};
  BeforeContinue = [&] {
    EnterFtpSettings(Server.Port());
    if (SettingsScreens > 1)
      return;  // the pasted texts failed the log-on: the user types them
    for (const auto &f : fields) {
      QLineEdit *edit = Form.get()->*f.field;
      edit->clear();
      QGuiApplication::clipboard()->setText(f.value + QChar(u'\0') + "v");
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
  };
  ASSERT_TRUE(RunInstallation(10));
  EXPECT_EQ(SettingsScreens, 1);
  EXPECT_EQ(ResultText(), "All went well");
  EXPECT_TRUE(Server.Commands().contains("USER " + testsupport::FtpTestServer::User()));
  const plat::TIniFile saved(plat::ToWindows(PackageDir() + "/../prog/Quorvale.ini"));
  for (const auto &f : fields) {
    SCOPED_TRACE(f.key);
    EXPECT_EQ((Form.get()->*f.field)->text(), f.value);
    const QString stored = saved.ReadString("FTP Settings", f.key, QString());
    EXPECT_EQ(plat::IsProtectedValue(stored) ? plat::UnprotectValue(stored).value_or("?") : stored,
              f.value);
  }
}

} // namespace
