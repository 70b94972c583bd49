// The wrapper's copy engine over USB and FTP and in demonstration mode:
// every direction, wildcard sets, the no-overwrite rule, the progress
// texts, failed and vanished transfers, and the time stamps downloads keep.
#include "WrapperFixture.h"

#include "DosDateTime.h"
#include "FileSys.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

QString TempFile() { return plat::GetTempPath() + "RuzorWrapper.tmp"; }

// The listings of a whole folder among the commands a server received:
// every MLSD, and every LIST or NLST but one of a single file (the files of
// these tests all end in ".dat", their folders never do).
int FolderListings(const QStringList &commands) {
  int listings = 0;
  for (const QString &command : commands) {
    const QString verb = command.section(' ', 0, 0).toUpper();
    if (verb == "MLSD" || ((verb == "LIST" || verb == "NLST") && !command.endsWith(".dat")))
      ++listings;
  }
  return listings;
}

TEST_P(WrapperLinkTest, CopiesOneFileInEachDirection) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  WriteFile(Pvr.LocalFolder() + "/a.dat", "local a");
  PutOnReceiver(link, "\\ProgramFiles\\r.dat", "receiver r");
  struct Case {
    const char *what;
    QString source, destination;
    QStringList steps;  // the messages after "Copying File(s) ..."
    QString written;    // POSIX path, and what it then holds
    QByteArray content;
  };
  const QString tmp = TempFile(), d = Local("d.dat");
  const Case cases[] = {
      {"upload into a folder", Local("a.dat"), "#:\\ProgramFiles\\",
       {"4: Copying 'a.dat' to '#:\\ProgramFiles\\a.dat'", "4: Successfully copied 'a.dat' to '#:\\ProgramFiles\\a.dat'"},
       OnDisk(link, "\\ProgramFiles\\a.dat"), "local a"},
      {"download under a new name", "#:/ProgramFiles/r.dat", d,
       {"4: Found file #:\\ProgramFiles\\r.dat", "4: Copying 'r.dat' to '" + d + "'",
        "4: Successfully copied 'r.dat' to '" + d + "'"},
       Pvr.LocalFolder() + "/d.dat", "receiver r"},
      {"receiver to receiver through the staging file", "#:\\ProgramFiles\\r.dat", "#:\\DataFiles\\",
       {"4: Found file #:\\ProgramFiles\\r.dat", "4: Copying 'r.dat' to '" + tmp + "'",
        "4: Successfully copied 'r.dat' to '" + tmp + "'",
        "4: Copying 'RuzorWrapper.tmp' to '#:\\DataFiles\\r.dat'",
        "4: Successfully copied 'RuzorWrapper.tmp' to '#:\\DataFiles\\r.dat'"},
       OnDisk(link, "\\DataFiles\\r.dat"), "receiver r"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Shown.clear();
    Helps.clear();
    ASSERT_TRUE(Wrapper->CopyFiles(c.source, c.destination, false, false));
    EXPECT_EQ(Shown, QStringList("4: Copying File(s) " + Wrapper->MapRuzorPath(c.source) + " to " + c.destination) + c.steps);
    EXPECT_EQ(ReadFile(c.written), c.content);
    EXPECT_EQ(Helps.value(0), "Copy 0% complete");
    EXPECT_EQ(Helps.filter(QRegularExpression("^Copy \\d+% complete$")).size(), Helps.size());
  }
  EXPECT_FALSE(QFileInfo::exists(plat::ToPosix(tmp))) << "no staging file remains";
}

