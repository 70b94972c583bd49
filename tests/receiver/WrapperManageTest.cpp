// Deleting files, rebooting, the free-space test and loading firmware over
// USB (with the firmware tool stand-in) and FTP and in demonstration mode,
// and what the wrapper answers once the firmware load has closed USB.
#include "WrapperFixture.h"

#include "Clock.h"
#include "RuzorWrap_Utils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// The path is given with "/" and reported with "\", so the wrapper converts separators before it
// deletes and before it reports.
TEST_P(WrapperLinkTest, DeletesOneFile) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  PutOnReceiver(link, "\\ProgramFiles\\a.dat", "a");
  EXPECT_TRUE(Wrapper->DeleteFiles("#:/ProgramFiles/a.dat", false));
  EXPECT_FALSE(QFileInfo::exists(OnDisk(link, "\\ProgramFiles\\a.dat")));
  EXPECT_EQ(Shown.last(), "4: Deleting file(s) #:\\ProgramFiles\\a.dat");
  // The suppress flag excuses a wildcard that matches nothing. A file given by its plain name must
  // be there, so this fails even with the flag set.
  EXPECT_FALSE(Wrapper->DeleteFiles("#:\\ProgramFiles\\a.dat", true));  // gone already
}

// The set succeeds only when every file went; the others are still deleted.
TEST_P(WrapperLinkTest, DeletesWildcardSets) {
  // Each round removes one file after the listing has named it, so its deletion fails halfway
  // through a set already fixed. In "the first fails", a.tap goes when its own message is shown,
  // then b.tap and c.tap are still deleted, and the call returns false.
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  struct Case {
    const char *what;
    const char *vanishes;  // this file goes just before its deletion
    bool result;
  };
  const Case cases[] = {{"all go", nullptr, true}, {"the first fails", "a.tap", false}, {"the last fails", "c.tap", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The round before deleted the three .tap files, so they are put back each time. keep.ini does
    // not match the pattern and must survive every round.
    for (const char *name : {"a.tap", "b.tap", "c.tap", "keep.ini"})
      PutOnReceiver(link, QString("\\ProgramFiles\\") + name, name);
    if (c.vanishes)
      When(QString("5: Deleting file #:\\ProgramFiles\\") + c.vanishes,
           [&] { QFile::remove(OnDisk(link, QString("\\ProgramFiles\\") + c.vanishes)); });
    Shown.clear();
    EXPECT_EQ(Wrapper->DeleteFiles("#:\\ProgramFiles\\*.tap", false), c.result);
    // One message for each listed file, the failing one included: three show that the loop did not
    // stop at the failure.
    EXPECT_EQ(Shown.filter("5: Deleting file #:\\ProgramFiles\\").size(), 3);
    for (const char *name : {"a.tap", "b.tap", "c.tap"})
      EXPECT_FALSE(QFileInfo::exists(OnDisk(link, QString("\\ProgramFiles\\") + name))) << name;
    EXPECT_TRUE(QFileInfo::exists(OnDisk(link, "\\ProgramFiles\\keep.ini")));
  }
  // Only keep.ini is left now, so the pattern matches nothing. The helper gets the call with the
  // suppress flag left open, so that it can try the rule for either value.
  ExpectNoMatchRule("#:\\ProgramFiles\\*.tap", [&](bool suppressed) {
    return Wrapper->DeleteFiles("#:\\ProgramFiles\\*.tap", suppressed);
  });
}

// A listing that fails has looked at nothing: that is no empty match, and a
// wildcard copy or delete fails even where the script lets empty ones pass.
// (A lost FTP session fails every later operation by raising: the lost
// session's own tests show that.)
TEST_P(WrapperLinkTest, AFailedListingFailsTheWildcardSet) {
  const Link link = GetParam();
  struct Case {
    const char *what;
    // A case runs only in the test instance for its own link and is skipped in the other.
    Link link;
    QString folder;              // the wildcard's folder
    std::function<void()> fail;  // once connected
  };
  const Case cases[] = {
      {"the receiver unplugged", Link::Usb, "#:\\ProgramFiles\\", [&] { Pvr.Detach(); }},
      {"a folder name the receiver cannot take", Link::Usb, QString("#:\\ProgramFiles\\") + QChar(0x3A9) + "\\",
       [] {}},
      {"the listing refused", Link::Ftp, "#:\\ProgramFiles\\", [&] { Server().SetAnswer("listing", "refuse"); }},
  };
  for (const Case &c : cases) {
    if (c.link != link)
      continue;
    SCOPED_TRACE(c.what);
    // Each case opens its own connection, because the step that makes the listing fail may leave
    // the former one unusable.
    ASSERT_TRUE(Open(link));
    PutOnReceiver(link, "\\ProgramFiles\\a.tap", "a");
    c.fail();
    const QString path = c.folder + "*.tap";
    const QString error = "2: Error: Unable to locate any files satisfying '" + path + "'";
    // The result and the message must be the same for both values: the flag forgives an empty
    // match, and a listing that failed proves no such thing.
    for (bool suppressed : {false, true}) {
      SCOPED_TRACE(suppressed);
      Shown.clear();
      EXPECT_FALSE(Wrapper->DeleteFiles(path, suppressed));
      // Reading with value() gives an empty string when no message was shown, so the check fails
      // plainly where last() would be invalid on an empty list.
      EXPECT_EQ(Shown.value(Shown.size() - 1), error);
      Shown.clear();
      EXPECT_FALSE(Wrapper->CopyFiles(path, LocalDir(), false, suppressed));
      EXPECT_EQ(Shown.value(Shown.size() - 1), error);
    }
    EXPECT_FALSE(QFileInfo::exists(Pvr.LocalFolder() + "/a.tap"));
    Wrapper->CloseRuzorConnection();
    // The server keeps the answer it was set to, so the listing is allowed again before the test
    // goes on.
    if (link == Link::Ftp)
      Server().SetAnswer("listing", "accept");
  }
}

// Neither the recorder nor the servers list a folder that is not there; a
// wildcard in it has no file to match, which the script may let pass, also
// where the folder above it is missing too.
TEST_P(WrapperLinkTest, AWildcardInAMissingFolderIsAnEmptyMatch) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link));
  PutOnReceiver(link, "\\ProgramFiles\\a.tap", "a");
  // The second path lacks two levels, so the folder that would hold "Deeper" cannot be listed
  // either. Both must count as an empty match and not as a failed listing.
  for (const QString path : {"#:\\ProgramFiles\\Missing\\*.tap", "#:\\ProgramFiles\\Missing\\Deeper\\*.tap"}) {
    SCOPED_TRACE(path.toStdString());
    ExpectNoMatchRule(path, [&](bool suppressed) { return Wrapper->DeleteFiles(path, suppressed); });
    ExpectNoMatchRule(path, [&](bool suppressed) { return Wrapper->CopyFiles(path, LocalDir(), false, suppressed); });
  }
  // a.tap lies in the folder above and fits the pattern. It would be deleted or fetched if the
  // missing part of the path were dropped.
  EXPECT_TRUE(QFileInfo::exists(OnDisk(link, "\\ProgramFiles\\a.tap")));
  EXPECT_FALSE(QFileInfo::exists(Pvr.LocalFolder() + "/a.tap"));
}

