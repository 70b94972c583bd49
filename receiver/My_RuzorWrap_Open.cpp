// The receiver wrapper's connection: opening it in demonstration, USB or
// FTP mode with the driver choice and the top-folder check, closing it,
// turbo mode, the FTP keep-alive and the error texts of a failed log-on.
#include "My_RuzorWrap.h"

#include "CountUSBToppiesU.h"
#include "RuzorFTP.h"
#include "RuzorWrap_Utils.h"
#include "TopfieldReceiver.h"
#include "tfdllex.h"

#include "Clock.h"
#include "EventLoop.h"
#include "FtpClient.h"
#include "FtpErrors.h"
#include "Timer.h"

#include <algorithm>
#include <exception>

void DescribeWinInetError(std::uint32_t Code, QString &Text, QString &Hint) {
  QString SystemText = plat::FtpErrorText(Code);
  while (SystemText.endsWith('\r') || SystemText.endsWith('\n'))
    SystemText.chop(1);
  Text = QString::number(Code) + QStringLiteral(": ") + SystemText;
  switch (Code) {
  case 12007:
    Hint = QStringLiteral("Check Server name");
    break;
  case 12013:
  case 12014:
  case 12015:
    Hint = QStringLiteral("Check Username and/or password");
    break;
  case 12029:
  case 12031:
    Hint = QStringLiteral("Check Server connection, IP address and port number");
    break;
  default:
    Hint.clear();
  }
}

bool TRuzorWrapper::OpenRuzorConnection(int Mode, bool TestMode, const QString &Server,
                                        const QString &User, const QString &Password, int Port,
                                        TRuzorDllKind DllKind, int KeepAliveSecs) {
  const TOpenSettings Settings{TestMode, Server, User, Password, Port, KeepAliveSecs};
  switch (Mode) {
  case cmDemo:
    return true;
  case cmUSB:
    return OpenUsb(Settings, DllKind);
  case cmFTP:
    try {
      return OpenFtp(Settings);
    } catch (const ERuzorConnectionLost &) {
      // Lost right after the log-on, as already told: no connection stays open.
      CloseRuzorConnection();
      return false;
    }
  default:
    ReportProgress(mlMain, QStringLiteral("Invalid Mode setting whe opening Ruzor connection"));
    return false;
  }
}

// Picks the driver of the one receiver attached; false when more than one
// is attached, as the user must choose which to install onto.
bool TRuzorWrapper::CensusAllowsOpen(TRuzorDllKind &Kind) {
  if (!SetupApiAvailable())
    return true;
  int TfBulk = 0, LibUsb = 0, WinUsb = 0;
  CountUSBToppies(TfBulk, LibUsb, WinUsb);
  ReportProgress(mlDebug, QStringLiteral("Connection results: %1 \\ %2 \\ %3").arg(TfBulk).arg(LibUsb).arg(WinUsb));
  const int Total = TfBulk + LibUsb + WinUsb;
  if (Total == 0) {
    ReportProgress(mlLog, QStringLiteral("No Ruzor connections found - will try each dll in turn"));
    return true;
  }
  if (Total > 1) {
    ReportProgress(mlError, QStringLiteral("Multiple Ruzor connections found - this application will only work with one at a time"));
    ShowHelp(QStringLiteral("Disconnect the Toppies you do not wish to use with this application"));
    return false;
  }
  if (WinUsb == 1)
    Kind = dll_WinUsb;
  else if (LibUsb == 1)
    Kind = dll_Vista;
  return true;
}

bool TRuzorWrapper::OpenUsb(const TOpenSettings &Settings, TRuzorDllKind DllKind) {
  TRuzorDllKind Kind = DllKind == dll_Automatic ? dll_XP : DllKind;
  if (!CensusAllowsOpen(Kind))
    return false;
  bool Opened = OpenWithDriver(cmUSB, Settings, Kind);
  if (!Opened) {
    ReportProgress(mlLog, "Failed to connect using " + GetDllName(Kind));
    for (const TRuzorDllKind k : {dll_XP, dll_Vista, dll_WinUsb}) {
      if (k == Kind)
        continue;
      CloseRuzorConnection();
      if (OpenWithDriver(cmUSB, Settings, k)) {
        Opened = true;
        break;
      }
      ReportProgress(mlLog, "Failed to connect using " + GetDllName(k));
    }
  }
  if (!Opened) {
    CloseRuzorConnection();
    ReportProgress(mlError, QStringLiteral("Failed to establish USB connection to Ruzor using any of the drivers"));
    return false;
  }
  ReportProgress(mlDetail, QStringLiteral("USB connection to Ruzor established"));
  if (CheckRuzorDirectories())
    return true;
  ReportProgress(mlError, QStringLiteral("Error: Unable to get directory info from Ruzor"));
  CloseRuzorConnection();
  return false;
}