// The shared temporary folder is anyone's: a receiver-to-receiver copy
// stages in a folder of the user's own, so what others put in the shared
// one (here a link to a file of the user's) neither stops it nor is written
// through. A staging folder that is not the user's own stops such copies.
TEST_P(WrapperLinkTest, StagesInAFolderOfTheUsersOwn) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  PutOnReceiver(link, "\\ProgramFiles\\r.dat", "receiver r");
  WriteFile(Pvr.LocalFolder() + "/mine.txt", "mine");
  const QString planted = QDir::tempPath() + "/RuzorWrapper.tmp";
  ASSERT_TRUE(QFile::link(Pvr.LocalFolder() + "/mine.txt", planted));
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\ProgramFiles\\r.dat", "#:\\DataFiles\\", false, false));
  EXPECT_EQ(ReadFile(OnDisk(link, "\\DataFiles\\r.dat")), "receiver r");
  EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/mine.txt"), "mine");
  QFile::remove(planted);

  const QString own = plat::ToPosix(plat::GetTempPath());
  ASSERT_FALSE(own.isEmpty());
  ASSERT_TRUE(QFile::setPermissions(own, QFile::permissions(own) | QFile::ReadOther | QFile::ExeOther));
  Shown.clear();
  EXPECT_FALSE(Wrapper->CopyFiles("#:\\ProgramFiles\\r.dat", "#:\\DataFiles\\again.dat", false, false));
  EXPECT_EQ(Shown.value(Shown.size() - 1),
            "2: Error: Failed to copy #:\\ProgramFiles\\r.dat to #:\\DataFiles\\again.dat");
  EXPECT_FALSE(QFileInfo::exists(OnDisk(link, "\\DataFiles\\again.dat")));
  EXPECT_FALSE(QFileInfo::exists(own + "/RuzorWrapper.tmp"));
  QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_P(WrapperLinkTest, NoOverwriteLeavesAnExistingReceiverFile) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  WriteFile(Pvr.LocalFolder() + "/a.dat", "new");
  PutOnReceiver(link, "\\ProgramFiles\\a.dat", "old");
  for (bool existingIsNotError : {true, false}) {
    SCOPED_TRACE(existingIsNotError);
    Wrapper->FExistingIsNotError = existingIsNotError;
    Shown.clear();
    EXPECT_EQ(Wrapper->CopyFiles(Local("a.dat"), "#:\\ProgramFiles\\", true, false), existingIsNotError);
    EXPECT_EQ(Shown.last(), existingIsNotError ? "4: #:\\ProgramFiles\\a.dat already exists and not overwritten"
                                               : "2: Error: #:\\ProgramFiles\\a.dat already exists and not overwritten");
    EXPECT_EQ(ReadFile(OnDisk(link, "\\ProgramFiles\\a.dat")), "old");
  }
}

TEST_P(WrapperLinkTest, AMissingSourceIsNamed) {
  ASSERT_TRUE(Open(GetParam()));
  for (const QString &source : {QString("#:\\ProgramFiles\\none.dat"), Local("none.dat")}) {
    SCOPED_TRACE(source.toStdString());
    Shown.clear();
    EXPECT_FALSE(Wrapper->CopyFiles(source, source.startsWith('#') ? LocalDir() : "#:\\ProgramFiles\\", false, false));
    EXPECT_EQ(Shown.last(), "2: Error: Unable to locate \"none.dat\" in selected directory");
  }
}

