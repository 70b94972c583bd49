// File operations on the simulated receiver: folder and file tests, folder
// creation and removal, deletion, and transfers in both directions with
// their locks, events and faults.
#include "ReceiverFixture.h"

#include "FileSys.h"
#include "Paths.h"
#include "TestSupport.h"
#include "tfdllex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

// Reduces content to 32 bytes, so the transfer test compares two digests instead of two
// 300000-byte arrays.
QByteArray Sha256(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// A payload that no simple copying fault would leave unchanged.
QByteArray Payload(int size) {
  QByteArray b(size, '\0');
  // Neighbouring bytes differ without a random source, so each run sends the same data: index 1
  // gives 7919 >> 3 = 989, stored as 0xDD, and index 2 gives 1979, stored as 0xBB. From index
  // 271182 on, the product exceeds a signed 32-bit int, and the 300000-byte payload goes past
  // that.
  for (int i = 0; i < size; ++i)
    b[i] = static_cast<char>((static_cast<std::uint32_t>(i) * 7919u) >> 3);  // unsigned: no overflow
  return b;
}

class FileOpsTest : public ReceiverTest {
protected:
  // The disk is filled before Connected() attaches the receiver, so the component meets a finished
  // tree. The three handlers append to Seen, and tests compare that list as a whole, which checks
  // the order and number of events as well as their kind.
  FileOpsTest() {
    Pvr.PutFolder("\\ProgramFiles\\Sub");
    Pvr.PutFolder("\\Empty");
    Pvr.PutFile("\\ProgramFiles\\x.tap", "tap");
    Pvr.PutFile("\\ProgramFiles\\locked.tap", "ro");
    // The assignment replaces the whole attribute table, so locked.tap is its sole entry. The
    // deletion test needs this file to be refused.
    Pvr.Change([](pvrsim::State &s) { s.Attributes = {{"\\ProgramFiles\\locked.tap", 1}}; });
    R = Connected();
    R->OnBeforeCopyFile = [this](QObject *) { Seen << "before"; };
    R->OnAfterCopyFile = [this](QObject *) { Seen << "copied"; };
    R->OnCopyFileFailed = [this](QObject *) { Seen << "failed"; };
  }
  // The local scratch folder in the program's Windows form.
  QString Local(const QString &name) const { return plat::ToWindows(Pvr.LocalFolder() + "/" + name); }
  // True means only that the transfer ended, either way, so callers check Seen afterwards. An old
  // "copied" or "failed" satisfies the wait at once; a test must clear Seen before it waits for a
  // second transfer.
  bool WaitForEnd() {
    return WaitFor([&] { return Seen.contains("copied") || Seen.contains("failed"); }, 10000);
  }

  // A member of this derived fixture is destroyed before the members of its base, so the component
  // goes while the simulated receiver Pvr still exists.
  std::unique_ptr<TTopfieldReceiver> R;
  QStringList Seen;
};

TEST_F(FileOpsTest, FolderAndFileTests) {
  struct Case {
    const char *path;
    bool dir, file;
  };
  const Case cases[] = {
      {"#:\\", true, false},
      {"#:\\ProgramFiles", true, false},
      {"#:\\ProgramFiles\\", false, false},  // an empty name part
      {"#:\\Program*", true, false},
      {"#:\\ProgramFiles\\x.tap", false, true},
      {"#:\\ProgramFiles\\*.tap", false, true},
      {"#:\\ProgramFiles\\Sub", true, false},
      {"#:\\ProgramFiles\\missing.tap", false, false},
      {"#:\\Missing\\x.tap", false, false},
  };
  // Both questions are put to each path, so a folder must not pass as a file, nor a file as a
  // folder. A mask counts when something of the right kind matches: "Program*" finds the folder,
  // "*.tap" finds a file.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(R->DirectoryExists(c.path), c.dir);
    EXPECT_EQ(R->FileExists(c.path), c.file);
  }
  // The simulated receiver is attached, but this component has not called StartDeviceNotification
  // as Connected() does for R, so it has no connection.
  TTopfieldReceiver idle;
  EXPECT_TRUE(idle.DirectoryExists("#:\\")) << "the root, even when not connected";
  EXPECT_FALSE(idle.DirectoryExists("#:\\ProgramFiles"));
}