TEST_P(WrapperLinkTest, TestModeDeletesInItsOwnProgramFolderAndNeitherReboots) {
  const Link link = GetParam();
  ASSERT_TRUE(Open(link, true));
  // Two files of the same name differ only in their folder, so the deletion shows which one the
  // mapped path reached.
  PutOnReceiver(link, "\\ProgramFiles\\x.dat", "real");
  PutOnReceiver(link, "\\TProgramFiles\\x.dat", "test");
  EXPECT_TRUE(Wrapper->DeleteFiles("#:\\ProgramFiles\\x.dat", false));
  EXPECT_FALSE(QFileInfo::exists(OnDisk(link, "\\TProgramFiles\\x.dat")));
  EXPECT_TRUE(QFileInfo::exists(OnDisk(link, "\\ProgramFiles\\x.dat")));

  // Opening and deleting have left entries in both logs. They are cleared so that the checks below
  // see only what the reboot call sends.
  if (link == Link::Ftp)
    Server().ClearCommands();
  Pvr.ClearLog();
  // The tick counter is an unsigned 32-bit number, so the difference holds even when it wraps:
  // from 0xFFFFFF00 to 0x300 gives 0x400, which is 1024 ms.
  const std::uint32_t start = plat::GetTickCount();
  EXPECT_TRUE(Wrapper->RebootRuzor());
  EXPECT_GE(plat::GetTickCount() - start, 1000u) << "the pause stays";
  // This is checked for both links, as an FTP session must not send the USB reboot command either.
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend 0101"), 0);
  if (link == Link::Ftp) {
    EXPECT_FALSE(Server().Commands().contains("SITE REBOOT"));
  }
}