bool TRuzorWrapper::OpenFtp(const TOpenSettings &Settings) {
  const bool Opened = OpenWithDriver(cmFTP, Settings, dll_XP);
  plat::ProcessMessages();
  if (!Opened) {
    if (FRuzorFTP) {
      QString Text, Hint;
      DescribeWinInetError(static_cast<std::uint32_t>(FtpOpenErrorCode()), Text, Hint);
      ReportProgress(mlDetail, "Error code: " + Text);
      if (!Hint.isEmpty())
        ReportProgress(mlDetail, Hint);
    }
    return false;
  }
  const bool Found = CheckRuzorDirectories();
  if (!Found)
    CloseRuzorConnection();
  plat::ProcessMessages();
  if (Found) {
    plat::Fire(SendConnectedMsg, this);
    StartKeepAlive(Settings.KeepAliveSecs);
  }
  return Found;
}

// One attempt with one driver kind (the kind means nothing over FTP).
bool TRuzorWrapper::OpenWithDriver(int Mode, const TOpenSettings &Settings, TRuzorDllKind DllKind) {
  if (Mode == cmDemo)
    return true;
  FConnected = false;
  FConnectionMode = Mode;
  FTestMode = Settings.TestMode;
  const bool Created = Mode == cmUSB ? CreateUsbReceiver(DllKind) : CreateFtpObjects();
  if (!Created) {
    ReportProgress(mlError, QStringLiteral("Error: Drivers failed to initialise correctly"));
    return false;
  }
  ReportProgress(mlLog, QStringLiteral("Drivers initialised correctly"));
  plat::ProcessMessages();
  const bool Opened = OpenConnection(DllKind, Settings.Server, Settings.User, Settings.Password, Settings.Port);
  plat::ProcessMessages();
  if (!Opened)
    return false;
  const QString TestFolder = QStringLiteral("#:\\TProgramFiles");
  if (Settings.TestMode && !RuzorDirectoryExists(TestFolder))
    RuzorCreateDir(TestFolder);
  if (Mode == cmFTP)
    StartKeepAlive(Settings.KeepAliveSecs);
  return true;
}

QString TRuzorWrapper::GetDllName(TRuzorDllKind Kind) {
  switch (Kind) {
  case dll_Automatic:
    ReportProgress(mlDebug, QStringLiteral("GetDllName called with dll_Automatic"));
    return QStringLiteral("XP.DLL");
  case dll_XP:
    return QStringLiteral("XP.DLL");
  case dll_Vista:
    return QStringLiteral("Vista.DLL");
  case dll_WinUsb:
    return QStringLiteral("tfWinUsb.DLL");
  default:
    return {};  // the receiver then takes its own default library
  }
}

bool TRuzorWrapper::CreateUsbReceiver(TRuzorDllKind Kind) {
  ReleaseReceiver();  // never two receivers on one library binding
  SetDefaultDllName(GetDllName(Kind));
  try {
    FReceiver = new TTopfieldReceiver();
    FReceiver->OnBeforeNotifyDevice = [this](QObject *Sender) { ReceiverBeforeNotify(Sender); };
    FReceiver->OnTryNotifyDevice = [this](QObject *Sender) { ReceiverTryNotify(Sender); };
    FReceiver->OnAfterNotifyDevice = [this](QObject *Sender) { ReceiverAfterNotify(Sender); };
    FReceiver->OnAfterCopyFile = [this](QObject *Sender) { ReceiverCopyDone(Sender); };
    FReceiver->OnCopyFileFailed = [this](QObject *Sender) { ReceiverCopyFailed(Sender); };
    FReceiver->OnDeviceRemoved = [this](QObject *Sender) { ReceiverDeviceRemoved(Sender); };
  } catch (const std::exception &) {
    ReleaseReceiver();
    ReportProgress(mlError, QStringLiteral("Error: USB Create exception failure"));
    return false;
  }
  if (FReceiver->DllLoaded())
    return true;
  ReportProgress(mlError, "Error: Cannot find " + FReceiver->NameOfDLL() + " file");
  // Missing, or present but lacking an entry point: the log tells which.
  ReportProgress(mlLog, TfDllLoadError());
  ReleaseReceiver();
  return false;
}

bool TRuzorWrapper::CreateFtpObjects() {
  ReportProgress(mlDetail, QStringLiteral("Attempting to create FPT objects"));
  try {
    FreeAndNilObj(FRuzorFTP);
    FreeAndNilObj(FFTPClient);
    FFTPClient = new plat::FtpClient(this);
    FFTPClient->OnSessionLost = [this](QObject *) { ReportFtpDropped(); };
    FRuzorFTP = std::make_unique<TRuzorFTP>(FFTPClient);
    return true;
  } catch (const std::exception &) {
    FreeAndNilObj(FRuzorFTP);
    FreeAndNilObj(FFTPClient);
    ReportProgress(mlError, QStringLiteral("Error: FTP Create exception failure"));
    return false;
  }
}

