// The component that drives one receiver attached over USB through the
// driver library: its error class, result codes and records, the connection
// state machine on a hidden message window, the command exchanges, the
// receiver paths, the directory search and the file operations.
//
// Everything runs on the window thread that created the component. The
// driver library's own threads reach it only through window messages.
#pragma once

#include "Component.h"
#include "WinTypes.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

// Result codes of the USB side (0 is success; $F0000 + n a packet check
// error n, see ProtocolErrorCode).
constexpr int errNotConnected = 0xFFFFFF;
constexpr int errMaskMatch = 0xF00001;
constexpr int errAlreadyStarted = 0xF00002;
constexpr int errDirOperation = 0xF00003;
constexpr int errDllNotFound = 0xF00004;
// A path that the receiver's 8-bit names cannot hold: it is never sent (the
// Windows error number).
constexpr int errBadPathName = 161;

// Command and reply codes of the receiver's protocol.
constexpr std::uint32_t rspSuccess = 0x0002;
constexpr std::uint32_t cmdReset = 0x0101;
constexpr std::uint32_t cmdTurbo = 0x0102;
constexpr std::uint32_t cmdDiskSize = 0x1000;
constexpr std::uint32_t rspDiskSize = 0x1001;
constexpr std::uint32_t cmdListDir = 0x1002;
constexpr std::uint32_t rspDirData = 0x1003;
constexpr std::uint32_t rspDirEnd = 0x1004;
constexpr std::uint32_t cmdDelete = 0x1005;
constexpr std::uint32_t cmdMakeDir = 0x1007;

// Command identifiers of WM_COMMAND messages to the hidden window.
constexpr std::uint16_t idDeviceArrived = 3000;
constexpr std::uint16_t idDeviceRemoved = 3001;
constexpr std::uint16_t idFileSent = 4000;      // a send to the receiver ended
constexpr std::uint16_t idFileReceived = 4001;  // a receive from it ended

// The only exception the component raises of its own.
class EPvrError : public plat::Exception {
public:
  EPvrError(int ErrorCode, const QString &Msg);
  int ErrorCode;
};

// The driver library's name that the next component takes; empty at start.
const QString &DefaultDllName();
void SetDefaultDllName(const QString &Name);

// The search's masks and filter, shared by every node of one listing.
struct TFileSearchInfo {
  QString Mask;     // for files
  QString DirMask;  // for folders: DirectoryMask(Mask)
  int ExcludeAttr = 0;
};

// One directory entry as the receiver sent it, in a chain in the order it
// came. Each node owns the rest of the chain; Head leads to the first node.
struct TDirEntryNode {
  static constexpr int EntrySize = 114;
  std::array<std::uint8_t, EntrySize> Entry{};
  TDirEntryNode *Head = nullptr;
  std::unique_ptr<TDirEntryNode> Next;
  std::shared_ptr<const TFileSearchInfo> Info;
  ~TDirEntryNode();  // frees the rest of the chain without deep recursion
};
using TEntryChain = std::unique_ptr<TDirEntryNode>;

// The search record of FindFirst / FindNext. Listing owns the whole listing
// from a FindFirst that found something until FindClose.
struct TTopfieldSearchRec {
  std::int32_t Time = 0;    // MS-DOS date-time
  int WeekDay = 0;          // 1 is Sunday
  std::int64_t Size = 0;
  int Attr = 0;
  QString Name;
  int ExcludeAttr = -1;
  TDirEntryNode *Node = nullptr;  // the current match: the search position
  TEntryChain Listing;
};

struct TTopfieldFileInfo {
  QString Name;
  std::int64_t Size = 0;
  int Attr = 0;
  std::int32_t Time = 0;
  int WeekDay = 0;
};

class TTopfieldReceiver : public QObject {
public:
  // Binds the driver library NameOfDLL (DefaultDllName, "TFDLL.DLL" when
  // that is empty), makes the hidden window and prepares the driver. A
  // library that fails to load raises nothing: DllLoaded() tells.
  explicit TTopfieldReceiver(QObject *AOwner = nullptr);
  // Releases the library. A transfer still running is abandoned: its locks
  // are released and its library stays loaded until the process ends.
  ~TTopfieldReceiver() override;

  // Events, fired only when assigned, with this component as Sender.
  plat::TNotifyEvent OnBeforeNotifyDevice;
  plat::TNotifyEvent OnTryNotifyDevice;  // notifications declined: polling
  plat::TNotifyEvent OnAfterNotifyDevice;  // connected and identified
  plat::TNotifyEvent OnDeviceRemoved;
  plat::TNotifyEvent OnBeforeCopyFile;
  plat::TNotifyEvent OnAfterCopyFile;
  plat::TNotifyEvent OnCopyFileFailed;

  std::uint8_t AttemptRetry() const { return FAttemptRetry; }
  void SetAttemptRetry(std::uint8_t Value);
  int Files() const { return FFiles; }
  void SetFiles(int Value) { FFiles = Value; }
  // The receiver's fast mode as last confirmed (or stored while not
  // connected, to be sent at connection).
  bool TurboMode() const { return FTurboMode; }
  void SetTurboMode(bool Value);
  QString NameOfDLL() const { return FNameOfDLL; }
  void SetNameOfDLL(const QString &Value) { FNameOfDLL = Value; }

  bool Connected() const { return FConnected; }
  bool DllLoaded() const { return FDllLoaded; }
  bool Copying() const { return FCopying; }
  plat::HWND Handle() const { return FHandle; }
  std::uint32_t VendorID() const { return FVendorID; }
  std::uint32_t ProductID() const { return FProductID; }
  std::uint16_t DeviceVersion() const { return FDeviceVersion; }

