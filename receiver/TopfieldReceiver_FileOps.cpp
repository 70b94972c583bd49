// File operations on the receiver: folder and file tests, folder creation
// and removal, file deletion, and the start of a transfer with its
// percentage.
#include "TopfieldReceiver.h"

#include "TopfieldReceiver_p.h"
#include "tfdllex.h"

#include "FileSys.h"
#include "Paths.h"

#include <QFile>

using namespace topfield;

// Answers questions about receiver paths by searching listings with FindFirst and FindNext, and
// makes those checks before a create or delete command goes out. Commands are repeated through
// RetryWhileConnected. MkDir and RmDir report failure by exception, which CreateDir and RemoveDir
// turn into false. CopyFile only starts a transfer: once the library accepts the task, the locks
// stay held after the return and the window's message handlers release them.
TTopfieldReceiver::TargetParts TTopfieldReceiver::SplitTarget(const QString &Path, bool DropTrailing) const {
  TargetParts t;
  t.Target = ToReceiverPath(Path);
  if (DropTrailing && t.Target != "\\" && t.Target.endsWith('\\'))
    t.Target.chop(1);
  t.Parent = ExtractPath(t.Target);
  // "\a\" becomes "\a", a form that DirExists can look up by name. The root keeps its separator,
  // since callers reject an empty Parent as an unusable path.
  if (t.Parent != "\\" && t.Parent.endsWith('\\'))
    t.Parent.chop(1);
  t.Name = ExtractName(t.Target);
  return t;
}

bool TTopfieldReceiver::DirExists(const QString &P) {
  // The root has no entry in a parent folder to search for, so it counts as existing without
  // asking the receiver, even when none is connected.
  if (P == "\\")
    return true;
  TTopfieldSearchRec sr;
  bool found = false;
  if (FindFirst(P, plat::faAnyFile, sr) == 0) {
    // The last part of P also works as a mask, so files that match are passed over until a folder
    // turns up.
    do
      found = (sr.Attr & plat::faDirectory) != 0;
    while (!found && FindNext(sr) == 0);
  }
  FindClose(sr);
  return found;
}

bool TTopfieldReceiver::IsDirectoryEmpty(const QString &P) {
  QString folder = P;
  // Keeps the mask below from getting a double separator: the root "\" becomes empty and gives
  // "\*.*".
  if (folder.endsWith('\\'))
    folder.chop(1);
  TTopfieldSearchRec sr;
  bool empty = true;
  // A listing that fails counts as empty: the delete command decides.
  if (FindFirst(folder + "\\*.*", plat::faAnyFile, sr) == 0) {
    // Only ".." may be present. NextMatchingEntry gives it exactly faDirectory, so the attribute
    // test can be an equality; the first other entry ends the loop.
    do
      empty = sr.Attr == plat::faDirectory && sr.Name == "..";
    while (empty && FindNext(sr) == 0);
  }
  FindClose(sr);
  return empty;
}

bool TTopfieldReceiver::GetFileInfo(const QString &P, TTopfieldFileInfo &Info) {
  Info = TTopfieldFileInfo();
  TTopfieldSearchRec sr;
  bool found = false;
  if (FindFirst(P, plat::faAnyFile, sr) == 0) {
    do
      found = (sr.Attr & plat::faDirectory) == 0;
    while (!found && FindNext(sr) == 0);
  }
  // The record is copied before FindClose, which clears it. Without a match Info keeps the
  // defaults set at the start.
  if (found)
    Info = {sr.Name, sr.Size, sr.Attr, sr.Time, sr.WeekDay};
  FindClose(sr);
  return found;
}

bool TTopfieldReceiver::DirectoryExists(const QString &Path) { return DirExists(ToReceiverPath(Path)); }

bool TTopfieldReceiver::FileExists(const QString &Path) {
  // A separator at the end is kept here, whereas MkDir and RmDir drop it.
  const TargetParts t = SplitTarget(Path, false);
  if (t.Parent.isEmpty() || t.Name.isEmpty())
    return false;
  TTopfieldFileInfo info;
  return GetFileInfo(t.Target, info);
}