// The set succeeds only when every file copied; a failure is reported for
// the file and the others are still copied. A link whose target is gone is
// a file of the set that cannot be read, not one that is not there.
TEST_P(WrapperLinkTest, WildcardSetsCopyEveryMatch) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  for (const char *name : {"a.dat", "b.dat", "c.dat", "d.txt"})
    WriteFile(Pvr.LocalFolder() + "/" + name, name);
  struct Case {
    const char *what;
    const char *vanishes;  // this source goes just before its copy
    bool result;
    const char *dangles = nullptr;  // this source is a link whose target is gone
  };
  const Case cases[] = {{"all copy", nullptr, true},
                        {"a link whose target is gone fails", nullptr, false, "b.dat"},
                        {"the first fails", "a.dat", false},
                        {"the last fails", "c.dat", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *name : {"a.dat", "b.dat", "c.dat"}) {
      QFile::remove(Pvr.LocalFolder() + "/" + name);
      WriteFile(Pvr.LocalFolder() + "/" + name, name);
    }
    Shown.clear();
    if (c.vanishes)
      When("4: Copying file from " + Local(c.vanishes) + " to #:\\DataFiles\\",
           [&] { QFile::remove(Pvr.LocalFolder() + "/" + c.vanishes); });
    if (c.dangles) {
      QFile::remove(Pvr.LocalFolder() + "/" + c.dangles);
      ASSERT_TRUE(QFile::link(Pvr.LocalFolder() + "/gone", Pvr.LocalFolder() + "/" + c.dangles));
    }
    const char *failing = c.vanishes ? c.vanishes : c.dangles;
    EXPECT_EQ(Wrapper->CopyFiles(Local("*.dat"), "#:/DataFiles/", false, false), c.result);
    EXPECT_EQ(Count("2: Error: 'CopyOneFile' failure"), failing ? 1 : 0);
    EXPECT_EQ(Shown.filter("5: Successfully copied").size(), failing ? 2 : 3);
    for (const char *name : {"a.dat", "b.dat", "c.dat"})
      EXPECT_EQ(QFileInfo::exists(OnDisk(link, QString("\\DataFiles\\") + name)), !failing || QString(name) != failing);
    EXPECT_FALSE(QFileInfo::exists(OnDisk(link, "\\DataFiles\\d.txt")));
    for (const char *name : {"a.dat", "b.dat", "c.dat"})
      QFile::remove(OnDisk(link, QString("\\DataFiles\\") + name));
  }
  // The destination is a prefix: without its "\" the names run on.
  ASSERT_TRUE(Wrapper->CopyFiles(Local("b.*"), "#:\\ProgramFiles", false, false));
  EXPECT_EQ(ReadFile(OnDisk(link, "\\ProgramFilesb.dat")), "b.dat");
}

TEST_P(WrapperLinkTest, WildcardDownloadsAndUnmatchedSets) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  PutOnReceiver(link, "\\ProgramFiles\\x.tap", "x");
  PutOnReceiver(link, "\\ProgramFiles\\y.tap", "y");
  PutOnReceiver(link, "\\ProgramFiles\\Sub\\z.tap", "z");  // folders are not listed
  ASSERT_TRUE(Wrapper->CopyFiles("#:\\ProgramFiles\\*.tap", LocalDir(), false, false));
  EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/x.tap"), "x");
  EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/y.tap"), "y");
  EXPECT_EQ(Shown.filter("4: Copying file from #:\\ProgramFiles\\").size(), 2);

  ExpectNoMatchRule("#:\\ProgramFiles\\*.none", [&](bool suppressed) {
    return Wrapper->CopyFiles("#:\\ProgramFiles\\*.none", LocalDir(), false, suppressed);
  });
}

TEST_P(WrapperLinkTest, TestModeCopiesIntoItsOwnProgramFolder) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link, true));
  WriteFile(Pvr.LocalFolder() + "/x.dat", "x");
  ASSERT_TRUE(Wrapper->CopyFiles(Local("x.dat"), "#:\\ProgramFiles\\x.dat", false, false));
  EXPECT_EQ(ReadFile(OnDisk(link, "\\TProgramFiles\\x.dat")), "x");
  EXPECT_FALSE(QFileInfo::exists(OnDisk(link, "\\ProgramFiles\\x.dat")));
  EXPECT_TRUE(Saw("4: Successfully copied 'x.dat' to '#:\\TProgramFiles\\x.dat'"));
  EXPECT_TRUE(Shown.filter("ProgramFiles\\x.dat").filter(":\\ProgramFiles").isEmpty());
}

// Over FTP a download takes the listing's time; over USB the transfer's.
TEST_P(WrapperLinkTest, ADownloadKeepsTheListingsTimeOnlyOverFtp) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  PutOnReceiver(link, "\\ProgramFiles\\old.dat", "old");
  const QDateTime stamp(QDate(2020, 1, 2), QTime(3, 4, 6));
  QFile served(OnDisk(link, "\\ProgramFiles\\old.dat"));
  ASSERT_TRUE(served.open(QIODevice::ReadWrite));
  ASSERT_TRUE(served.setFileTime(stamp, QFileDevice::FileModificationTime));
  served.close();
  ASSERT_TRUE(Wrapper->CopyFiles("#:\\ProgramFiles\\old.dat", LocalDir(), false, false));
  EXPECT_EQ(plat::FileAge(Local("old.dat")) == plat::DateTimeToFileDate(stamp), link == Link::Ftp);
}

