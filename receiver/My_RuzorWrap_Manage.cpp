// The receiver wrapper's housekeeping on the receiver: deleting one file or
// a wildcard set, rebooting, the free-space test and loading firmware.
#include "My_RuzorWrap.h"

#include "RuzorFTP.h"
#include "RuzorWrap_Utils.h"
#include "TopfieldReceiver.h"

#include "FileSys.h"

#include <exception>

bool TRuzorWrapper::DeleteFiles(const QString &Path, bool NoWildcardWarning) {
  const QString P = MapRuzorPath(Path);
  ReportProgress(mlLog, "Deleting file(s) " + P);
  if (!P.contains('*') && !P.contains('?'))
    return DeleteOneFile(P);
  return ForEachMatch(P, NoWildcardWarning, [&](const QString &FilePath, const QString &Name) {
    ReportProgress(mlDebug, "Deleting file " + FilePath);
    return TakesListedName(Name) && DeleteOneFile(FilePath);
  });
}

bool TRuzorWrapper::DeleteOneFile(const QString &Path) {
  return RefusalTold(OnReceiver(
      QStringLiteral("Delete file"), [&](TTopfieldReceiver &R) { return R.DeleteFile(Path); },
      [&](TRuzorFTP &F) { return F.DeleteFile(Path); }));
}

// Reports nothing: the calling statement tells the outcome.
bool TRuzorWrapper::RebootRuzor() {
  const TFtpSessionGuard Session(*this, !FTestMode);
  try {
    bool Answer = true;
    if (!FTestMode && FConnectionMode == cmUSB) {
      if (!FReceiver)
        return false;  // closed for good by the firmware load
      FReceiver->ResetReceiver();  // the receiver restarts without an answer
    } else if (!FTestMode && FConnectionMode == cmFTP) {
      Answer = FRuzorFTP && FRuzorFTP->ResetRuzor();
    }
    Delay(1.0);
    return Answer;
  } catch (const std::exception &) {
    return false;
  }
}

// Only the USB receiver tells its free space; no answer is no objection.
bool TRuzorWrapper::HddRoomAvailable(int RequiredMb) {
  if (FConnectionMode != cmUSB || !FReceiver)
    return true;
  std::uint32_t Total = 0, Free = 0;
  if (!FReceiver->GetDiskSpace(Total, Free))
    return true;
  return !(RequiredMb > Free / 1048576.0);
}

bool TRuzorWrapper::LoadFirmware(int Mode, const QString &FirmwareFile, const QString &ProgramFolder) {
  const TFtpSessionGuard Session(*this, !FTestMode);
  try {
    switch (Mode) {
    case cmUSB: {
      // The tool needs the receiver to itself: the connection ends here for
      // the rest of the run.
      CloseRuzorConnection();
      FConnected = false;
      Delay(1.0);
      QString Folder = ProgramFolder;
      while (Folder.size() > 3 && !Folder.endsWith('\\') && !Folder.endsWith('/'))
        Folder.chop(1);
      bool Answer = true;
      if (!FTestMode) {
        const QString Tool = Folder + QStringLiteral("TFDN_USB.exe");
        if (plat::FileExists(Tool)) {
          QString Outcome;  // the tool reports to the user itself
          ExecuteFile(Tool, '"' + FirmwareFile + '"', Folder, 0, Outcome);
          ReportProgress(mlDetail, QStringLiteral("Starting 'TFDN_USB.exe' with selected firmware file"));
        } else {
          ReportProgress(mlError, QStringLiteral("Error: Unable to locate TFDN_USB.exe"));
          Answer = false;
        }
      }
      Delay(3.0);
      return Answer;
    }
    case cmFTP:
      ReportProgress(mlDetail, QStringLiteral("Firmware download initiated"));
      if (FTestMode)
        return true;
      if (FRuzorFTP && FRuzorFTP->LoadNewFirmware(FirmwareFile))
        return true;
      ReportProgress(mlError, QStringLiteral("Error: Firmware download to server failure"));
      return false;
    case cmDemo:
      return true;
    default:
      return false;
    }
  } catch (const std::exception &) {
    ReportProgress(mlError, QStringLiteral("Error: Firmware download failure"));
    return false;
  }
}