void TTopfieldReceiver::MkDir(const QString &Path) {
  const TargetParts t = SplitTarget(Path, true);
  // One level at a time, and an existing folder is an error.
  bool made = false;
  // The tests on the text come first because each DirExists on a path other than the root fetches
  // a listing. For "\a\b" the folder "\a" must exist already.
  if (!t.Parent.isEmpty() && !t.Name.isEmpty() && !DirExists(t.Target) && DirExists(t.Parent)) {
    // The code is not passed on: a failed check and a failed command both end as errDirOperation.
    int code = 0;
    made = RetryWhileConnected(FConnected, FAttemptRetry, [&] { return SendMakeDir(t.Target, code); });
  }
  if (!made)
    throw EPvrError(errDirOperation, "Can not create directory.");
}

void TTopfieldReceiver::RmDir(const QString &Path) {
  const TargetParts t = SplitTarget(Path, true);
  bool removed = false;
  // SendDelete also serves DeleteFile, so DirExists is what keeps this method from removing a file
  // of that name.
  if (!t.Parent.isEmpty() && !t.Name.isEmpty() && DirExists(t.Target) && IsDirectoryEmpty(t.Target)) {
    int code = 0;
    removed = RetryWhileConnected(FConnected, FAttemptRetry, [&] { return SendDelete(t.Target, code); });
  }
  if (!removed)
    throw EPvrError(errDirOperation, "Can not remove directory.");
}

bool TTopfieldReceiver::CreateDir(const QString &Path) {
  try {
    MkDir(Path);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool TTopfieldReceiver::RemoveDir(const QString &Path) {
  try {
    RmDir(Path);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool TTopfieldReceiver::DeleteFile(const QString &Path) {
  // The look-up and the command below take the device lock; taken here
  // first, it comes before the delete lock, as in a transfer.
  std::lock_guard<std::recursive_mutex> device(FDeviceLock);
  // Both locks are held until the return, so the look-up, the read-only test and the command form
  // one step for other users of these locks.
  std::lock_guard<std::recursive_mutex> lock(FDeleteLock);
  const TargetParts t = SplitTarget(Path, false);
  TTopfieldFileInfo info;
  // GetFileInfo passes over folders, so a folder's path ends here without a delete command.
  if (t.Parent.isEmpty() || t.Name.isEmpty() || !GetFileInfo(t.Target, info))
    return false;
  if (info.Attr & plat::faReadOnly)
    return false;  // refused without a command
  int code = 0;
  return RetryWhileConnected(FConnected, FAttemptRetry, [&] { return SendDelete(t.Target, code); });
}

bool TTopfieldReceiver::CopyFile(const QString &Source, const QString &Dest) {
  if (!FConnected)
    return false;
  auto onReceiver = [this](const QString &side) { return !side.isEmpty() && side[0] == QLatin1Char(FDriveChar); };
  const bool fromReceiver = onReceiver(Source);
  // Exactly one side must be on the receiver: "#:\a.dat" with "C:\a.dat" goes on, while two
  // receiver paths or two local ones are refused.
  if (fromReceiver == onReceiver(Dest))
    return false;
  const std::optional<QByteArray> receiverSide = ReceiverBytes(ToReceiverPath(fromReceiver ? Source : Dest));
  if (!receiverSide)
    return false;
  // The library takes local paths in the operating system's own form.
  const QByteArray localSide = QFile::encodeName(plat::ToPosix(fromReceiver ? Dest : Source));

  EnterTransferLocks();
  // Set only once the locks are held, because other methods take it as the sign that there are
  // locks to release.
  FCopying = true;
  try {
    plat::Fire(OnBeforeCopyFile, this);
  } catch (...) {
    // No guard object owns these locks, so an exception from the handler would otherwise leave
    // them held.
    AbandonTransfer();
    throw;
  }
  // Both calls take the destination first, so the two paths change places with the direction.
  const int started = fromReceiver
                          ? tfdllex::UsbTaskFileReceive(localSide.constData(), receiverSide->constData(), FHandle,
                                                        idFileReceived)
                          : tfdllex::UsbTaskFileSend(receiverSide->constData(), localSide.constData(), FHandle,
                                                     idFileSent);
  if (started) {
    FTaskRunning = true;  // the locks stay held until the completion message
    return true;
  }
  // No task runs, so no completion message will come to release the locks.
  AbandonTransfer();
  return false;
}

// Takes no lock, so a caller on another thread need not wait for the transfer it asks about.
int TTopfieldReceiver::GetCopyPercent() { return FConnected ? tfdllex::UsbTaskGetPercent() : 0; }