// A server may list a name that holds "/": downloaded as it stands, its
// ".." would lead out of the destination folder.
TEST_F(WrapperTest, AWildcardDownloadKeepsToItsDestinationFolder) {
  ASSERT_TRUE(OpenFtp());
  Server().AddFile("/x.tap", "outside");
  Server().AddFile("/ProgramFiles/y.tap", "y");
  Server().SetAnswer("extra_name", "../x.tap");
  QDir().mkpath(Pvr.LocalFolder() + "/in");
  EXPECT_FALSE(Wrapper->CopyFiles("#:\\ProgramFiles\\*.tap", LocalDir() + "in\\", false, false));
  EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/in/y.tap"), "y");
  EXPECT_FALSE(QFileInfo::exists(Pvr.LocalFolder() + "/x.tap"));
  EXPECT_TRUE(Saw("4: Copying file from #:\\ProgramFiles\\../x.tap to " + LocalDir() + "in\\"));
  EXPECT_EQ(Shown.filter("2: Error: 'CopyOneFile' failure").size(), 1);
  // Nor does a wildcard delete reach past its folder through such a name.
  EXPECT_FALSE(Wrapper->DeleteFiles("#:\\ProgramFiles\\*.tap", false));
  EXPECT_TRUE(QFileInfo::exists(Server().Root() + "/x.tap"));
  EXPECT_FALSE(QFileInfo::exists(Server().Root() + "/ProgramFiles/y.tap"));
}

// A wildcard download lists its folder once and a no-overwrite upload not
// at all: each file then costs the same few commands however many files the
// folder holds, on a server that looks up one name (MLST) and on one that
// only lists. The answers stay those of a listing: the files' times, the
// existing file that is left alone.
TEST_F(WrapperTest, WildcardCopiesListNoFolderForEachFile) {
  const QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-1);
  const QDateTime minute(stamp.date(), QTime(stamp.time().hour(), stamp.time().minute()), Qt::UTC);
  Wrapper->FExistingIsNotError = true;
  for (bool mlst : {true, false}) {
    SCOPED_TRACE(mlst ? "MLST" : "listings only");
    FServer = std::make_unique<testsupport::FtpTestServer>(testsupport::FtpTestServer::Options{mlst});
    Server().AddFolder("/ProgramFiles");
    Server().AddFolder("/DataFiles");
    ASSERT_TRUE(OpenFtp());
    QList<qsizetype> perSet;  // without the switches of the transfer type, which depend on the order
    for (int files : {2, 4, 6}) {
      SCOPED_TRACE(files);
      const QString set = QString("set%1").arg(files);
      for (int i = 0; i < files; ++i) {
        const QString name = QString("/ProgramFiles/%1/f%2.dat").arg(set).arg(i);
        Server().AddFile(name, "new");
        QFile served(Server().Root() + name);
        ASSERT_TRUE(served.open(QIODevice::ReadWrite) && served.setFileTime(minute, QFileDevice::FileModificationTime));
      }
      QDir().mkpath(Pvr.LocalFolder() + "/" + set);
      Server().ClearCommands();
      ASSERT_TRUE(Wrapper->CopyFiles("#:\\ProgramFiles\\" + set + "\\*.dat", LocalDir() + set + "\\", false, false));
      const QStringList down = Server().Commands();
      EXPECT_EQ(FolderListings(down), 1) << down.join('\n').toStdString();
      perSet << down.size() - down.filter(QRegularExpression("^TYPE ")).size();
      for (int i = 0; i < files; ++i)
        EXPECT_EQ(plat::FileAge(Local(QString("%1/f%2.dat").arg(set).arg(i))), plat::DateTimeToFileDate(minute.toLocalTime()));

      Server().AddFile("/DataFiles/" + set + "/f0.dat", "old");
      Server().ClearCommands();
      ASSERT_TRUE(Wrapper->CopyFiles(Local(set + "/*.dat"), "#:\\DataFiles\\" + set + "\\", true, false));
      const QStringList up = Server().Commands();
      EXPECT_EQ(FolderListings(up), 0) << up.join('\n').toStdString();
      perSet.back() += up.size() - up.filter(QRegularExpression("^TYPE ")).size();
      EXPECT_EQ(ReadFile(Server().Root() + "/DataFiles/" + set + "/f0.dat"), "old");
      for (int i = 1; i < files; ++i)
        EXPECT_EQ(ReadFile(Server().Root() + "/DataFiles/" + set + QString("/f%1.dat").arg(i)), "new");
    }
    EXPECT_EQ(perSet[2] - perSet[1], perSet[1] - perSet[0]) << "the same commands for each further file";
    Wrapper->CloseRuzorConnection();
  }
}