TEST_F(WrapperTest, RebootsOverEitherLink) {
  ASSERT_TRUE(OpenUsb());
  const std::uint32_t start = plat::GetTickCount();
  EXPECT_TRUE(Wrapper->RebootRuzor());
  EXPECT_GE(plat::GetTickCount() - start, 1000u);
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend 0101"), 1);
  Wrapper->CloseRuzorConnection();

  // The server's answer is set before each session is opened, and RebootRuzor must pass it on as
  // its result: true for "accept", false for "refuse".
  for (const char *answer : {"accept", "refuse"}) {
    SCOPED_TRACE(answer);
    Server().SetAnswer("reboot", answer);
    ASSERT_TRUE(OpenFtp());
    Shown.clear();
    EXPECT_EQ(Wrapper->RebootRuzor(), QString(answer) == "accept");
    // A refused reboot is told by the return value alone, so a caller that ignores it leaves the
    // user without any message.
    EXPECT_TRUE(Shown.isEmpty()) << "the caller reports the outcome";
    EXPECT_TRUE(Server().Commands().contains("SITE REBOOT"));
    Wrapper->CloseRuzorConnection();
  }
}

TEST_F(WrapperTest, OnlyTheUsbReceiverCanTellOfTooLittleRoom) {
  struct Case {
    std::int64_t free;
    int required;
    bool room;
  };
  // The free space is in bytes and the requirement in megabytes of 1048576 bytes. 1572864 bytes
  // hold 1 MB but not 2. 0x80000000 bytes are exactly 2048 MB, so an equal amount is enough, and
  // reading the figure as a signed 32-bit number would make it negative. 0xFFFFFFFF is one byte
  // short of 4096 MB, so 4095 still fits.
  const Case cases[] = {
      {1572864, 1, true}, {1572864, 2, false},                 // one and a half megabytes
      {0x80000000LL, 2048, true}, {0x80000000LL, 2049, false},  // the top bit set
      {0xFFFFFFFFLL, 4095, true},
  };
  ASSERT_TRUE(OpenUsb());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.required);
    Pvr.Change([&](pvrsim::State &s) { s.DiskFree = c.free; });
    EXPECT_EQ(Wrapper->HddRoomAvailable(c.required), c.room);
  }
  // With the query refused there is no figure to compare, and the wrapper then answers that there
  // is room, even for a requirement of 1 << 30 megabytes. The FTP session below gives the same
  // answer.
  Pvr.AddFault("refuse", 0x1000);  // no answer to the contrary
  EXPECT_TRUE(Wrapper->HddRoomAvailable(1 << 30));
  Wrapper->CloseRuzorConnection();
  ASSERT_TRUE(OpenFtp());
  EXPECT_TRUE(Wrapper->HddRoomAvailable(1 << 30));
}

// No connection is opened, so the wrapper is still in demonstration mode. The file put on the
// simulated receiver is there to show that it is neither found nor touched: its plain name fails,
// and the wildcard follows the empty-match rule, false without the flag and true with it.
TEST_F(WrapperTest, DemonstrationDeletesNothingAndRebootsAndLoadsAtOnce) {
  Pvr.PutFile("\\ProgramFiles\\a.dat", "a");
  EXPECT_FALSE(Wrapper->DeleteFiles("#:\\ProgramFiles\\a.dat", false));
  EXPECT_FALSE(Wrapper->DeleteFiles("#:\\ProgramFiles\\*.dat", false));
  EXPECT_TRUE(Wrapper->DeleteFiles("#:\\ProgramFiles\\*.dat", true));
  EXPECT_TRUE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\a.dat")));
  EXPECT_TRUE(Wrapper->RebootRuzor());
  EXPECT_TRUE(Wrapper->HddRoomAvailable(1 << 30));
  Shown.clear();
  // The paths lead nowhere and the load still succeeds without a message, so demonstration mode
  // does not look for the file or the tool.
  EXPECT_TRUE(Wrapper->LoadFirmware(cmDemo, "Z:\\nowhere\\fw.bin", "Z:\\nowhere\\"));
  EXPECT_TRUE(Shown.isEmpty());
}

// Over USB the firmware tool takes the receiver: the connection closes for
// good, and the tool is started from the program's folder.
class FirmwareTest : public WrapperTest {
protected:
  // Firmware holds the Windows spelling of the path, while WriteFile creates the same file by its
  // POSIX path. The content is 14 bytes long, a size the tool's log line repeats.
  FirmwareTest() {
    Firmware = Local("fw.bin");
    WriteFile(Pvr.LocalFolder() + "/fw.bin", "firmware image");
  }
  QString Folder() const { return plat::ToWindows(Work.path()) + "\\"; }
  // QFile::copy does not overwrite, so a tool left by an earlier round must be removed before it
  // is installed again.
  void InstallTool() const { QFile::copy(testsupport::BinDir() + "/TFDN_USB.exe", Work.filePath("TFDN_USB.exe")); }