TEST_F(FileOpsTest, FoldersAreMadeOneLevelAtATime) {
  struct Case {
    const char *path;
    bool made;
    const char *onDisk;
  };
  // The order of the cases matters: "#:\a\b" is refused while "#:\a" is missing and succeeds once
  // the case between them has made it. That case also shows that a closing backslash is accepted
  // here, while DirectoryExists answers false for such a path.
  const Case cases[] = {
      {"#:\\", false, nullptr},
      {"#:\\ProgramFiles", false, nullptr},  // exists
      {"#:\\a\\b", false, nullptr},         // its parent is missing
      {"#:\\a\\", true, "\\a"},
      {"#:\\a\\b", true, "\\a\\b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(R->CreateDir(c.path), c.made);
    if (c.onDisk) {
      EXPECT_TRUE(QFileInfo(Pvr.OnDisk(c.onDisk)).isDir());
    }
  }
  // MkDir reports by exception what CreateDir reports by false. The catch block is needed to look
  // at the code and the text, which EXPECT_THROW alone would not check.
  try {
    R->MkDir("#:\\ProgramFiles");
    FAIL() << "no exception";
  } catch (const EPvrError &e) {
    EXPECT_EQ(e.ErrorCode, errDirOperation);
    EXPECT_EQ(e.Message, "Can not create directory.");
  }
}

TEST_F(FileOpsTest, OnlyEmptyFoldersAreRemoved) {
  struct Case {
    const char *path;
    bool removed;
  };
  // "Sub\.." resolves to \ProgramFiles, so it must be refused for that folder's content even
  // though Sub itself is empty. Sub is removed only after both attempts on its parent.
  const Case cases[] = {
      {"#:\\", false},
      {"#:\\Missing", false},
      {"#:\\ProgramFiles\\Sub\\..", false},  // the canonical path is a folder with a file in it
      {"#:\\ProgramFiles", false},           // holds a file and a folder
      {"#:\\ProgramFiles\\Sub\\", true},
      {"#:\\Empty", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(R->RemoveDir(c.path), c.removed);
  }
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\Empty")));
  EXPECT_TRUE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\x.tap")));
  try {
    // Sub is gone by now, but x.tap and locked.tap remain, so the folder is still not empty and
    // the removal must raise.
    R->RmDir("#:\\ProgramFiles");
    FAIL() << "no exception";
  } catch (const EPvrError &e) {
    EXPECT_EQ(e.ErrorCode, errDirOperation);
    EXPECT_EQ(e.Message, "Can not remove directory.");
  }
}

TEST_F(FileOpsTest, AFolderWhoseListingFailsCountsAsEmpty) {
  Pvr.PutFile("\\Full\\f.dat", "f");
  EXPECT_FALSE(R->IsDirectoryEmpty("\\Full"));
  EXPECT_FALSE(R->IsDirectoryEmpty("\\"));
  // \Full still holds f.dat; only the listing goes unanswered. A true result therefore means that
  // no entry was seen, and is no proof that the folder is empty.
  Pvr.AddFault("noreply", cmdListDir);
  EXPECT_TRUE(R->IsDirectoryEmpty("\\Full")) << "the delete command decides";
  TTopfieldReceiver idle;
  EXPECT_TRUE(idle.IsDirectoryEmpty("\\Full"));
}

TEST_F(FileOpsTest, DeletingRefusesReadOnlyFilesAndFoldersWithoutACommand) {
  Pvr.ClearLog();
  EXPECT_FALSE(R->DeleteFile("#:\\ProgramFiles\\locked.tap"));
  EXPECT_FALSE(R->DeleteFile("#:\\ProgramFiles\\Sub"));
  EXPECT_FALSE(R->DeleteFile("#:\\ProgramFiles\\"));
  // Counted before the one deletion that succeeds, so the zero covers just the three refusals
  // above.
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend 1005"), 0);
  EXPECT_TRUE(R->DeleteFile("#:\\ProgramFiles\\x.tap"));
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\x.tap")));
  EXPECT_TRUE(R->LocksFree());
}

// The receiver's strings are 8-bit: a path with any other character would
// arrive with "?" in its place and name another file or folder.
TEST_F(FileOpsTest, PathsTheReceiverCannotHoldAreRefusedUnsent) {
  Pvr.PutFile("\\ProgramFiles\\??\\y.tap", "y");
  Pvr.PutFile("\\ProgramFiles\\??.tap", "old");
  testsupport::WriteFile(Pvr.LocalFolder() + "/up.tap", "new");
  const QString folder = QString::fromUtf8("#:\\ProgramFiles\\\u65E5\u672C");  // two ideographs
  Pvr.ClearLog();
  EXPECT_FALSE(R->FileExists(folder + "\\y.tap"));
  EXPECT_FALSE(R->DirectoryExists(folder));
  EXPECT_FALSE(R->DeleteFile(folder + "\\y.tap"));
  EXPECT_FALSE(R->CreateDir(QString::fromUtf8("#:\\DataFiles\\\u4E2D\u56FD")));
  EXPECT_FALSE(R->CopyFile(Local("up.tap"), folder + ".tap"));
  EXPECT_FALSE(R->CopyFile(folder + "\\y.tap", Local("down.tap")));
  TTopfieldSearchRec sr;
  EXPECT_NE(R->FindFirst(folder + "\\*.tap", plat::faAnyFile, sr), 0);
  R->FindClose(sr);
  EXPECT_EQ(Pvr.CountLog("??"), 0) << "no path with a stand-in character reached the driver";
  // The refusal comes before OnBeforeCopyFile, so a handler hears nothing of a copy whose path is
  // not acceptable.
  EXPECT_TRUE(Seen.isEmpty());
  EXPECT_EQ(testsupport::ReadFile(Pvr.OnDisk("\\ProgramFiles\\??.tap")), "old");
  EXPECT_TRUE(QFileInfo::exists(Pvr.OnDisk("\\ProgramFiles\\??\\y.tap")));
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\DataFiles\\??")));
  EXPECT_FALSE(QFileInfo::exists(Pvr.LocalFolder() + "/down.tap"));
  EXPECT_TRUE(R->LocksFree());
}

TEST_F(FileOpsTest, TransfersInBothDirectionsArriveIntact) {
  const QByteArray payload = Payload(300000);
  testsupport::WriteFile(Pvr.LocalFolder() + "/up.rec", payload);
  ASSERT_TRUE(R->CopyFile(Local("up.rec"), "#:\\ProgramFiles\\up.rec"));
  // OnBeforeCopyFile runs inside CopyFile, while the end of the transfer is reported later, as
  // events are handled. That is why the list holds one entry here and Copying() is still true.
  EXPECT_EQ(Seen, QStringList({"before"}));
  EXPECT_TRUE(R->Copying());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Seen, QStringList({"before", "copied"}));
  EXPECT_EQ(Sha256(testsupport::ReadFile(Pvr.OnDisk("\\ProgramFiles\\up.rec"))), Sha256(payload));
  EXPECT_FALSE(R->Copying());
  EXPECT_TRUE(R->LocksFree());

  // Without this, the "copied" of the upload would end the next wait before the download had
  // finished.
  Seen.clear();
  ASSERT_TRUE(R->CopyFile("#:\\ProgramFiles\\up.rec", Local("down.rec")));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Seen, QStringList({"before", "copied"}));
  EXPECT_EQ(Sha256(testsupport::ReadFile(Pvr.LocalFolder() + "/down.rec")), Sha256(payload));
  EXPECT_EQ(R->GetCopyPercent(), 100);
  // The driver gets the receiver's path without the "#:" prefix, and the local path in the host's
  // own form, not the Windows form given to CopyFile.
  EXPECT_EQ(Pvr.CountLog("UsbTaskFileReceive \\ProgramFiles\\up.rec " + (Pvr.LocalFolder() + "/down.rec").toStdString()), 1);
}

