// The demo's stand-in user, run as a program on a package of its own: it
// must find and print the log wherever the script saved it.
#include "Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program runs from a copy in the test's own folder, so the settings
// file it writes beside itself stays there too.
class DemoPlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    for (const char *folder : {"prog", "pkg", "key", "logs"})
      ASSERT_TRUE(QDir(Dir.path()).mkdir(folder));
    ASSERT_TRUE(QFile::copy(testsupport::BinDir() + "/QuorvaleDemoPlayer", Program()));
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

} // namespace