TEST_F(WrapperTest, FtpProgressComesAfterTheTransfer) {
  ASSERT_TRUE(OpenFtp());
  WriteFile(Pvr.LocalFolder() + "/a.dat", "a");
  QStringList helpsWhenCopied;
  When("4: Successfully copied 'a.dat' to '#:\\ProgramFiles\\a.dat'", [&] { helpsWhenCopied = Helps; });
  Helps.clear();
  ASSERT_TRUE(Wrapper->CopyFiles(Local("a.dat"), "#:\\ProgramFiles\\", false, false));
  EXPECT_EQ(helpsWhenCopied, QStringList({"Copy 0% complete", "Copy 100% complete"}));
}

// With the connection closed the client refuses to upload by raising.
TEST_F(WrapperTest, AnExceptionWhileStartingEndsTheCopy) {
  ASSERT_TRUE(OpenFtp());
  Wrapper->CloseRuzorConnection();
  WriteFile(Pvr.LocalFolder() + "/a.dat", "a");
  Shown.clear();
  Helps.clear();
  EXPECT_FALSE(Wrapper->CopyFiles(Local("a.dat"), "#:\\ProgramFiles\\", false, false));
  EXPECT_EQ(Shown.mid(Shown.size() - 2), QStringList({"2: Error: File copy exception failure",
                                                       "2: Error: Failed to copy 'a.dat' to '#:\\ProgramFiles\\a.dat'"}));
  EXPECT_TRUE(Helps.isEmpty()) << "the wait is not entered";
}

TEST_F(WrapperTest, UsbTransfersThatFailOrNeverEnd) {
  WriteFile(Pvr.LocalFolder() + "/a.dat", QByteArray(64 * 1024, 'a'));
  enum Then { Nothing, Unplug, Close, Unidentified };
  struct Case {
    const char *what, *fault;
    Then then;  // once the transfer runs
    const char *error;
  };
  const char *failedDuring = "2: Error: Failure during copy of 'a.dat' to '#:\\ProgramFiles\\a.dat'";
  const Case cases[] = {
      {"refused at the start", "start", Nothing, "2: Error: Failed to copy 'a.dat' to '#:\\ProgramFiles\\a.dat'"},
      {"failed half way", "transfer", Nothing, failedDuring},
      // The receiver drops a transfer when it is removed and ignores its
      // late end: the removal itself ends the copy.
      {"stalled, then unplugged", "stall", Unplug, failedDuring},
      // A close request during the copy releases the receiver.
      {"stalled, then closed", "stall", Close, failedDuring},
      // Announced again, the receiver cannot be identified and counts as
      // no longer connected: its transfer is dropped without an event.
      {"stalled, then announced again unidentified", "stall", Unidentified, failedDuring},
  };
  // A wait that would not end by itself is ended by the rescue: once its
  // time is up, the next percentage the wait shows raises, which no rule
  // of the wait itself can stop or bring about.
  struct WaitEnded {};
  bool rescued = false;
  const plat::TNotifyEvent showHelp = Wrapper->ShowHelpMsg;
  Wrapper->ShowHelpMsg = [&, showHelp](QObject *sender) {
    showHelp(sender);
    if (rescued && Wrapper->HelpMsg().startsWith("Copy "))
      throw WaitEnded{};
  };
  int tasks = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OpenUsb());
    Pvr.AddFault(c.fault, 0, 1);
    if (c.then == Unplug)
      When("Copy 0% complete", [&] { Pvr.Detach(); });
    if (c.then == Close)
      When("Copy 0% complete", [&] { Wrapper->CloseRuzorConnection(); });
    if (c.then == Unidentified)
      When("Copy 0% complete", [&] {
        Pvr.AddFault("GetDeviceVidPid");
        Pvr.Attach({"winusb", "winusb"});
      });
    rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] { rescued = true; });
    rescue.start(5000);
    Shown.clear();
    bool copied = false;
    try {
      copied = Wrapper->CopyFiles(Local("a.dat"), "#:\\ProgramFiles\\", false, false);
    } catch (const WaitEnded &) {
      ADD_FAILURE() << "the copy waited until the test ended it";
    }
    rescue.stop();
    EXPECT_FALSE(copied);
    EXPECT_EQ(Shown.last(), c.error);
    EXPECT_EQ(Saw("4: Lost connection to Topfield device."), c.then == Unplug);
    EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\a.dat")));
    Wrapper->CloseRuzorConnection();
    // A task nobody waits for any more ends once its receiver goes; the
    // driver is busy until then.
    Pvr.Detach();
    Pvr.Change([](pvrsim::State &s) { s.Faults.clear(); });
    if (std::string(c.fault) != "start")
      ++tasks;
    ASSERT_TRUE(WaitFor([&] { return Pvr.CountLog("transfer ") == tasks; }));
  }
}