TEST_F(FileOpsTest, ARunningTransferHoldsTheLocksButTheWindowThreadGoesOn) {
  // At this rate 400000 bytes take about 400 ms, which leaves time for the calls below while the
  // transfer is running.
  Pvr.Change([](pvrsim::State &s) { s.Rate = 1000000; });
  testsupport::WriteFile(Pvr.LocalFolder() + "/slow.rec", Payload(400000));
  bool heldInEvent = false;
  R->OnBeforeCopyFile = [&](QObject *) { heldInEvent = !R->LocksFree(); };
  ASSERT_TRUE(R->CopyFile(Local("slow.rec"), "#:\\slow.rec"));
  EXPECT_TRUE(heldInEvent);
  EXPECT_FALSE(R->LocksFree());
  EXPECT_TRUE(R->DirectoryExists("#:\\ProgramFiles")) << "the same thread enters the locks again";
  EXPECT_TRUE(R->DeleteFile("#:\\ProgramFiles\\x.tap"));
  EXPECT_TRUE(WaitFor([&] { return R->GetCopyPercent() > 0; }));
  // The handler refers to a local variable of this test, and R outlives the test body, so it is
  // taken off before that variable goes.
  R->OnBeforeCopyFile = nullptr;
  EXPECT_TRUE(WaitForEnd());
  EXPECT_TRUE(R->LocksFree());
}

