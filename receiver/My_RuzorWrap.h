// The receiver wrapper: the one component through which the installer
// reaches the receiver, in demonstration, USB or FTP mode, reporting every
// step as a levelled message to its log memo and, filtered, to its owner.
#pragma once

#include "Component.h"
#include "WinTypes.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TRuzorFTP;
class TTopfieldReceiver;
namespace plat {
class FtpClient;
class TTimer;
} // namespace plat

// Connection modes.
constexpr int cmDemo = 0;  // no receiver: the operations simulate or answer False
constexpr int cmUSB = 1;   // through TTopfieldReceiver and a driver library
constexpr int cmFTP = 2;   // through TRuzorFTP and an FTP server

// USB driver kinds.
using TRuzorDllKind = std::uint8_t;
constexpr TRuzorDllKind dll_Automatic = 0;  // chosen by counting the attached receivers
constexpr TRuzorDllKind dll_XP = 1;         // "XP.DLL"
constexpr TRuzorDllKind dll_Vista = 2;      // "Vista.DLL"
constexpr TRuzorDllKind dll_WinUsb = 3;     // "tfWinUsb.DLL"

// Message levels, shared with the installer.
constexpr int mlMain = 1;    // connection closed, invalid mode
constexpr int mlError = 2;   // errors and warnings
constexpr int mlDetail = 3;  // main steps, connection failures
constexpr int mlLog = 4;     // details
constexpr int mlDebug = 5;   // debugging detail

// Raised by the receiver operations once the FTP session has been lost for
// good: no answer of the receiver can be had any more, and "missing" would
// be a wrong one, so the statement that asked fails with this cause.
class ERuzorConnectionLost : public plat::Exception {
public:
  ERuzorConnectionLost() : Exception(QStringLiteral("Error: No FTP connection to the Ruzor")) {}
};

// The text for a WinInet error code ("12014: " and the system's text, which
// may be empty) and a hint for the user (empty when there is none).
void DescribeWinInetError(std::uint32_t Code, QString &Text, QString &Hint);

class TRuzorWrapper : public QObject {
public:
  // Owner (the main window) owns the wrapper and the keep-alive timer. A
  // "RuzorWrapper.tmp" left in the temporary folder by an earlier run is
  // deleted.
  explicit TRuzorWrapper(QObject *Owner);
  // Closes an open connection without firing any event (its closing
  // message is still logged) and frees the connection objects.
  ~TRuzorWrapper() override;
  TRuzorWrapper(const TRuzorWrapper &) = delete;
  TRuzorWrapper &operator=(const TRuzorWrapper &) = delete;

  // Events, fired only when assigned, with the wrapper as Sender.
  plat::TNotifyEvent ShowProgressMsg;      // after ProgressMsg was set
  plat::TNotifyEvent ShowHelpMsg;          // after HelpMsg was set
  plat::TNotifyEvent ShowLogMsg;           // fired by nothing
  plat::TNotifyEvent SendConnectedMsg;     // the receiver is ready
  plat::TNotifyEvent SendDisConnectedMsg;  // it went away or was closed

  // The last message that passed the filter: level, ": ", identifier, text.
  QString ProgressMsg() const { return FProgressMsg; }
  void SetProgressMsg(const QString &Value) { FProgressMsg = Value; }
  QString HelpMsg() const { return FHelpMsg; }
  void SetHelpMsg(const QString &Value) { FHelpMsg = Value; }
  // Not owned; the wrapper notices its destruction and then logs nothing.
  QPlainTextEdit *LogMemo() const { return FLogMemo; }
  void SetLogMemo(QPlainTextEdit *Value);
  int ConnectionMode() const { return FConnectionMode; }
  // The highest level passed to ShowProgressMsg.
  int ProgressReportFilter() const { return FProgressReportFilter; }
  void SetProgressReportFilter(int Value) { FProgressReportFilter = Value; }
  // Put in front of every message text, in ProgressMsg and in the log.
  QString ProgressIdentifier() const { return FProgressIdentifier; }
  void SetProgressIdentifier(const QString &Value) { FProgressIdentifier = Value; }
  bool TurboMode() const { return FTurboMode; }

  // An existing destination under the no-overwrite option counts as a
  // success, reported as a detail rather than an error.
  bool FExistingIsNotError = false;

  // Appends Text to the log memo, one tab per level above 1 (none for a
  // level outside 1 to 5).
  void AddLogLine(int Level, const QString &Text);
  // The levelled message: shown through ShowProgressMsg when Level is at
  // most the filter, logged whatever the level. Returns once the owner's
  // handler is done with it.
  void ReportProgress(int Level, const QString &Text);
  // A help text for the user; never logged.
  void ShowHelp(const QString &Text);
  void DeviceConnected();
  void DeviceDisconnected();

