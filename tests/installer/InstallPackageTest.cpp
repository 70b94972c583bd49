// The example package (examples/demo) installed whole: onto the simulated
// Ruzor over USB, onto the test FTP server, and in demonstration mode; with
// the user's answer to its question and with settings already on the Ruzor.
#include "InstallFixture.h"

#include "FtpTestServer.h"
#include "SimulatedPvr.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum class Link { Usb, Ftp, Demo };

struct PackageCase {
  Link link;
  bool wantsWeather;    // the answer to the package's question
  bool settingsThere;   // an Example.ini of the user's is on the Ruzor already
  const char *name;
};

class InstallPackageTest : public InstallTest, public ::testing::WithParamInterface<PackageCase> {
protected:
  void SetUp() override {
    InstallTest::SetUp();
    const QString example = testsupport::SourceDir() + "/examples/demo";
    for (const QString &name : QDir(example).entryList(QDir::Files))
      WritePackageFile(name, testsupport::ReadFile(example + "/" + name));
    for (const QString &name : QDir(example + "/Source").entryList(QDir::Files))
      WritePackageFile("Source/" + name, testsupport::ReadFile(example + "/Source/" + name));
  }

  // The Ruzor's disk as the link shows it: a POSIX folder.
  QString Disk() const { return GetParam().link == Link::Ftp ? Server->Root() : Pvr.OnDisk(""); }
  QByteArray OnRuzor(const QString &name) const {
    return testsupport::ReadFile(Disk() + "/ProgramFiles/" + name);
  }
  void PutOnRuzor(const QString &name, const QByteArray &bytes) const {
    testsupport::WriteFile(Disk() + "/ProgramFiles/" + name, bytes);
  }
  QByteArray Payload(const QString &name) const {
    return testsupport::ReadFile(PackageDir() + "/Source/" + name);
  }

  testsupport::SimulatedPvr Pvr;
  std::unique_ptr<testsupport::FtpTestServer> Server;
};

TEST_P(InstallPackageTest, InstallsTheExamplePackage) {
  const PackageCase c = GetParam();
  // A Ruzor with only its DataFiles folder, so that the package makes
  // ProgramFiles, or with ProgramFiles too when the user's settings are
  // there.
  if (c.link == Link::Ftp) {
    Server = std::make_unique<testsupport::FtpTestServer>(
        testsupport::FtpTestServer::Options{.Mlsd = true, .MaxPort = 9999});
    ASSERT_TRUE(Server->Started());
    Server->AddFolder("/DataFiles");
  } else {
    Pvr.EmptyTheDisk();
    Pvr.PutFolder("\\DataFiles");
    Pvr.Attach({"winusb"});
  }
  if (c.settingsThere)
    PutOnRuzor("Example.ini", "[Example]\r\nShowSeconds=0\r\n");
  if (c.link == Link::Demo) {
    const QByteArray script = testsupport::ReadFile(PackageDir() + "/Installer.cfg");
    WriteScript("UseDemoMode\r\n" + script);
    // The folder test on the Ruzor becomes a question first.
    Answers = {c.settingsThere};
  }
  Answers.push_back(c.wantsWeather);
  BeforeContinue = [this, c] {
    if (c.link != Link::Ftp)
      return;
    EnterFtpSettings(Server->Port());
  };

  ASSERT_TRUE(RunInstallation(60));
  EXPECT_EQ(StartClicks, 1);  // the package has a splash picture
  EXPECT_EQ(SettingsScreens, 1);
  EXPECT_FALSE(InstallFailed);
  EXPECT_EQ(ResultText(), "The example programs are now on your Ruzor.");
  EXPECT_EQ(Form->Title->Caption(), "Quorvale Example");

  const QStringList log = LogFile();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log[0], "Log file for  QUORVALE");
  for (const QString &step : {QString("Welcome to the Quorvale example package"),
                              QString("Successfully connected to Ruzor"),
                              QString("Installing the clock"),
                              QString("Do you also want the weather program?"),
                              QString("Adding the example settings"),
                              QString("All done"),
                              QString("The example programs are installed")})
    EXPECT_TRUE(LogHas(step)) << step.toStdString();
  EXPECT_EQ(LogHas("Answer to \"Do you also want the weather program?\": Yes"), c.wantsWeather);

  if (c.link == Link::Demo) {
    EXPECT_FALSE(QFileInfo::exists(Disk() + "/ProgramFiles/Clock.tap"));
    EXPECT_EQ(LogHas("Successfully made directory \"#:\\ProgramFiles\""), !c.settingsThere);
    return;
  }
  EXPECT_EQ(OnRuzor("Clock.tap"), Payload("Clock.tap"));
  EXPECT_EQ(QFileInfo::exists(Disk() + "/ProgramFiles/Weather.tap"), c.wantsWeather);
  EXPECT_EQ(OnRuzor("Example.ini"), c.settingsThere ? QByteArray("[Example]\r\nShowSeconds=0\r\n")
                                                    : Payload("Example.ini"));
  EXPECT_EQ(LogHas("Your Ruzor has a ProgramFiles folder"), c.settingsThere);
}

INSTANTIATE_TEST_SUITE_P(
    Example, InstallPackageTest,
    ::testing::Values(PackageCase{Link::Usb, true, false, "UsbWithoutProgramFiles"},
                      PackageCase{Link::Usb, false, true, "UsbUserSettingsKept"},
                      PackageCase{Link::Ftp, true, true, "FtpUserSettingsKept"},
                      PackageCase{Link::Demo, true, false, "Demo"},
                      PackageCase{Link::Demo, false, true, "DemoFolderThere"}),
    [](const ::testing::TestParamInfo<PackageCase> &info) { return std::string(info.param.name); });

} // namespace
