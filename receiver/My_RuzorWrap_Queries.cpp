// The receiver wrapper's folder and file queries: the test-mode path
// mapping, and testing, creating and removing folders and testing files on
// the receiver over the connection of the current mode.
#include "My_RuzorWrap.h"

#include "RuzorFTP.h"
#include "TopfieldReceiver.h"

#include "FileSys.h"

#include <exception>

QString TRuzorWrapper::MapRuzorPath(const QString &Path) const {
  QString Mapped = Path;
  Mapped.replace('/', '\\');
  // Only the beginning is compared: "#:\ProgramFilesOld" is mapped too.
  if (FTestMode && !FCheckingDirs && Mapped.startsWith(QStringLiteral("#:\\ProgramFiles")))
    Mapped.insert(3, 'T');
  return Mapped;
}

// Both links take a folder by the same path: a script may end it with "\"
// or "/" in any mix and number (and a folder test adds one more), and the
// two sides would each read a separator left over differently.
QString TRuzorWrapper::MapRuzorFolder(const QString &Path) const {
  QString Folder = MapRuzorPath(Path);
  while (Folder.size() > 3 && Folder.endsWith('\\'))  // "#:\" stays the root
    Folder.chop(1);
  return Folder;
}

// A USB connection closed by the firmware load leaves no receiver behind,
// and an FTP attempt whose objects could not be made leaves no access
// object: both answer False, as a receiver that refuses would. An FTP
// session lost before or during the operation gives no answer at all.
std::optional<bool> TRuzorWrapper::OnReceiver(const QString &Word,
                                              const std::function<bool(TTopfieldReceiver &)> &Usb,
                                              const std::function<bool(TRuzorFTP &)> &Ftp) {
  const TFtpSessionGuard Session(*this);
  return DispatchOnReceiver(Word, Usb, Ftp);
}

bool TRuzorWrapper::RefusalTold(std::optional<bool> Answer) {
  if (Answer == false)
    ReportFtpRefusal();
  return Answer.value_or(false);
}

void TRuzorWrapper::ReportFtpRefusal() {
  if (FConnectionMode != cmFTP || !FFTPClient)
    return;
  const QString Reply = FFTPClient->RefusalReply();
  if (!Reply.isEmpty())
    ReportProgress(mlLog, "Server reply: " + Reply);
}

std::optional<bool> TRuzorWrapper::DispatchOnReceiver(const QString &Word,
                                                      const std::function<bool(TTopfieldReceiver &)> &Usb,
                                                      const std::function<bool(TRuzorFTP &)> &Ftp) {
  try {
    switch (FConnectionMode) {
    case cmUSB:
      return FReceiver && Usb(*FReceiver);
    case cmFTP:
      return FRuzorFTP && Ftp(*FRuzorFTP);
    default:
      return false;
    }
  } catch (const std::exception &) {
    ReportProgress(mlError, "Error: " + Word + " exception failure");
    return std::nullopt;
  }
}

bool TRuzorWrapper::RuzorDirectoryExists(const QString &Path) {
  ReportProgress(mlLog, "Checking existence of directory " + MapRuzorPath(Path));
  const QString P = MapRuzorFolder(Path);
  return OnReceiver(
             QStringLiteral("DirectoryExists"), [&](TTopfieldReceiver &R) { return R.DirectoryExists(P); },
             [&](TRuzorFTP &F) { return F.DirectoryExists(P); })
      .value_or(false);
}

bool TRuzorWrapper::RuzorCreateDir(const QString &Path) {
  ReportProgress(mlLog, "Creating directory " + MapRuzorPath(Path));
  const QString P = MapRuzorFolder(Path);
  return RefusalTold(OnReceiver(
      QStringLiteral("CreateDir"), [&](TTopfieldReceiver &R) { return R.CreateDir(P); },
      [&](TRuzorFTP &F) { return F.MkDir(P); }));
}

bool TRuzorWrapper::RuzorRemoveDir(const QString &Path) {
  ReportProgress(mlLog, "Deleting directory " + MapRuzorPath(Path));
  const QString P = MapRuzorFolder(Path);
  return RefusalTold(OnReceiver(
      QStringLiteral("RemoveDir"), [&](TTopfieldReceiver &R) { return R.RemoveDir(P); },
      [&](TRuzorFTP &F) { return F.RmDir(P); }));
}

bool TRuzorWrapper::RuzorFileExists(const QString &Path) {
  const QString P = MapRuzorPath(Path);
  const std::optional<bool> Found = OnReceiver(
      QStringLiteral("FileExists"), [&](TTopfieldReceiver &R) { return R.FileExists(P); },
      [&](TRuzorFTP &F) { return F.FileExists(P); });
  if (!Found)
    return false;
  ReportProgress(mlLog, *Found ? "Found file " + P : P + " not found");
  return *Found;
}

bool TRuzorWrapper::AnyFileExists(const QString &Path) {
  if (Path.startsWith('#'))
    return RuzorFileExists(Path);
  return plat::FileExists(Path);
}
