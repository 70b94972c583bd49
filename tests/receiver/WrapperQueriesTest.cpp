// The wrapper's folder and file queries over USB and FTP and in
// demonstration mode, with the test-mode path mapping.
#include "WrapperFixture.h"

#include "TestSupport.h"

#include <QFileInfo>

namespace {

// The mapping is tried twice on the same paths: first without a connection, where only the
// separators change, and then after an open in test mode, where the receiver's program folder is
// also redirected.
TEST_F(WrapperTest, MapsSeparatorsAndInTestModeTheProgramFolder) {
  struct Case {
    const char *path, *plain, *testMode;
  };
  // Test mode inserts a "T" where the path begins with "#:\ProgramFiles", compared by case and
  // after the separators are converted, so "#:/ProgramFiles/x.dat" is caught too. The match does
  // not stop at a folder's end: "#:\ProgramFilesOld" becomes "#:\TProgramFilesOld". Another case,
  // a deeper folder of that name or a local path is left alone.
  const Case cases[] = {
      {"#:\\ProgramFiles\\x.dat", "#:\\ProgramFiles\\x.dat", "#:\\TProgramFiles\\x.dat"},
      {"#:/ProgramFiles/x.dat", "#:\\ProgramFiles\\x.dat", "#:\\TProgramFiles\\x.dat"},
      {"#:\\ProgramFilesOld", "#:\\ProgramFilesOld", "#:\\TProgramFilesOld"},
      {"#:\\programfiles\\x.dat", "#:\\programfiles\\x.dat", "#:\\programfiles\\x.dat"},
      {"#:\\DataFiles\\ProgramFiles", "#:\\DataFiles\\ProgramFiles", "#:\\DataFiles\\ProgramFiles"},
      {"C:/pkg/ProgramFiles", "C:\\pkg\\ProgramFiles", "C:\\pkg\\ProgramFiles"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Wrapper->MapRuzorPath(c.path), c.plain) << c.path;
  ASSERT_TRUE(OpenUsb(true));
  for (const Case &c : cases)
    EXPECT_EQ(Wrapper->MapRuzorPath(c.path), c.testMode) << c.path;
}

TEST_P(WrapperLinkTest, QueriesAndChangesFoldersAndFiles) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  PutOnReceiver(link, "\\ProgramFiles\\a.dat", "abc");
  // b.dat makes the folder Full non-empty, which is what the refused removal below depends on.
  PutOnReceiver(link, "\\DataFiles\\Full\\b.dat", "b");
  testsupport::WriteFile(Pvr.LocalFolder() + "/l.dat", "l");
  struct Case {
    const char *what;
    std::function<bool()> run;
    bool result;
    // A null pointer leaves the message unchecked, and only the result counts.
    const char *message;  // the last one shown
  };
  TRuzorWrapper &w = *Wrapper;
  // The order matters, since the cases share one receiver: "#:\DataFiles\New" is created, then
  // refused because it exists, and later removed while still empty. Folder and file queries each
  // reject the other kind, and AnyFileExists picks the receiver or the local disk by the path.
  const Case cases[] = {
      {"folder with its separator", [&] { return w.RuzorDirectoryExists("#:\\ProgramFiles\\"); }, true,
       "4: Checking existence of directory #:\\ProgramFiles\\"},
      {"missing folder", [&] { return w.RuzorDirectoryExists("#:/Missing"); }, false,
       "4: Checking existence of directory #:\\Missing"},
      {"a file is no folder", [&] { return w.RuzorDirectoryExists("#:\\ProgramFiles\\a.dat"); }, false, nullptr},
      {"new folder", [&] { return w.RuzorCreateDir("#:\\DataFiles\\New"); }, true,
       "4: Creating directory #:\\DataFiles\\New"},
      {"existing folder", [&] { return w.RuzorCreateDir("#:\\DataFiles\\New"); }, false, nullptr},
      {"no parent", [&] { return w.RuzorCreateDir("#:\\Missing\\New"); }, false, nullptr},
      {"empty folder", [&] { return w.RuzorRemoveDir("#:\\DataFiles\\New"); }, true,
       "4: Deleting directory #:\\DataFiles\\New"},
      {"folder not empty", [&] { return w.RuzorRemoveDir("#:\\DataFiles\\Full"); }, false, nullptr},
      {"file", [&] { return w.RuzorFileExists("#:/ProgramFiles/a.dat"); }, true,
       "4: Found file #:\\ProgramFiles\\a.dat"},
      {"missing file", [&] { return w.RuzorFileExists("#:\\ProgramFiles\\b.dat"); }, false,
       "4: #:\\ProgramFiles\\b.dat not found"},
      {"a folder is no file", [&] { return w.RuzorFileExists("#:\\DataFiles\\Full"); }, false, nullptr},
      {"receiver file on either side", [&] { return w.AnyFileExists("#:\\ProgramFiles\\a.dat"); }, true,
       "4: Found file #:\\ProgramFiles\\a.dat"},
      {"local file on either side", [&] { return w.AnyFileExists(Local("l.dat")); }, true, nullptr},
      {"a local folder is no file", [&] { return w.AnyFileExists(Local("")); }, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Shown.clear();
    EXPECT_EQ(c.run(), c.result);
    if (c.message) {
      EXPECT_EQ(Shown.value(Shown.size() - 1), c.message);
    }
  }
  // The disk is checked as well as the answers: the removed folder is really gone, and the refused
  // removal has not emptied Full on the way.
  EXPECT_FALSE(QFileInfo::exists(OnDisk(link, "\\DataFiles\\New")));
  EXPECT_TRUE(QFileInfo::exists(OnDisk(link, "\\DataFiles\\Full\\b.dat")));
}

// However the separators that end a folder's path are written, both links
// take the same folder: the tests, the creation and the removal.
TEST_P(WrapperLinkTest, AFolderIsTheSameHoweverItsPathEnds) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  const char *spellings[] = {
      "#:\\DataFiles\\Sub",    "#:/DataFiles/Sub/",   "#:\\DataFiles\\Sub\\",
      "#:/DataFiles/Sub//\\", "#:\\DataFiles\\Sub\\/", "#:/DataFiles/Sub/\\",  // as "DirConditional:" adds one
  };
  // Every spelling goes through the whole cycle of create, find, refuse a second creation, remove,
  // and refuse a second removal. It ends with the folder gone, so the next spelling starts from
  // the same state.
  for (const char *path : spellings) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(Wrapper->RuzorCreateDir(path));
    // The disk is checked under the plain name, so a folder created with a stray separator in its
    // name does not pass.
    EXPECT_TRUE(QFileInfo(OnDisk(link, "\\DataFiles\\Sub")).isDir());
    EXPECT_TRUE(Wrapper->RuzorDirectoryExists(path));
    EXPECT_FALSE(Wrapper->RuzorCreateDir(path)) << "it exists";
    EXPECT_TRUE(Wrapper->RuzorRemoveDir(path));
    EXPECT_FALSE(QFileInfo::exists(OnDisk(link, "\\DataFiles\\Sub")));
    EXPECT_FALSE(Wrapper->RuzorDirectoryExists(path));
    EXPECT_FALSE(Wrapper->RuzorRemoveDir(path)) << "it is gone";
  }
  // An empty DataFiles shows that no spelling left a folder behind under some other name.
  EXPECT_EQ(testsupport::Entries(OnDisk(link, "\\DataFiles")), QStringList());
}

