// The receiver wrapper: the one component through which the installer
// reaches the receiver, in demonstration, USB or FTP mode, reporting every
// step as a levelled message to its log memo and, filtered, to its owner.
#pragma once

#include "Component.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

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

  // Closes an open connection; True when nothing was open or the close
  // went through.
  bool CloseRuzorConnection();

private:
  void KeepAliveTimerTick(QObject *Sender);
  void ReleaseReceiver();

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
  int FDemoProgress = 0;
  int FProgressReportFilter = mlDetail;
  QString FProgressIdentifier;
  QString FProgressMsg;
  QString FHelpMsg;
  QString FTempFileName;  // staging file of a copy from one receiver path to another
  bool FTurboMode = false;
};
