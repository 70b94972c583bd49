// The wrapper's file statements against each kind of FTP server: names on
// a disk written by a Latin-1 system, what a one-name look-up takes for a
// file where the server offers no MLST, uploads' temporary files, and the
// server's reasons where it refuses a write.
#include "WrapperFixture.h"

#include "AnyFtpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

using testsupport::AnyFtpServer;
using testsupport::FtpRights;
using testsupport::FtpServerKind;
using testsupport::ReadFile;
using testsupport::WriteFile;

// A wrapper logged on to one of the test servers, with the usual top
// folders on its disk.
class WrapperOnAnyFtpServer : public WrapperTest {
protected:
  WrapperOnAnyFtpServer(FtpServerKind kind, FtpRights rights) : FServer(kind, rights) {}
  void SetUp() override {
    if (FServer.Unavailable())
      GTEST_SKIP() << "vsftpd serves a folder only when the tests run as root";
    ASSERT_TRUE(FServer.Started());
    FServer.AddFolder("/ProgramFiles");
    FServer.AddFolder("/DataFiles");
    ASSERT_TRUE(Wrapper->OpenRuzorConnection(cmFTP, false, QStringLiteral("127.0.0.1"), FServer.User(),
                                             FServer.Password(), FServer.Port(), dll_Automatic, 0))
        << Shown.join('\n').toStdString();
  }
  void TearDown() override { Wrapper->CloseRuzorConnection(); }  // while the server is there

  AnyFtpServer FServer;
};

class WrapperOnFtpServerTest : public WrapperOnAnyFtpServer, public ::testing::WithParamInterface<FtpServerKind> {
protected:
  WrapperOnFtpServerTest() : WrapperOnAnyFtpServer(GetParam(), FtpRights::All) {}

  // The contents of the files in a local scratch folder, sorted.
  QList<QByteArray> LocalContents(const QString &folder) const {
    QList<QByteArray> contents;
    for (const QFileInfo &file : QDir(Pvr.LocalFolder() + "/" + folder).entryInfoList(QDir::Files))
      contents << ReadFile(file.filePath());
    std::sort(contents.begin(), contents.end());
    return contents;
  }
};

const QString kCafe = QString::fromUtf8("caf\xC3\xA9.dat");  // as a script read as ANSI names it