TEST_F(WrapperTest, DemonstrationSimulatesCopiesFromLocalFiles) {
  WriteFile(Pvr.LocalFolder() + "/a.dat", "a");
  WriteFile(Pvr.LocalFolder() + "/b.dat", "b");
  ASSERT_TRUE(Wrapper->CopyFiles(Local("*.dat"), "#:\\ProgramFiles\\", true, false));
  QStringList tenSteps = {"Copy 0% complete"};
  for (int p = 10; p <= 100; p += 10)
    tenSteps << QString("Copy %1% complete").arg(p);
  EXPECT_EQ(Helps, tenSteps + tenSteps);
  EXPECT_TRUE(Saw("5: Successfully copied 'b.dat' to '#:\\ProgramFiles\\b.dat'"));
  EXPECT_TRUE(Shown.filter("#:\\ProgramFiles\\a.dat not found").isEmpty()) << "the destination is not tested";
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\a.dat")));

  // Any source with ":" passes the source test.
  Shown.clear();
  EXPECT_TRUE(Wrapper->CopyFiles("#:\\ProgramFiles\\x.dat", LocalDir(), false, false));
  EXPECT_EQ(Shown.last(), "4: Successfully copied 'x.dat' to '" + Local("x.dat") + "'");
  EXPECT_FALSE(QFileInfo::exists(Pvr.LocalFolder() + "/x.dat"));
}

TEST_F(WrapperTest, DemonstrationFindsNoReceiverWildcardMatches) {
  Pvr.PutFile("\\ProgramFiles\\a.dat", "a");
  ExpectNoMatchRule("#:\\ProgramFiles\\*.dat", [&](bool suppressed) {
    return Wrapper->CopyFiles("#:\\ProgramFiles\\*.dat", LocalDir(), false, suppressed);
  });
}

TEST_F(WrapperTest, LocalCopiesFailOnAnExistingFileUnderNoOverwrite) {
  WriteFile(Pvr.LocalFolder() + "/a.dat", "a");
  WriteFile(Pvr.LocalFolder() + "/kept.dat", "kept");
  Wrapper->FExistingIsNotError = true;  // plays no part between local folders
  struct Case {
    const char *destination;
    bool noOverwrite, result;
    const char *content;
  };
  const Case cases[] = {{"kept.dat", true, false, "kept"}, {"kept.dat", false, true, "a"}, {"new.dat", true, true, "a"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.destination);
    Shown.clear();
    EXPECT_EQ(Wrapper->CopyFiles(Local("a.dat"), Local(c.destination), c.noOverwrite, false), c.result);
    EXPECT_EQ(Shown.last(), (c.result ? "4: Successfully copied " : "2: Error: Failed to copy ") + Local("a.dat") +
                                " to " + Local(c.destination));
    EXPECT_EQ(ReadFile(Pvr.LocalFolder() + "/" + c.destination), c.content);
    WriteFile(Pvr.LocalFolder() + "/kept.dat", "kept");
  }
}

} // namespace