  // Opening and closing the connection.
  //
  // Opens the connection in Mode (cmDemo: True at once, nothing else).
  // USB: DllKind dll_Automatic chooses the driver by counting the attached
  // receivers, and the other drivers are tried when it fails. FTP: logs on
  // to Server:Port. KeepAliveSecs > 0 starts the FTP keep-alive. True when
  // the connection is open and the receiver's top folders were found.
  // Called while no connection is open.
  bool OpenRuzorConnection(int Mode, bool TestMode, const QString &Server, const QString &User,
                           const QString &Password, int Port, TRuzorDllKind DllKind,
                           int KeepAliveSecs);
  // Closes an open connection; True when nothing was open or the close
  // went through.
  bool CloseRuzorConnection();
  // Switches the receiver's fast mode on the open connection; TurboMode()
  // then tells whether it is on. With no connection open it stays off.
  void SetTurboMode(bool Value);

  // Folders and files on the receiver ("#:\..." paths). Each answers False
  // in demonstration mode, when the receiver refuses, and when no
  // connection object exists (after the firmware load has closed a USB
  // connection); an exception below becomes a level-2 message and False.
  //
  // "/" becomes "\", and in test mode "#:\ProgramFiles..." becomes
  // "#:\TProgramFiles..." (not while the top folders are being checked).
  QString MapRuzorPath(const QString &Path) const;
  // A folder's mapped path without the separators that end it ("#:\" stays).
  QString MapRuzorFolder(const QString &Path) const;
  bool RuzorDirectoryExists(const QString &Path);
  bool RuzorCreateDir(const QString &Path);
  bool RuzorRemoveDir(const QString &Path);
  bool RuzorFileExists(const QString &Path);
  // A path beginning "#" on the receiver, any other a local file.
  bool AnyFileExists(const QString &Path);

  // Whether a file may be written at Target, the path its copy writes;
  // it reports its own refusal.
  using TWriteCheck = std::function<bool(const QString &Target)>;

  // Copies Source to Destination: local or receiver paths on either side
  // (receiver to receiver through a local staging file). A wildcard source
  // copies every matching file into Destination, taken as a folder prefix
  // (the name is appended directly). NoOverwrite leaves an existing
  // destination alone; NoWildcardWarning makes a wildcard without matches a
  // success. MayWrite, when given, judges each file's own target just
  // before that file is written; a file it refuses is not copied and counts
  // as failed. True when every file was copied. A failing wildcard listing
  // raises.
  bool CopyFiles(const QString &Source, const QString &Destination, bool NoOverwrite,
                 bool NoWildcardWarning, const TWriteCheck &MayWrite = {});
  // Deletes one receiver file or every file a wildcard matches; True when
  // every one was deleted. A failing wildcard listing raises.
  bool DeleteFiles(const QString &Path, bool NoWildcardWarning);
  // Reboots the receiver (not in test mode) and pauses a second; False when
  // the command failed.
  bool RebootRuzor();
  // False only when the USB receiver tells that less than RequiredMb
  // megabytes are free.
  bool HddRoomAvailable(int RequiredMb);
  // Loads firmware: over USB by closing the connection for good and
  // starting "TFDN_USB.exe" from ProgramFolder with FirmwareFile, over FTP
  // by uploading it into "#:\firmware\". Nothing is started or uploaded
  // in test mode.
  bool LoadFirmware(int Mode, const QString &FirmwareFile, const QString &ProgramFolder);

private:
  // Opening and closing.
  //
  // What one open attempt is given besides its mode and driver kind.
  struct TOpenSettings {
    bool TestMode = false;
    QString Server, User, Password;
    int Port = 21;
    int KeepAliveSecs = 0;
  };
  QString GetDllName(TRuzorDllKind Kind);
  bool CensusAllowsOpen(TRuzorDllKind &Kind);
  bool OpenUsb(const TOpenSettings &Settings, TRuzorDllKind DllKind);
  bool OpenFtp(const TOpenSettings &Settings);
  bool OpenWithDriver(int Mode, const TOpenSettings &Settings, TRuzorDllKind DllKind);
  bool CreateUsbReceiver(TRuzorDllKind Kind);
  bool CreateFtpObjects();
  bool OpenConnection(TRuzorDllKind DllKind, const QString &Server, const QString &User,
                      const QString &Password, int Port);
  bool OpenUsbDevice(TRuzorDllKind DllKind);
  bool LogOnFtp(const QString &Server, const QString &User, const QString &Password, int Port);
  bool CheckRuzorDirectories();
  int FtpOpenErrorCode() const;
  void StartKeepAlive(int KeepAliveSecs);
  void KeepAliveTimerTick(QObject *Sender);
  // The FTP session has dropped out: told once per log-on, with the
  // keep-alive stopped.
  void ReportFtpDropped();
  // Raises ERuzorConnectionLost while the FTP connection counts as open but
  // its session has been lost.
  void RequireFtpSession() const;
  // An operation on the receiver needs a live FTP session from its start to
  // its end: the session is checked as the guard is made and again as the
  // operation returns (not while an exception leaves it), so a session lost
  // on the way fails the statement instead of passing for a missing file or
  // a refusal. A guard that is not `Active` checks nothing.
  class TFtpSessionGuard {
  public:
    explicit TFtpSessionGuard(const TRuzorWrapper &Wrapper, bool Active = true);
    ~TFtpSessionGuard() noexcept(false);
    TFtpSessionGuard(const TFtpSessionGuard &) = delete;
    TFtpSessionGuard &operator=(const TFtpSessionGuard &) = delete;

