// The demo's stand-in user, run as a program on a package of its own: it
// must find and print the log wherever the script saved it, and end on its
// own, however the run went.
#include "Paths.h"
#include "SimulatedPvr.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program runs from a copy in the test's own folder, so the settings
// file it writes beside itself stays there too; the simulated receiver's
// libraries lie beside it, as beside the program.
class DemoPlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    for (const char *folder : {"prog", "pkg", "key", "logs"})
      ASSERT_TRUE(QDir(Dir.path()).mkdir(folder));
    for (const char *file : {"QuorvaleDemoPlayer", "XP.DLL", "Vista.DLL", "tfWinUsb.DLL", "SetupApi.dll"})
      ASSERT_TRUE(QFile::copy(testsupport::BinDir() + '/' + file, Dir.filePath("prog/") + file)) << file;
  }
  QString Program() const { return Dir.filePath("prog/QuorvaleDemoPlayer"); }

  // Runs the player on a package whose script is `script`; answers its
  // exit code and puts what it printed into `printed`.
  int Play(const QString &script, QByteArray &printed) {
    testsupport::WriteFile(Dir.filePath("pkg/Installer.cfg"), script.toUtf8());
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUORVALE_CLOCK_SPEED", "50");
    env.insert("QUORVALE_CONFIG_DIR", Dir.filePath("key"));
    player.setProcessEnvironment(env);
    player.start(Program(), {"/TestDir=" + Dir.filePath("pkg")});
    EXPECT_TRUE(player.waitForFinished(60000)) << "the player did not end";
    printed = player.readAllStandardOutput();
    return player.exitStatus() == QProcess::NormalExit ? player.exitCode() : -1;
  }

  QTemporaryDir Dir;
  testsupport::SimulatedPvr Pvr;
};

TEST_F(DemoPlayerTest, PrintsTheLogSavedToAFolderWithOrWithoutAFinalBackslash) {
  const QString logs = plat::ToWindows(Dir.filePath("logs"));
  for (const QString &folder : {logs, logs + "\\"}) {
    SCOPED_TRACE(folder.toStdString());
    QFile::remove(Dir.filePath("logs/QUORVALE_log.txt"));
    QByteArray printed;
    EXPECT_EQ(Play("SaveLog to: " + folder + "\r\n", printed), 0);
    EXPECT_TRUE(printed.startsWith("Log file for  QUORVALE\r\n"));
    EXPECT_TRUE(printed.contains("Setting directory for log file to \"" + folder.toUtf8() + "\""));
    EXPECT_TRUE(QFile::exists(Dir.filePath("logs/QUORVALE_log.txt")));
  }
}

// With several further scripts on offer, the player takes the first.
TEST_F(DemoPlayerTest, TakesTheFirstOfferedFurtherScript) {
  testsupport::WriteFile(Dir.filePath("pkg/InstallerA.cfg"), "??Summary: All of it\r\nMkDir: AllMade\r\n");
  testsupport::WriteFile(Dir.filePath("pkg/InstallerB.cfg"), "??Summary: Tools only\r\nMkDir: ToolsMade\r\n");
  QByteArray printed;
  EXPECT_EQ(Play("AllowExtraCfg\r\n", printed), 0);
  EXPECT_TRUE(printed.contains("Selected cfg file with summary: All of it"));
  EXPECT_TRUE(QFileInfo(Dir.filePath("pkg/AllMade")).isDir());
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("pkg/ToolsMade")));
}

// Whatever stops the run, the player acknowledges each message box it
// shows, telling its text, and ends with exit status 1.
TEST_F(DemoPlayerTest, EndsOnItsOwnWithAFailureStatusWhenTheRunFails) {
  const QString missing = plat::ToWindows(Dir.filePath("no-such-folder"));
  struct Case {
    const char *what;
    QString script;
    std::function<void()> receiver;
    QList<QByteArray> printed;
  };
  const Case cases[] = {
      {"a statement fails", "ShowErrorMessage: Stopped by the script\r\n", [] {}, {"Stopped by the script"}},
      {"the log cannot be saved", "SaveLog to: " + missing + "\r\n", [] {},
       {"Message box: Cannot create file \"" + missing.toUtf8() + "\\QUORVALE_log.txt\"."}},
      {"no receiver", "MkDir: #:\\ProgramFiles\\Tools\r\n", [this] { Pvr.Detach(); },
       {"The connection settings did not work: abandoning the installation",
        "Trying to establish communication with Ruzor"}},
      {"a receiver that cannot be identified", "MkDir: #:\\ProgramFiles\\Tools\r\n",
       [this] {
         Pvr.Attach({"winusb"});
         Pvr.AddFault("GetDeviceVidPid");
       },
       {"Message box: Can not connect to Receiver.",
        "The connection settings did not work: abandoning the installation"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.receiver();
    QByteArray printed;
    EXPECT_EQ(Play(c.script, printed), 1);
    for (const QByteArray &text : c.printed)
      EXPECT_TRUE(printed.contains(text)) << text.toStdString() << "\n" << printed.toStdString();
    QFile::remove(Dir.filePath("prog/Quorvale.ini"));
  }
}

} // namespace