// A deletion takes the locks in the order a transfer takes them, the device
// lock first, so that no two threads could ever wait for each other
// (under the thread sanitizer, two orders seen on one component fail the
// test even on one thread).
TEST_F(FileOpsTest, DeletionsAndTransfersTakeTheLocksInOneOrder) {
  // Upload, delete, download, delete: the two kinds of operation alternate on one component, so
  // each lock order is seen both before and after the other.
  testsupport::WriteFile(Pvr.LocalFolder() + "/a.rec", Payload(1000));
  ASSERT_TRUE(R->CopyFile(Local("a.rec"), "#:\\a.rec"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(R->DeleteFile("#:\\ProgramFiles\\x.tap"));
  Seen.clear();
  ASSERT_TRUE(R->CopyFile("#:\\a.rec", Local("b.rec")));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(R->DeleteFile("#:\\a.rec"));
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\a.rec")));
  EXPECT_TRUE(R->LocksFree());
}

TEST_F(FileOpsTest, TransfersThatCannotStartLeaveNothingBehind) {
  testsupport::WriteFile(Pvr.LocalFolder() + "/a.tap", "a");
  struct Case {
    const char *what, *source, *dest;
  };
  // Exactly one side must name the receiver. The first case has two such sides, the others none.
  const Case cases[] = {
      {"both on the receiver", "#:\\ProgramFiles\\x.tap", "#:\\y.tap"},
      {"neither on the receiver", "a.tap", "b.tap"},
      {"two empty sides", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(R->CopyFile(c.source, c.dest));
  }
  EXPECT_TRUE(Seen.isEmpty()) << "no event without a start";
  TTopfieldReceiver idle;
  EXPECT_FALSE(idle.CopyFile(Local("a.tap"), "#:\\a.tap"));
  EXPECT_EQ(idle.GetCopyPercent(), 0);

  // The fault strikes a single start, since the last CopyFile succeeds without its being
  // withdrawn. It comes after OnBeforeCopyFile, so "before" is recorded although CopyFile returns
  // false.
  Pvr.AddFault("start", 0, 1);
  EXPECT_FALSE(R->CopyFile(Local("a.tap"), "#:\\a.tap"));
  EXPECT_EQ(Seen, QStringList({"before"}));
  EXPECT_FALSE(R->Copying());
  EXPECT_TRUE(R->LocksFree());
  // The condition is never true, so events are handled for the full 100 ms of program time, 5 ms
  // of real time at speed 20. A stray completion would show up in Seen.
  plat::WaitUntil([] { return false; }, 100);
  EXPECT_EQ(Seen, QStringList({"before"})) << "no completion follows a refused start";
  EXPECT_TRUE(R->CopyFile(Local("a.tap"), "#:\\a.tap")) << "nothing was left held";
  EXPECT_TRUE(WaitForEnd());
}

TEST_F(FileOpsTest, OnlyASecondParameterOfOneIsSuccess) {
  testsupport::WriteFile(Pvr.LocalFolder() + "/a.rec", Payload(100000));
  Pvr.Change([](pvrsim::State &s) { s.Rate = 500000; });  // 200 ms a transfer
  int ended = 0;
  for (plat::LPARAM result : {0, 2, 1}) {
    SCOPED_TRACE(result);
    Seen.clear();
    ASSERT_TRUE(R->CopyFile(Local("a.rec"), "#:\\a.rec"));
    // SendMessage returns after the component has handled the message, so the result can be
    // checked at once, while the library's own transfer is still under way.
    plat::SendMessage(R->Handle(), plat::WM_COMMAND, idFileSent, result);
    EXPECT_EQ(Seen, QStringList({"before", result == 1 ? "copied" : "failed"}));
    EXPECT_TRUE(R->LocksFree());
    // The library's own completion then finds no transfer and fires nothing.
    EXPECT_TRUE(WaitFor([&] { return Pvr.CountLog("transfer done") == ended + 1; }));
    // The log is not cleared between rounds, so the expected number of finished transfers grows 1,
    // 2, 3. Waiting for each also keeps the library's task from running into the next round.
    ++ended;
    plat::WaitUntil([] { return false; }, 100);
    EXPECT_EQ(Seen.size(), 2);
  }
}

TEST_F(FileOpsTest, AFailedTransferFiresItsEvent) {
  testsupport::WriteFile(Pvr.LocalFolder() + "/a.tap", Payload(1000));
  Pvr.AddFault("transfer", 0, 1);
  // The start succeeds and CopyFile returns true; the fault shows only in the later event. The
  // destination already exists, which lets the test see that a failed upload does not spoil it.
  ASSERT_TRUE(R->CopyFile(Local("a.tap"), "#:\\ProgramFiles\\x.tap"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Seen, QStringList({"before", "failed"}));
  EXPECT_EQ(testsupport::ReadFile(Pvr.OnDisk("\\ProgramFiles\\x.tap")), "tap") << "the old file is intact";
}

TEST_F(FileOpsTest, ARemovalDuringATransferReleasesItsLocks) {
  testsupport::WriteFile(Pvr.LocalFolder() + "/a.rec", Payload(100000));
  // A stalled transfer does not finish by itself, so it is certain to be running when the removal
  // message arrives.
  Pvr.AddFault("stall", 0, 1);
  ASSERT_TRUE(R->CopyFile(Local("a.rec"), "#:\\a.rec"));
  // The component hears of the removal before the library's task gives up.
  plat::DevBroadcastDeviceInterface removal{sizeof removal, plat::DBT_DEVTYP_DEVICEINTERFACE, 0, "x"};
  // Only the component is told here; the simulated receiver stays attached until Detach below. The
  // checks that follow thus see what the message alone releases, before the library has reported
  // anything.
  plat::SendMessage(R->Handle(), plat::WM_DEVICECHANGE, plat::DBT_DEVICEREMOVECOMPLETE,
                    reinterpret_cast<plat::LPARAM>(&removal));
  EXPECT_FALSE(R->Connected());
  EXPECT_FALSE(R->Copying());
  EXPECT_TRUE(R->LocksFree());
  Pvr.Detach();
  // The library's late completion finds no transfer: no copy event.
  EXPECT_TRUE(WaitFor([&] { return Pvr.CountLog("transfer failed") == 1; }));
  plat::WaitUntil([] { return false; }, 200);
  EXPECT_EQ(Seen, QStringList({"before"}));
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\a.rec")));
}

TEST_F(FileOpsTest, DestroyingTheComponentDuringATransferIsSafe) {
  testsupport::WriteFile(Pvr.LocalFolder() + "/a.rec", Payload(100000));
  Pvr.AddFault("stall", 0, 1);
  ASSERT_TRUE(R->CopyFile(Local("a.rec"), "#:\\a.rec"));
  R.reset();  // the task still runs inside the library, which stays loaded
  EXPECT_FALSE(TfDllLoaded());
  // Gives anything still addressed to the destroyed component time to be delivered while the old
  // task is stalled.
  plat::WaitUntil([] { return false; }, 100);
  // A new component works, and the old task ends once its receiver goes.
  R = Connected();
  EXPECT_TRUE(R->DirectoryExists("#:\\ProgramFiles"));
  // The old task is still stalled while the new component answers above. Detaching ends it, and
  // the single "transfer failed" entry is its own, as the new component has started no transfer.
  Pvr.Detach();
  EXPECT_TRUE(WaitFor([&] { return Pvr.CountLog("transfer failed") == 1; }));
}

} // namespace