  private:
    const TRuzorWrapper &FWrapper;
    const bool FActive;
    const int FExceptions;  // those in flight as the operation began
  };
  void ReleaseReceiver();
  void EndWaitedCopyAsFailed();

  // The receiver's events.
  void ReceiverBeforeNotify(QObject *Sender);
  void ReceiverTryNotify(QObject *Sender);
  void ReceiverAfterNotify(QObject *Sender);
  void ReceiverCopyDone(QObject *Sender);
  void ReceiverCopyFailed(QObject *Sender);
  void ReceiverDeviceRemoved(QObject *Sender);

  // One operation on the connection object of the current mode: nothing
  // (no value) after an exception, which is reported as "Error: " + Word +
  // " exception failure"; ERuzorConnectionLost over a lost FTP session.
  std::optional<bool> OnReceiver(const QString &Word,
                                 const std::function<bool(TTopfieldReceiver &)> &Usb,
                                 const std::function<bool(TRuzorFTP &)> &Ftp);
  // A refused FTP step, or an answer of False: what the server said when
  // it refused it goes to the log (level 4), since the error line reads the
  // same whatever the reason. Answers the answer, False for none.
  bool RefusalTold(std::optional<bool> Answer);
  void ReportFtpRefusal();
  std::optional<bool> DispatchOnReceiver(const QString &Word,
                                         const std::function<bool(TTopfieldReceiver &)> &Usb,
                                         const std::function<bool(TRuzorFTP &)> &Ftp);

  // The copy engine.
  bool CopyOneFile(const QString &Source, const QString &Destination, bool NoOverwrite, int Level,
                   const TWriteCheck &MayWrite);
  bool CopyWithRuzor(const QString &Source, const QString &Destination, bool NoOverwrite, int Level);
  bool StartCopy(const QString &Source, const QString &Destination);
  // The staging file in the user's own temporary folder; empty when that
  // folder cannot be had.
  static QString StagingFileName();
  bool StagingFileReady();
  void WaitForCopy();
  int GetCopyProgress();
  // Each of the files a wildcard path matches, with the name its listing
  // gave, handling pending window messages before each; True when every one
  // answered True, the no-match rule when there is none, and False with the
  // no-match error when the listing failed.
  bool ForEachMatch(const QString &Path, bool NoWildcardWarning,
                    const std::function<bool(const QString &FilePath, const QString &Name)> &Each);
  // Why a listed name is no plain name of the listed folder, empty when it
  // is one. Joined to the folder's path, a name holding "/" or "\" would
  // separate folders and its ".." parts would lead out of the folder the
  // set was meant for; "." and ".." name folders, not files in them; a
  // line break would end the command that names it.
  static QString ListedNameFault(const QString &Name);
  // Whether a listed name is a plain one; the reason of a refusal is told
  // at level 4.
  bool TakesListedName(const QString &Name);
  // Fills FFileList; False when the listing failed (nothing was looked at,
  // or not all of it), True when it ran through, found or not.
  bool BuildFileList(const QString &Path, int AttrMask);
  void AddFoundFile(const QString &Folder, const QString &Name, int Attr);
  bool NoWildcardMatch(const QString &Path, bool NoWildcardWarning);
  bool PreserveSourceDate(const QString &Source, const QString &Destination);

  bool DeleteOneFile(const QString &Path);

  std::unique_ptr<TRuzorFTP> FRuzorFTP;
  plat::FtpClient *FFTPClient = nullptr;  // owned by the wrapper, freed with FRuzorFTP
  TTopfieldReceiver *FReceiver = nullptr;  // owned by the wrapper while a USB attempt lasts
  QStringList FFileList;                  // the matches of a wildcard path
  QPointer<QPlainTextEdit> FLogMemo;
  QPointer<plat::TTimer> FKeepAliveTimer;  // owned by Owner, freed by the wrapper
  bool FConnected = false;
  bool FTestMode = false;
  int FConnectionMode = cmDemo;
  bool FCopyFinished = false;
  bool FCopyFailed = false;
  bool FCheckingDirs = false;  // the top folders are being tested: no test-mode mapping
  bool FFtpDropReported = false;  // this log-on's session was told to have dropped out
  int FDemoProgress = 0;
  int FProgressReportFilter = mlDetail;
  QString FProgressIdentifier;
  QString FProgressMsg;
  QString FHelpMsg;
  QString FTempFileName;  // staging file of a copy from one receiver path to another
  bool FTurboMode = false;
};