bool TRuzorWrapper::OpenConnection(TRuzorDllKind DllKind, const QString &Server, const QString &User,
                                   const QString &Password, int Port) {
  plat::ProcessMessages();
  switch (FConnectionMode) {
  case cmUSB:
    return OpenUsbDevice(DllKind);
  case cmFTP:
    return LogOnFtp(Server, User, Password, Port);
  default:
    return true;
  }
}

// The receiver reports itself connected only while window messages are
// handled: the wait blocks for them, for at most 3000 ms.
bool TRuzorWrapper::OpenUsbDevice(TRuzorDllKind DllKind) {
  ReportProgress(mlDetail, "Attempting to open USB connection using " + GetDllName(DllKind));
  Delay(0.6);
  try {
    FReceiver->StartDeviceNotification();
    // The receiver may go while messages are handled (a close request).
    auto Ready = [this] { return !FReceiver || FReceiver->Connected(); };
    plat::WaitUntil(Ready, 3000);
    if (!FReceiver || !FReceiver->Connected()) {
      ReleaseReceiver();
      ReportProgress(mlDetail, QStringLiteral("Error: Unable to connect to receiver. Timeout reached."));
      return false;
    }
    FConnected = true;
    return true;
  } catch (const std::exception &) {
    ReportProgress(mlDetail, QStringLiteral("Error: Open Connection exception failure"));
    ReleaseReceiver();
    FConnected = false;
    return false;
  }
}

bool TRuzorWrapper::LogOnFtp(const QString &Server, const QString &User, const QString &Password, int Port) {
  // A fixed mask: the log must not even tell the password's length.
  ReportProgress(mlDetail, "Trying to open FTP connection to server: '" + Server + "', User: '" + User +
                               "', PW: '********', and port " + QString::number(Port));
  ShowHelp(QStringLiteral("Attempts will continue for 15-20 seconds if necessary"));
  FFtpDropReported = false;
  if (FRuzorFTP->OpenComms(Server, User, Password, Port)) {
    FConnected = true;
    ReportProgress(mlDetail, QStringLiteral("Successfully logged onto server"));
    return true;
  }
  FConnected = false;
  // What the server said ("421 Too many users.") goes to the log only.
  const QString Reply = FFTPClient->LastResponseInfo();
  if (!Reply.isEmpty())
    ReportProgress(mlLog, "Server reply: " + Reply);
  ReportProgress(mlError, QStringLiteral("Error: Failed to log onto server"));
  return false;
}

bool TRuzorWrapper::CheckRuzorDirectories() {
  FCheckingDirs = true;  // the real top folders, also in test mode
  ReportProgress(mlDetail, QStringLiteral("Checking visibility of directories on the Ruzor"));
  const bool Found = RuzorDirectoryExists(QStringLiteral("#:\\ProgramFiles\\")) ||
                     RuzorDirectoryExists(QStringLiteral("#:\\DataFiles\\"));
  FCheckingDirs = false;
  if (Found) {
    ReportProgress(mlDetail, QStringLiteral("Top level directory found"));
    return true;
  }
  ReportProgress(mlError, QStringLiteral("Error: Unable to detect Ruzor directories"));
  if (FConnectionMode == cmFTP)
    ShowHelp(QStringLiteral("Please check that Ruzor is switched On and connected to your server"));
  return false;
}

int TRuzorWrapper::FtpOpenErrorCode() const { return FRuzorFTP ? FRuzorFTP->GetFTPOpenComms_ErrCode() : 0; }

bool TRuzorWrapper::CloseRuzorConnection() {
  if (!FConnected)
    return true;
  try {
    if (FConnectionMode == cmUSB && FReceiver) {
      FReceiver->SetTurboMode(false);  // turbo off while the receiver is still attached
      ReleaseReceiver();
    } else if (FConnectionMode == cmFTP) {
      FRuzorFTP->CloseComms();  // the FTP objects stay for the next attempt
    }
    FTurboMode = false;  // both ways of closing switch it off
    FConnected = false;
    ReportProgress(mlMain, QStringLiteral("Closed Ruzor Connection"));
    plat::Fire(SendDisConnectedMsg, this);
  } catch (const std::exception &) {
    ReportProgress(mlError, QStringLiteral("Error: Close connection exception failure"));
    return false;
  }
  return true;
}

void TRuzorWrapper::SetTurboMode(bool Value) {
  if (!FConnected) {
    FTurboMode = false;  // nothing to switch; the receiver's mode is not known
    return;
  }
  switch (FConnectionMode) {
  case cmUSB:
    FReceiver->SetTurboMode(Value);
    FTurboMode = FReceiver->TurboMode();  // only what the receiver accepted
    break;
  case cmFTP:
    FRuzorFTP->SetTurbo(Value);
    FTurboMode = FRuzorFTP->TurboActive();
    break;
  default:
    FTurboMode = false;
  }
}