// Each statement reaches the file by the name the script gives, in a folder
// it has not listed yet; a new name is written as UTF-8, and no second file
// appears beside the first.
TEST_P(WrapperOnFtpServerTest, ALatin1NameIsReachedBeforeItsFolderIsListed) {
  WriteFile(Pvr.LocalFolder() + "/" + kCafe, "new");
  QDir().mkpath(Pvr.LocalFolder() + "/in");
  struct Case {
    const char *folder;
    std::function<bool(const QString &receiverFolder)> run;
    bool result;
    QByteArray left;  // the file's content afterwards; empty: deleted
    QString shown;    // a message shown on the way
  };
  const Case cases[] = {
      {"Test", [&](const QString &f) { return Wrapper->RuzorFileExists(f + kCafe); }, true, "latin",
       "4: Found file #:\\DataFiles\\Test\\" + kCafe},
      {"Down", [&](const QString &f) { return Wrapper->CopyFiles(f + kCafe, LocalDir() + "in\\", false, false); },
       true, "latin", "4: Successfully copied '" + kCafe + "' to '" + LocalDir() + "in\\" + kCafe + "'"},
      {"Up", [&](const QString &f) { return Wrapper->CopyFiles(Local(kCafe), f, false, false); }, true, "new",
       "4: Successfully copied '" + kCafe + "' to '#:\\DataFiles\\Up\\" + kCafe + "'"},
      {"Delete", [&](const QString &f) { return Wrapper->DeleteFiles(f + kCafe, false); }, true, "",
       "4: Deleting file(s) #:\\DataFiles\\Delete\\" + kCafe},
      {"Kept", [&](const QString &f) { return Wrapper->CopyFiles(Local(kCafe), f, true, false); }, false, "latin",
       "2: Error: #:\\DataFiles\\Kept\\" + kCafe + " already exists and not overwritten"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    const QByteArray folder = "/DataFiles/" + QByteArray(c.folder);
    FServer.AddFolder(QString::fromLatin1(folder));
    FServer.AddFile(folder + "/caf\xE9.dat", "latin");
    Shown.clear();
    const QString receiverFolder = "#:\\DataFiles\\" + QString::fromLatin1(c.folder) + "\\";
    EXPECT_EQ(c.run(receiverFolder), c.result) << Shown.join('\n').toStdString();
    EXPECT_TRUE(Saw(c.shown)) << Shown.join('\n').toStdString();
    EXPECT_EQ(FServer.NamesIn(folder), c.left.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{"caf\xE9.dat"});
    if (!c.left.isEmpty()) {
      EXPECT_EQ(FServer.ContentOf(folder + "/caf\xE9.dat"), c.left);
    }
  }
  EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/in/" + kCafe), "latin");

  // A name the folder does not hold.
  EXPECT_TRUE(Wrapper->CopyFiles(Local(kCafe), "#:\\DataFiles\\", false, false));
  EXPECT_EQ(FServer.NamesIn("/DataFiles").count("caf\xC3\xA9.dat"), 1);
}

// Every listed entry keeps the bytes of its own folder's listing: one name
// in two folders, one as Latin-1 and one as UTF-8, and both in one folder,
// where a wildcard copy and delete reach each file once.
TEST_P(WrapperOnFtpServerTest, EachListedNameKeepsTheBytesOfItsOwnEntry) {
  for (const char *folder : {"A", "B", "Both"})
    FServer.AddFolder("/DataFiles/" + QString::fromLatin1(folder));
  FServer.AddFile("/DataFiles/A/caf\xE9.dat", "latin A");
  FServer.AddFile("/DataFiles/B/caf\xC3\xA9.dat", "utf8 B");
  FServer.AddFile("/DataFiles/Both/caf\xE9.dat", "latin");
  FServer.AddFile("/DataFiles/Both/caf\xC3\xA9.dat", "utf8");
  for (const char *local : {"a", "b", "a2", "b2", "both"})
    QDir().mkpath(Pvr.LocalFolder() + "/" + local);
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\DataFiles\\A\\*.dat", LocalDir() + "a\\", false, false));
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\DataFiles\\B\\*.dat", LocalDir() + "b\\", false, false));
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\DataFiles\\A\\" + kCafe, LocalDir() + "a2\\", false, false));
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\DataFiles\\B\\" + kCafe, LocalDir() + "b2\\", false, false));
  EXPECT_EQ(LocalContents("a2"), QList<QByteArray>{"latin A"});
  EXPECT_EQ(LocalContents("b2"), QList<QByteArray>{"utf8 B"});

  if (FServer.Ours())
    FServer.Ours()->ClearCommands();
  Shown.clear();
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\DataFiles\\Both\\*.dat", LocalDir() + "both\\", false, false));
  EXPECT_EQ(LocalContents("both"), QList<QByteArray>({"latin", "utf8"}));
  EXPECT_EQ(Count("2: Error: 'CopyOneFile' failure"), 0);
  if (FServer.Ours()) {
    QStringList retrieved = FServer.Ours()->Commands().filter(QRegularExpression("^RETR "));
    EXPECT_EQ(retrieved.size(), 2);
    EXPECT_EQ(retrieved.removeDuplicates(), 0) << retrieved.join('\n').toStdString();
  }
  EXPECT_TRUE(Wrapper->DeleteFiles("#:\\DataFiles\\Both\\*.dat", false));
  EXPECT_EQ(FServer.NamesIn("/DataFiles/Both"), QList<QByteArray>());
  EXPECT_EQ(FServer.NamesIn("/DataFiles/A"), QList<QByteArray>{"caf\xE9.dat"});
}

// A folder holding only a file of its own name, and a link to a folder, are
// no files: not to the file test, not to the wildcard search, and an
// upload under no-overwrite is not taken for one already there. The link
// is a folder, as MLSD has it.
TEST_P(WrapperOnFtpServerTest, AFolderOrALinkToAFolderIsNoFile) {
  FServer.AddFolder("/ProgramFiles/one.dat");
  FServer.AddFile("/ProgramFiles/one.dat/one.dat", "inner");
  FServer.AddFolder("/ProgramFiles/Tools");
  FServer.AddFile("/ProgramFiles/Tools/x.dat", "x");
  FServer.AddLink("/ProgramFiles/tools.dat", "Tools");
  FServer.AddFile("/ProgramFiles/a.dat", "a");
  FServer.AddLink("/ProgramFiles/link.dat", "a.dat");
  QDir().mkpath(Pvr.LocalFolder() + "/in");
  struct Case {
    const char *name;
    bool found;
  };
  const Case cases[] = {{"one.dat", false}, {"tools.dat", false}, {"a.dat", true}, {"link.dat", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = "#:\\ProgramFiles\\" + QString::fromLatin1(c.name);
    EXPECT_EQ(Wrapper->RuzorFileExists(path), c.found);
    EXPECT_TRUE(Saw(c.found ? "4: Found file " + path : "4: " + path + " not found"));
  }
  EXPECT_TRUE(Wrapper->RuzorDirectoryExists("#:\\ProgramFiles\\tools.dat"));
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\ProgramFiles\\*.dat", LocalDir() + "in\\", false, false));
  EXPECT_EQ(testsupport::Entries(Pvr.LocalFolder() + "/in"), QStringList({"a.dat", "link.dat"}));
  EXPECT_EQ(Count("2: Error: 'CopyOneFile' failure"), 0);

  WriteFile(Pvr.LocalFolder() + "/one.dat", "up");
  Shown.clear();
  EXPECT_FALSE(Wrapper->CopyFiles(Local("one.dat"), "#:\\ProgramFiles\\", true, false));
  EXPECT_FALSE(Saw("2: Error: #:\\ProgramFiles\\one.dat already exists and not overwritten"));
  EXPECT_EQ(ReadFile(FServer.Root() + "/ProgramFiles/one.dat/one.dat"), "inner");
}

// A temporary file of an upload (this program's name for one), left by a
// lost session or by another installer, is no file of the receiver's: no
// wildcard set, file test or wildcard delete takes it. Other dot files are
// files like any other.
TEST_P(WrapperOnFtpServerTest, AnUploadsTemporaryFileIsNoFileOfTheReceiver) {
  const QByteArray temporary = ".quorvale-0123456789abcdef.tmp";
  FServer.AddFolder("/DataFiles/Set");
  FServer.AddFile("/DataFiles/Set/a.dat", "a");
  FServer.AddFile("/DataFiles/Set/.hidden", "h");
  FServer.AddFile("/DataFiles/Set/" + temporary, "half an upload");
  QDir().mkpath(Pvr.LocalFolder() + "/in");
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\DataFiles\\Set\\*.*", LocalDir() + "in\\", false, false));
  EXPECT_EQ(testsupport::Entries(Pvr.LocalFolder() + "/in"), QStringList({".hidden", "a.dat"}));
  EXPECT_FALSE(Wrapper->RuzorFileExists("#:\\DataFiles\\Set\\" + QString::fromLatin1(temporary)));
  EXPECT_TRUE(Wrapper->RuzorFileExists("#:\\DataFiles\\Set\\.hidden"));
  EXPECT_TRUE(Wrapper->DeleteFiles("#:\\DataFiles\\Set\\*", false));
  EXPECT_EQ(FServer.NamesIn("/DataFiles/Set"), QList<QByteArray>{temporary});
}

// A listed name that holds a line break is refused with its reason (shown
// with "?" for the break), never taken for the shorter name before the
// break, which may be another file's.
TEST_P(WrapperOnFtpServerTest, AListedNameWithALineBreakIsRefusedWithItsReason) {
  FServer.AddFolder("/DataFiles/Set");
  FServer.AddFile("/DataFiles/Set/c.dat", "plain");
  FServer.AddFile("/DataFiles/Set/c.dat\r", "with a break");
  QDir().mkpath(Pvr.LocalFolder() + "/in");
  EXPECT_FALSE(Wrapper->CopyFiles("#:\\DataFiles\\Set\\*", LocalDir() + "in\\", false, false));
  EXPECT_TRUE(Saw("4: Listed name \"c.dat?\" refused: it holds a line break")) << Shown.join('\n').toStdString();
  EXPECT_EQ(Count("2: Error: 'CopyOneFile' failure"), 1);
  EXPECT_EQ(testsupport::Entries(Pvr.LocalFolder() + "/in"), QStringList{"c.dat"});
  EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/in/c.dat"), "plain");
}

INSTANTIATE_TEST_SUITE_P(Servers, WrapperOnFtpServerTest,
                         ::testing::Values(FtpServerKind::OursMlsd, FtpServerKind::OursList,
                                           FtpServerKind::Vsftpd),
                         [](const ::testing::TestParamInfo<FtpServerKind> &info) {
                           return testsupport::FtpServerKindName(info.param);
                         });

// On servers that refuse some writes, a refused step is told with the
// server's own reply to the command it refused, never with an earlier
// command's.
struct Box {
  const char *name;
  FtpServerKind kind;
  FtpRights rights;
  const char *replaceRefusal;  // the reply that refuses to replace a file, "" where it is replaced
  const char *deleteRefusal;
};

void PrintTo(const Box &box, std::ostream *os) { *os << box.name; }

class WrapperOnRestrictedFtpTest : public WrapperOnAnyFtpServer, public ::testing::WithParamInterface<Box> {
protected:
  WrapperOnRestrictedFtpTest() : WrapperOnAnyFtpServer(GetParam().kind, GetParam().rights) {}
};

TEST_P(WrapperOnRestrictedFtpTest, ARefusedStepIsToldWithTheServersReply) {
  const Box &box = GetParam();
  FServer.AddFile("/DataFiles/keep.dat", "old");
  WriteFile(Pvr.LocalFolder() + "/keep.dat", "new");
  const QString replaceRefusal = QString::fromLatin1(box.replaceRefusal);
  EXPECT_EQ(Wrapper->CopyFiles(Local("keep.dat"), "#:\\DataFiles\\", false, false), replaceRefusal.isEmpty());
  EXPECT_EQ(FServer.ContentOf("/DataFiles/keep.dat"), replaceRefusal.isEmpty() ? "new" : "old");
  const QString failed = "2: Error: Failed to copy 'keep.dat' to '#:\\DataFiles\\keep.dat'";
  if (replaceRefusal.isEmpty()) {
    EXPECT_FALSE(Saw(failed));
  } else {
    ASSERT_GT(IndexOf(failed), 0) << Shown.join('\n').toStdString();
    EXPECT_EQ(Shown[IndexOf(failed) - 1], "4: Server reply: " + replaceRefusal);
  }

  Shown.clear();
  EXPECT_FALSE(Wrapper->DeleteFiles("#:\\DataFiles\\keep.dat", false));
  EXPECT_EQ(Shown.last(), "4: Server reply: " + QString::fromLatin1(box.deleteRefusal));
  EXPECT_EQ(FServer.NamesIn("/DataFiles"), QList<QByteArray>{"keep.dat"});

  // The turbo probe's folder change is refused where there is no turbo
  // tree; a delete that fails before the server is asked tells no reply.
  Wrapper->SetTurboMode(true);
  Shown.clear();
  EXPECT_FALSE(Wrapper->DeleteFiles("#:\\DataFiles\\keep\r.dat", false));
  EXPECT_TRUE(Shown.filter("Server reply").isEmpty()) << Shown.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, WrapperOnRestrictedFtpTest,
    ::testing::Values(Box{"TestServerNewFilesOnly", FtpServerKind::OursMlsd, FtpRights::NoRenameOrDelete, "",
                          "550 Not enough privileges."},
                      Box{"TestServerReadOnly", FtpServerKind::OursList, FtpRights::ReadOnly,
                          "550 Not enough privileges.", "550 Not enough privileges."},
                      Box{"VsftpdNewFilesOnly", FtpServerKind::Vsftpd, FtpRights::NoRenameOrDelete,
                          "553 Could not create file.", "550 Permission denied."}),
    [](const ::testing::TestParamInfo<Box> &info) { return std::string(info.param.name); });

} // namespace