// The receiver over USB lists its root; the FTP search cannot take it and
// raises, which the query reports.
TEST_P(WrapperLinkTest, TheRootKeepsItsSeparator) {
  // The expected answers are opposite for the two links, so this one flag gives both the result
  // and whether the error message must appear.
  const bool usb = GetParam() == Link::Usb;
  ASSERT_TRUE(Open(GetParam()));
  Shown.clear();
  // A root path cut back like any other folder would become "#:", so its last separator has to
  // stay, as the message below shows. Over FTP the exception does not reach the caller: the query
  // returns false and reports it.
  EXPECT_EQ(Wrapper->RuzorDirectoryExists("#:\\"), usb);
  EXPECT_EQ(Shown.first(), "4: Checking existence of directory #:\\");
  EXPECT_EQ(Saw("2: Error: DirectoryExists exception failure"), !usb);
}

TEST_P(WrapperLinkTest, TestModeWorksInItsOwnProgramFolder) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link, true));
  // The file is put only into the test folder, so finding it by its "ProgramFiles" path proves
  // that the query was redirected.
  PutOnReceiver(link, "\\TProgramFiles\\x.dat", "x");
  Shown.clear();
  EXPECT_TRUE(Wrapper->RuzorFileExists("#:\\ProgramFiles\\x.dat"));
  EXPECT_TRUE(Wrapper->RuzorCreateDir("#:/ProgramFiles/Sub"));
  EXPECT_TRUE(Wrapper->RuzorDirectoryExists("#:\\ProgramFiles\\Sub\\"));
  EXPECT_TRUE(Wrapper->RuzorRemoveDir("#:\\ProgramFiles\\Sub"));
  // The messages name the mapped path, not the one asked for. The whole list is compared, so each
  // of the four calls shows exactly one line.
  EXPECT_EQ(Shown, QStringList({"4: Found file #:\\TProgramFiles\\x.dat", "4: Creating directory #:\\TProgramFiles\\Sub",
                                "4: Checking existence of directory #:\\TProgramFiles\\Sub\\",
                                "4: Deleting directory #:\\TProgramFiles\\Sub"}));
  EXPECT_FALSE(QFileInfo::exists(OnDisk(link, "\\ProgramFiles\\Sub")));
}

// The folder and the file do exist on the simulated receiver, so each false answer comes from the
// mode and not from something missing.
TEST_F(WrapperTest, DemonstrationAnswersFalseToEveryQuery) {
  Pvr.PutFile("\\ProgramFiles\\a.dat", "a");
  Pvr.Attach({"winusb"});  // present, but demonstration mode does not use it
  EXPECT_FALSE(Wrapper->RuzorDirectoryExists("#:\\ProgramFiles"));
  EXPECT_FALSE(Wrapper->RuzorCreateDir("#:\\DataFiles"));
  EXPECT_FALSE(Wrapper->RuzorRemoveDir("#:\\ProgramFiles"));
  EXPECT_FALSE(Wrapper->RuzorFileExists("#:\\ProgramFiles\\a.dat"));
  // Each call still shows its usual message, as it would with a receiver, and the file query
  // reports "not found".
  EXPECT_EQ(Shown, QStringList({"4: Checking existence of directory #:\\ProgramFiles", "4: Creating directory #:\\DataFiles",
                                "4: Deleting directory #:\\ProgramFiles", "4: #:\\ProgramFiles\\a.dat not found"}));
  EXPECT_TRUE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles")));
  // The attached device was never initialised, so demonstration mode did not even try to reach it.
  EXPECT_EQ(Pvr.CountLog("InitDevice"), 0);
}

} // namespace
