// Names that a listing gives and the wrapper cannot take as they stand: a
// name holding a separator or naming a folder itself ("." and "..") in a
// wildcard set, receiver names that the receiver's 8-bit strings cannot
// hold, and server names that are no UTF-8.
#include "WrapperFixture.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <fstream>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// A listed name holding "\" joined to its folder would have its ".." parts
// resolved and reach a file of another folder. Every direction lists its
// source folder (the receiver's or a local one) the same way.
TEST_P(WrapperLinkTest, AListedNameHoldingABackslashIsAFailedFileOfItsOwnFolder) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  PutOnReceiver(link, "\\ProgramFiles\\a.ini", "a");
  PutOnReceiver(link, "\\DataFiles\\keep.ini", "keep");
  WriteFile(OnDisk(link, "\\ProgramFiles") + "/..\\DataFiles\\keep.ini", "odd");
  QDir().mkpath(OnDisk(link, "\\DataFiles\\Copy"));
  QDir().mkpath(OnDisk(link, "\\DataFiles\\Up"));
  const QString local = Pvr.LocalFolder();
  WriteFile(local + "/src/a.ini", "a");
  WriteFile(local + "/src/sub\\..\\..\\x.ini", "odd");  // a name with a leading "." would be hidden
  QDir().mkpath(local + "/src/sub");
  WriteFile(local + "/x.ini", "outside");
  QDir().mkpath(local + "/in");
  QDir().mkpath(local + "/out");
  struct Case {
    const char *what;
    std::function<bool()> run;
    QString present, absent;  // POSIX paths afterwards
    bool copy;
  };
  const Case cases[] = {
      {"download", [&] { return Wrapper->CopyFiles("#:\\ProgramFiles\\*.ini", LocalDir() + "in\\", false, false); },
       local + "/in/a.ini", local + "/in/keep.ini", true},
      {"receiver to receiver",
       [&] { return Wrapper->CopyFiles("#:\\ProgramFiles\\*.ini", "#:\\DataFiles\\Copy\\", false, false); },
       OnDisk(link, "\\DataFiles\\Copy\\a.ini"), OnDisk(link, "\\DataFiles\\Copy\\keep.ini"), true},
      {"upload", [&] { return Wrapper->CopyFiles(Local("src\\*.ini"), "#:\\DataFiles\\Up\\", false, false); },
       OnDisk(link, "\\DataFiles\\Up\\a.ini"), OnDisk(link, "\\DataFiles\\Up\\x.ini"), true},
      {"local to local", [&] { return Wrapper->CopyFiles(Local("src\\*.ini"), LocalDir() + "out\\", false, false); },
       local + "/out/a.ini", local + "/out/x.ini", true},
      {"delete", [&] { return Wrapper->DeleteFiles("#:\\ProgramFiles\\*.ini", false); },
       OnDisk(link, "\\DataFiles\\keep.ini"), OnDisk(link, "\\ProgramFiles\\a.ini"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Shown.clear();
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(QFileInfo::exists(c.present));
    EXPECT_FALSE(QFileInfo::exists(c.absent));
    EXPECT_EQ(Count("2: Error: 'CopyOneFile' failure"), c.copy ? 1 : 0);
    const QRegularExpression why("^4: Listed name \".*\\\\.*\" refused: it holds a path separator$");
    EXPECT_EQ(Shown.filter(why).size(), 1) << Shown.join('\n').toStdString();
  }
  EXPECT_EQ(ReadFile(OnDisk(link, "\\DataFiles\\keep.ini")), "keep");
}

// The receiver may list a file under a name that names no file of its
// folder: "." (the folder itself) or one holding "/".
TEST_F(WrapperTest, AUsbListedNameThatIsNoFileOfItsFolderIsAFailedFile) {
  ASSERT_TRUE(OpenUsb());
  QDir().mkpath(Pvr.LocalFolder() + "/in");
  struct Odd {
    const char *name, *why;
  };
  for (const Odd odd : {Odd{".", "it names a folder, not a file in it"}, Odd{"../x.ini", "it holds a path separator"}}) {
    SCOPED_TRACE(odd.name);
    Pvr.Change([&](pvrsim::State &s) { s.OddName = odd.name; });
    Pvr.PutFile("\\ProgramFiles\\a.ini", "a");
    Pvr.ClearLog();
    Shown.clear();
    EXPECT_FALSE(Wrapper->CopyFiles("#:\\ProgramFiles\\*.*", LocalDir() + "in\\", false, false));
    EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/in/a.ini"), "a");
    EXPECT_EQ(Count("2: Error: 'CopyOneFile' failure"), 1);
    EXPECT_EQ(Pvr.CountLog("UsbTaskFileReceive"), 1) << "only the plain name is fetched";
    EXPECT_FALSE(Wrapper->DeleteFiles("#:\\ProgramFiles\\*.*", false));
    EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\a.ini")));
    EXPECT_EQ(Pvr.CountLog("UsbCommandSend 1005"), 1) << "only the plain name is deleted";
    EXPECT_EQ(Count(QString("4: Listed name \"") + odd.name + "\" refused: " + odd.why), 2);
  }
}

// Two names beyond Latin-1 would reach the receiver as the same "??.tap":
// the second copy would overwrite the first in spite of no-overwrite.
TEST_F(WrapperTest, AUsbCopyToANameTheReceiverCannotHoldFails) {
  ASSERT_TRUE(OpenUsb());
  for (const QString &name : {QString::fromUtf8("\u65E5\u672C.tap"), QString::fromUtf8("\u4E2D\u56FD.tap")}) {
    SCOPED_TRACE(name.toStdString());
    WriteFile(Pvr.LocalFolder() + "/" + name, name.toUtf8());
    Shown.clear();
    EXPECT_FALSE(Wrapper->CopyFiles(Local(name), "#:\\ProgramFiles\\", true, false));
    EXPECT_EQ(Shown.last(), "2: Error: Failed to copy '" + name + "' to '#:\\ProgramFiles\\" + name + "'");
  }
  EXPECT_TRUE(QDir(Pvr.OnDisk("\\ProgramFiles")).isEmpty());
  EXPECT_EQ(Pvr.CountLog("UsbTaskFileSend"), 0);
}

// A server disk written by a Latin-1 system: its names are no UTF-8, and
// every file it lists can still be found, fetched and deleted.
TEST_F(WrapperTest, FtpNamesThatAreNoUtf8AreFoundFetchedAndDeleted) {
  ASSERT_TRUE(OpenFtp());
  const std::string onDisk = (Server().Root() + "/ProgramFiles/").toStdString() + "caf\xE9.tap";
  std::ofstream(onDisk) << "latin";
  const QString name = QString::fromLatin1("caf\xE9.tap");
  QDir().mkpath(Pvr.LocalFolder() + "/in");
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\ProgramFiles\\*.tap", LocalDir() + "in\\", false, false));
  EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/in/" + name), "latin");
  EXPECT_TRUE(Wrapper->RuzorFileExists("#:\\ProgramFiles\\" + name));
  EXPECT_TRUE(Wrapper->DeleteFiles("#:\\ProgramFiles\\*.tap", false));
  EXPECT_FALSE(std::filesystem::exists(onDisk));
}

} // namespace