  // Starts device detection, once per component. Raises EPvrError when the
  // library is missing, there is no window or it was started before, and
  // plat::EOutOfResources when the polling timer cannot be had.
  void StartDeviceNotification();
  bool ReadVidPid(std::uint32_t &VendorID, std::uint32_t &ProductID);
  bool ReadVersion(std::uint16_t &Version);

  // Command packets. The Boolean results tell whether the receiver answered
  // as expected; Code tells why not.
  bool ParsePacket(const std::uint8_t *Buf, int Count, std::uint32_t &Command, int &Error,
                   const std::uint8_t *&Data, int &DataLen);
  static int ProtocolErrorCode(int n);
  bool SendMakeDir(const QString &Path, int &Code);
  bool SendDelete(const QString &Path, int &Code);
  void ResetReceiver();
  bool QueryDiskSize(std::uint32_t &Total, std::uint32_t &Free, int &Code);
  bool GetDiskSpace(std::uint32_t &Total, std::uint32_t &Free);

  // Receiver paths: "#:\a\b" and relative paths to canonical ones ("\a\b").
  QString ToReceiverPath(const QString &Path) const;
  QString ResolvePath(const QString &Path) const;
  static QString ExtractPath(const QString &Path);
  static QString ExtractName(const QString &Path);
  static QString ExtractExt(const QString &Path);

  // Directory listing and search. A listing is a snapshot: FindNext sends
  // nothing. FindFirst and FindNext raise plat::EConvertError for an entry
  // whose date or time is invalid; the listing is freed all the same.
  bool ReadDirectory(const QString &Dir, const QString &Mask, int ExcludeAttr, TEntryChain &Head,
                     int &Code);
  bool NextMatchingEntry(TDirEntryNode *Node, TTopfieldSearchRec &SR, int &Code);
  static void FreeEntryNodes(TEntryChain &Head);
  static void FreeEntryList(TEntryChain &Node);
  int FindFirst(const QString &Path, int Attr, TTopfieldSearchRec &SR);
  int FindNext(TTopfieldSearchRec &SR);
  void FindClose(TTopfieldSearchRec &SR);
  static QString DirectoryMask(const QString &Mask);
  static bool MatchesFileMask(const QString &Name, const QString &Mask);
  static bool MatchWildcardPart(const QString &S, const QString &M);

  // File operations on canonical paths...
  bool DirExists(const QString &P);
  bool IsDirectoryEmpty(const QString &P);
  bool GetFileInfo(const QString &P, TTopfieldFileInfo &Info);
  // ... and on receiver paths ("#:" optional).
  bool DirectoryExists(const QString &Path);
  bool FileExists(const QString &Path);
  void MkDir(const QString &Path);  // raises EPvrError errDirOperation
  bool CreateDir(const QString &Path);
  void RmDir(const QString &Path);  // raises EPvrError errDirOperation
  bool RemoveDir(const QString &Path);
  bool DeleteFile(const QString &Path);
  // Starts a transfer between a receiver path and a local one (Windows
  // form); true when it runs. Its end arrives as OnAfterCopyFile or
  // OnCopyFileFailed.
  bool CopyFile(const QString &Source, const QString &Dest);
  int GetCopyPercent();

  // For tests: true when no other thread would have to wait for any of the
  // four locks.
  bool LocksFree() const;

protected:
  virtual void WndProc(plat::TMessage &Message);
  void DefaultHandler(plat::TMessage &Message);

private:
  struct TargetParts {
    QString Target, Parent, Name;
  };

  void MainWndProc(plat::TMessage &Message);
  void WMDeviceChange(plat::TMessage &Message);
  void WMTimer(plat::TMessage &Message);
  void WMCommand(plat::TMessage &Message);
  void DeviceArrived(plat::TMessage &Message);
  void DeviceRemoved(plat::TMessage &Message);
  void TransferEnded(plat::TMessage &Message);
  void AllocateHandle();
  void DeallocateHandle();
  void InitDriver();
  void StartPollingTimer();
  void StopPollingTimer();
  void EnterTransferLocks();
  void LeaveTransferLocks();
  void AbandonTransfer();
  bool Exchange(std::uint32_t Command, const void *Data, std::uint32_t Length, std::uint32_t Expected,
                std::uint32_t ReadSize, int &Code, const std::uint8_t **ReplyData = nullptr);
  bool ReadReply(std::uint32_t ReadSize, std::uint32_t &Command, int &Error, const std::uint8_t *&Data,
                 int &DataLen);
  int FailureCode(int n) const;
  void AppendNodes(TEntryChain &Head, TDirEntryNode *&Tail, const std::uint8_t *Data, int DataLen,
                   const std::shared_ptr<const TFileSearchInfo> &Info);
  TargetParts SplitTarget(const QString &Path, bool DropTrailing) const;

  std::uint32_t FTimerID = 0;
  std::uint32_t FTimerInterval = 1000;
  bool FNotifying = false;
  mutable std::recursive_mutex FDeviceLock;
  mutable std::recursive_mutex FDirLock;
  mutable std::recursive_mutex FDeleteLock;
  mutable std::recursive_mutex FTransferLock;
  bool FCopying = false;
  bool FTaskRunning = false;  // the library runs a task whose end has not come
  char FDriveChar = '#';
  QString FCurrentDir = "\\";
  bool FDllLoaded = false;
  plat::HWND FHandle = 0;
  std::uint32_t FVendorID = 0;
  std::uint32_t FProductID = 0;
  std::uint16_t FDeviceVersion = 0;
  bool FConnected = false;
  bool FTurboMode = false;
  std::uint8_t FAttemptRetry = 3;
  int FFiles = -1;
  QString FNameOfDLL;
  std::unique_ptr<std::uint8_t[]> FReplyBuf;
};