  QTemporaryDir Work;  // the working folder
  QString Firmware;
};

TEST_F(FirmwareTest, UsbStartsTheToolFromTheProgramsFolder) {
  struct Case {
    const char *what;
    bool tool, testMode, result;
    const char *message;  // after the close
  };
  // A missing tool is a failure, but test mode succeeds without starting one: there the connection
  // is closed, the pauses are kept, and no further message is shown.
  const Case cases[] = {
      {"tool present", true, false, true, "3: Starting 'TFDN_USB.exe' with selected firmware file"},
      {"tool missing", false, false, false, "2: Error: Unable to locate TFDN_USB.exe"},
      {"test mode", true, true, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(Work.filePath("TFDN_USB.exe"));
    if (c.tool)
      InstallTool();
    ASSERT_TRUE(OpenUsb(c.testMode));
    Shown.clear();
    Pvr.ClearLog();
    const std::uint32_t start = plat::GetTickCount();
    // The program's own file names the folder; it is cut back to it.
    EXPECT_EQ(Wrapper->LoadFirmware(cmUSB, Firmware, Folder() + "setup.exe"), c.result);
    // The time is checked in all three cases, so the pauses must also be kept when the tool is
    // missing or is not to be started.
    EXPECT_GE(plat::GetTickCount() - start, 4000u) << "1 s before, 3 s after";
    EXPECT_EQ(Shown.value(0), "1: Closed Ruzor Connection");
    // The rest of the list is compared as a whole, so an extra message fails the case too. A null
    // message means that nothing may follow the close.
    EXPECT_EQ(Shown.mid(1), c.message ? QStringList(c.message) : QStringList());
    Shown.clear();
    // A second close succeeds without repeating the "Closed" message, which shows that
    // LoadFirmware had already closed the connection.
    EXPECT_TRUE(Wrapper->CloseRuzorConnection());
    EXPECT_TRUE(Shown.isEmpty()) << "nothing stays open";
    if (c.message && c.result) {
      const std::string got = "TFDN_USB.exe " + Firmware.toStdString() + " 14";
      // The tool may write its log line after LoadFirmware has returned, so the test waits for it
      // before reading the received file.
      ASSERT_TRUE(WaitFor([&] { return Pvr.CountLog(got) == 1; }));
      EXPECT_EQ(ReadFile(Pvr.OnDisk("\\firmware\\fw.bin")), "firmware image");
    }
  }
  // The log was last cleared at the start of the test-mode round, so this count leaves out the
  // start made in the first round.
  EXPECT_EQ(Pvr.CountLog("TFDN_USB.exe"), 0) << "test mode starts nothing";
}

// The program takes names without regard to case where the exact one does
// not exist, by Unicode's case rules; so does the tool, for the folder and
// the file alike.
TEST_F(FirmwareTest, TheToolFindsTheFirmwareAsTheProgramDoes) {
  InstallTool();
  struct Case {
    const char *what;
    QString file, given;  // the file's own name; the path the program is given
    QByteArray bytes;
  };
  QString upperFolder = Local("FW.Bin");
  upperFolder.replace("\\local\\", "\\LOCAL\\");
  // Guards the setup: had the replacement found no "\local\" in the path, only the file name would
  // differ in case and the folder would go untested.
  ASSERT_NE(upperFolder, Local("FW.Bin"));
  const Case cases[] = {
      {"ASCII letters in the folder and the file", "fw.bin", upperFolder, "firmware image"},
      {"a letter beyond ASCII", QStringLiteral("\u00C4rger.tfd"), Local(QStringLiteral("\u00E4rger.tfd")),
       "Unicode firmware"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Pvr.LocalFolder() + "/" + c.file, c.bytes);
    ASSERT_TRUE(OpenUsb());
    Pvr.ClearLog();
    ASSERT_TRUE(Wrapper->LoadFirmware(cmUSB, c.given, Folder()));
    ASSERT_TRUE(WaitFor([&] { return Pvr.CountLog("TFDN_USB.exe") == 1; }));
    // The tool is handed the path as it was given, not the spelling found on disk, followed by the
    // size in bytes: 14 for the first case and 16 for the second.
    EXPECT_EQ(Pvr.CountLog("TFDN_USB.exe " + c.given.toStdString() + " " + std::to_string(c.bytes.size())), 1);
    // The image is stored under the file's own spelling, so the tool has to look up the real name
    // and cannot just reuse its argument.
    EXPECT_EQ(ReadFile(Pvr.OnDisk("\\firmware\\" + c.file)), c.bytes);
    Wrapper->CloseRuzorConnection();
  }
}

TEST_F(FirmwareTest, UsbClosedByTheFirmwareLoadAnswersFalseWithoutExceptions) {
  InstallTool();
  ASSERT_TRUE(OpenUsb());
  Pvr.PutFile("\\ProgramFiles\\a.dat", "a");
  ASSERT_TRUE(Wrapper->LoadFirmware(cmUSB, Firmware, Folder()));
  // The mode still says USB although the link is closed. Every operation below therefore meets a
  // closed USB connection, not demonstration mode.
  EXPECT_EQ(Wrapper->ConnectionMode(), cmUSB);
  TRuzorWrapper &w = *Wrapper;
  struct Case {
    const char *what;
    std::function<bool()> run;
  };
  // The two wildcard calls set the suppress flag and must still return false, since without a
  // connection nothing could be listed.
  const Case cases[] = {
      {"folder exists", [&] { return w.RuzorDirectoryExists("#:\\ProgramFiles"); }},
      {"create folder", [&] { return w.RuzorCreateDir("#:\\ProgramFiles\\New"); }},
      {"remove folder", [&] { return w.RuzorRemoveDir("#:\\ProgramFiles"); }},
      {"file exists", [&] { return w.RuzorFileExists("#:\\ProgramFiles\\a.dat"); }},
      {"upload", [&] { return w.CopyFiles(Firmware, "#:\\ProgramFiles\\", false, false); }},
      {"download", [&] { return w.CopyFiles("#:\\ProgramFiles\\a.dat", LocalDir(), false, false); }},
      {"wildcard download", [&] { return w.CopyFiles("#:\\ProgramFiles\\*.dat", LocalDir(), false, true); }},
      {"delete", [&] { return w.DeleteFiles("#:\\ProgramFiles\\a.dat", false); }},
      {"wildcard delete", [&] { return w.DeleteFiles("#:\\ProgramFiles\\*.dat", true); }},
      {"reboot", [&] { return w.RebootRuzor(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Shown.clear();
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(Shown.filter("exception failure").isEmpty());
  }
  EXPECT_TRUE(Wrapper->HddRoomAvailable(1 << 30));
  // Turbo mode cannot be switched on without an open connection: the call is accepted quietly and
  // the setting stays off.
  Wrapper->SetTurboMode(true);
  EXPECT_FALSE(Wrapper->TurboMode());
  EXPECT_TRUE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\a.dat")));
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\fw.bin")));
}

TEST_F(FirmwareTest, FtpUploadsIntoTheFirmwareFolder) {
  struct Case {
    const char *what;
    bool folder, testMode, result;
    QStringList messages;
  };
  const Case cases[] = {
      {"test mode", true, true, true, {"3: Firmware download initiated"}},
      {"folder present", true, false, true, {"3: Firmware download initiated"}},
      {"folder missing", false, false, false,
       {"3: Firmware download initiated", "2: Error: Firmware download to server failure"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts without the folder and thus without an earlier upload, so the file found
    // afterwards can only come from this load.
    QDir(Server().Root() + "/firmware").removeRecursively();
    if (c.folder)
      Server().AddFolder("/firmware");
    ASSERT_TRUE(OpenFtp(c.testMode));
    Shown.clear();
    EXPECT_EQ(Wrapper->LoadFirmware(cmFTP, Firmware, Folder()), c.result);
    EXPECT_EQ(Shown, c.messages);
    // The file must be there only when the folder exists and test mode is off. In test mode the
    // load reports success and uploads nothing.
    EXPECT_EQ(QFileInfo::exists(Server().Root() + "/firmware/fw.bin"), c.folder && !c.testMode);
    Wrapper->CloseRuzorConnection();
  }
  // Closed, the client refuses to upload by raising.
  Shown.clear();
  // The wrapper catches the exception and turns it into false and a message of its own, which
  // differs from the "to server failure" shown when the server does not take the file.
  EXPECT_FALSE(Wrapper->LoadFirmware(cmFTP, Firmware, Folder()));
  EXPECT_EQ(Shown.last(), "2: Error: Firmware download failure");
}

} // namespace