void TRuzorWrapper::StartKeepAlive(int KeepAliveSecs) {
  if (!FKeepAliveTimer)
    return;
  FKeepAliveTimer->SetInterval(static_cast<std::uint32_t>(std::max(0, KeepAliveSecs)) * 1000u);
  if (KeepAliveSecs > 0)
    FKeepAliveTimer->SetEnabled(true);
}

// Sends "REST 0" once no FTP operation has run for a whole interval. The
// keep-alive itself does not count as activity.
void TRuzorWrapper::KeepAliveTimerTick(QObject *) {
  FKeepAliveTimer->SetEnabled(false);
  // A tick left over from an FTP connection that has since closed (or was
  // followed by a USB one) has nothing to keep alive.
  if (!FConnected || FConnectionMode != cmFTP)
    return;
  const std::uint32_t Idle = plat::GetTickCount() - FRuzorFTP->LastActivity();
  if (Idle < FKeepAliveTimer->Interval() || FRuzorFTP->KeepConnectionAlive()) {
    FKeepAliveTimer->SetEnabled(true);
    return;
  }
  ReportFtpDropped();
}

// Where the client finds the session gone, and where the keep-alive is
// refused. The wrapper still counts as connected until it is closed.
void TRuzorWrapper::ReportFtpDropped() {
  if (FKeepAliveTimer)
    FKeepAliveTimer->SetEnabled(false);
  if (FFtpDropReported)
    return;
  FFtpDropReported = true;
  plat::Fire(SendDisConnectedMsg, this);
  ReportProgress(mlError, QStringLiteral("FTP connection has dropped out"));
}

// The client logs on again by itself only within a request that broke
// off (FtpClient.h); a session it has lost stays lost until the connection
// is opened anew.
void TRuzorWrapper::RequireFtpSession() const {
  if (FConnectionMode == cmFTP && FConnected && FFTPClient && !FFTPClient->Connected())
    throw ERuzorConnectionLost();
}

TRuzorWrapper::TFtpSessionGuard::TFtpSessionGuard(const TRuzorWrapper &Wrapper, bool Active)
    : FWrapper(Wrapper), FActive(Active), FExceptions(std::uncaught_exceptions()) {
  if (FActive)
    FWrapper.RequireFtpSession();
}

TRuzorWrapper::TFtpSessionGuard::~TFtpSessionGuard() noexcept(false) {
  if (FActive && std::uncaught_exceptions() == FExceptions)
    FWrapper.RequireFtpSession();
}

// Unbinds the receiver's events first, so that nothing it does while it
// goes reaches the wrapper.
void TRuzorWrapper::ReleaseReceiver() {
  if (!FReceiver)
    return;
  FReceiver->OnBeforeNotifyDevice = nullptr;
  FReceiver->OnTryNotifyDevice = nullptr;
  FReceiver->OnAfterNotifyDevice = nullptr;
  FReceiver->OnAfterCopyFile = nullptr;
  FReceiver->OnCopyFileFailed = nullptr;
  FReceiver->OnDeviceRemoved = nullptr;
  FreeAndNilObj(FReceiver);
}

// A transfer whose end can no longer be reported (the receiver no longer
// holds it) would keep the copy waiting for ever: it ends as failed.
// Between transfers the flags mean nothing; the next start resets them.
void TRuzorWrapper::EndWaitedCopyAsFailed() {
  if (FCopyFinished)
    return;
  FCopyFinished = true;
  FCopyFailed = true;
}

void TRuzorWrapper::ReceiverBeforeNotify(QObject *) {
  ReportProgress(mlLog, QStringLiteral("Trying to detect Topfield device..."));
}

void TRuzorWrapper::ReceiverTryNotify(QObject *) {
  ReportProgress(mlLog, QStringLiteral("Waiting for Topfield device..."));
}

void TRuzorWrapper::ReceiverAfterNotify(QObject *) {
  ReportProgress(mlLog, QStringLiteral("Topfield device found. Ready to proceed."));
  DeviceConnected();
}

void TRuzorWrapper::ReceiverCopyDone(QObject *) { FCopyFinished = true; }

void TRuzorWrapper::ReceiverCopyFailed(QObject *) {
  FCopyFinished = true;
  FCopyFailed = true;
}

// The receiver drops a transfer under way when it is removed and ignores
// its late completion; the copy's wait sees that it is no longer connected.
void TRuzorWrapper::ReceiverDeviceRemoved(QObject *) {
  DeviceDisconnected();
  ReportProgress(mlLog, QStringLiteral("Lost connection to Topfield device."));
}
