// Whole installations with a further script chosen by clicking, and with
// the final clean-up of the wrap-up.
#include "InstallFixture.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

// Makes the choice in two steps, each an At entry registered before RunInstallation, which returns
// only when the run ends or its time is over. Each script makes a folder of its own, so the
// folders on disk tell which scripts ran.
TEST_F(InstallTest, AllowExtraCfgRunsTheFurtherScriptTheUserChose) {
  AddSplash();
  WriteScript("MsgTime: 0.05\r\nAllowExtraCfg\r\nMkDir: FirstMade\r\n");
  WriteScript("??Summary: Tools only\r\n??Details: Just the tools\r\nMkDir: ToolsMade\r\n", "InstallerA.cfg");
  // Summary and details share one line here: the summary keeps everything up to the line's end,
  // yet the details pane still shows "Just the games".
  WriteScript("??Summary: Games only ??Details: Just the games\r\nMkDir: GamesMade\r\n", "InstallerB.cfg");
  WriteScript("MkDir: AllMade ??Summary: All of it\r\n", "InstallerC.cfg");

  QStringList offered;
  int startClicksBeforeChoice = -1;
  const auto choiceShown = [] { return Visible(MainForm->CfgSeln); };
  At(choiceShown, [&] {
    offered = Form->FileSelect->Items();
    startClicksBeforeChoice = StartClicks;
    // The items stand as All, Games, Tools, not in file name order, so button 1 belongs to
    // InstallerB.cfg.
    Form->FileSelect->findChildren<QRadioButton *>().at(1)->click();
  });
  // Confirms on a later tick, once the radio click has brought up the details of the picked
  // script.
  At([&] { return choiceShown() && Form->ChosenOptionMemo->toPlainText() == "Just the games"; },
     [&] { Form->CfgButton->click(); });
  ASSERT_TRUE(RunInstallation());

  EXPECT_EQ(offered, (QStringList{"All of it", "Games only ??Details: Just the games", "Tools only"}));
  EXPECT_EQ(startClicksBeforeChoice, 1);
  EXPECT_FALSE(Visible(Form->CfgSeln));
  EXPECT_FALSE(InstallFailed);
  EXPECT_EQ(ResultText(), "All went well");
  EXPECT_TRUE(LogHas("Selected cfg file with summary: Games only ??Details: Just the games"));
  for (const auto &[folder, made] : {std::pair{"FirstMade", true}, {"GamesMade", true},
                                     {"ToolsMade", false}, {"AllMade", false}}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(QFileInfo(PackageDir() + '/' + folder).isDir(), made);
  }
}

TEST_F(InstallTest, AllowExtraCfgWithoutFurtherScriptsFails) {
  WriteScript("MsgTime: 0.05\r\nAllowExtraCfg\r\n");
  // True means only that the Close button appeared; a failed installation gets there too.
  ASSERT_TRUE(RunInstallation());
  EXPECT_TRUE(InstallFailed);
  EXPECT_EQ(ResultText(), "Something failed");
  EXPECT_TRUE(LogHas("Error: Extra \".cfg\" files expected but not found"));
}

// The wrap-up empties the package folder only when the script asked for
// it, and saves the new log after the clean-up.
class FinalCleanUpRun : public InstallTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FinalCleanUpRun, OnlyWhenSelected) {
  const bool selected = GetParam();
  // The log is saved into the same folder that the clean-up empties.
  WriteScript("MsgTime: 0.05\r\nSaveLog to: " + PackageWinDir().toUtf8() + "\r\n" +
              (selected ? "SelectFinalCleanUp:\r\n" : "") + "ShowMessage: Installed\r\n");
  WritePackageFile("Source/payload.tap", "tap");
  WritePackageFile("readme.txt", "read me");
  WritePackageFile("setup.log", "kept");
  // Stands where the new log will be saved, so the checks below look at the log's text and not
  // just its existence.
  WritePackageFile("QUORVALE_log.txt", "an old run's log");
  WritePackageFile("Sub/inner.txt", "inner");
  ASSERT_TRUE(RunInstallation());

  EXPECT_EQ(ResultText(), "All went well");
  // Presence must be the opposite of the flag: selected (true) needs the file gone (false).
  EXPECT_NE(QFileInfo::exists(PackageDir() + "/Source"), selected);
  EXPECT_NE(QFileInfo::exists(PackageDir() + "/readme.txt"), selected);
  // These stay in both runs, even a log of another name and a file in a subfolder other than
  // Source.
  for (const char *kept : {"Installer.cfg", "Install Success.txt", "setup.log", "Sub/inner.txt"})
    EXPECT_TRUE(QFileInfo::exists(PackageDir() + '/' + kept)) << kept;
  const QString log = testsupport::ReadFile(PackageDir() + "/QUORVALE_log.txt");
  EXPECT_TRUE(log.contains("Installed"));
  EXPECT_EQ(log.contains("Clearing old configuration etc files"), selected);
}

INSTANTIATE_TEST_SUITE_P(WrapUp, FinalCleanUpRun, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Selected" : "NotSelected"; });

} // namespace
