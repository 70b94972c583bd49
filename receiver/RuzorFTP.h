// The receiver's disk over FTP: receiver paths ("#:\ProgramFiles\x.dat")
// turned into server paths, log-on and log-off, a file search over the
// server's listings, folder and file operations, transfers, reboot,
// keep-alive and the receiver's turbo mode, each by one call of the client.
#pragma once

#include "FileSys.h"
#include "FtpClient.h"

#include <QString>

#include <cstdint>

// How this server switches the receiver's turbo mode; found out once per
// log-on, at the first SetTurbo.
enum TTurboMethod : std::uint8_t {
  tmUnknown = 0,      // not yet found out
  tmNone = 1,         // not at all
  tmTurboFolder = 2,  // through the parallel "/turbo" folder tree
  tmSiteCommand = 3,  // through "SITE TURBO ON" and "SITE TURBO OFF"
};

// Every operation blocks until the server has answered and reports failure
// by its result only (False, or a non-zero search code); the messages are
// the wrapper's. The search raises plat::Exception for a folder part without
// "#:\" and passes on what the client raises; only CloseComms swallows the
// errors of the log-off.
class TRuzorFTP {
public:
  // The client is not owned: the wrapper creates and frees it, after this
  // object.
  explicit TRuzorFTP(plat::FtpClient *AClient);
  ~TRuzorFTP();
  TRuzorFTP(const TRuzorFTP &) = delete;
  TRuzorFTP &operator=(const TRuzorFTP &) = delete;

  // The client's error code right after the last log-on attempt.
  int GetFTPOpenComms_ErrCode() const { return FOpenErrCode; }
  bool OpenComms(const QString &Server, const QString &User, const QString &Password, int Port);
  bool CloseComms();  // always True
  bool ResetRuzor();
  bool LoadNewFirmware(const QString &FileName);
  bool MkDir(const QString &Path);
  bool FileExists(const QString &Path);
  bool DirectoryExists(const QString &Path);  // case-sensitive
  int FindFirst(const QString &Path, int Attr, plat::TSearchRec &F);
  int FindNext(plat::TSearchRec &F);
  void FindClose(plat::TSearchRec &F);
  bool CopyFile(const QString &Source, const QString &Dest);
  bool DeleteFile(const QString &Path);
  bool RmDir(const QString &Path);
  bool KeepConnectionAlive();  // not counted as activity

  // Switches turbo mode by this server's method; TurboActive() tells the
  // outcome.
  void SetTurbo(bool Value);

  bool TurboActive() const { return FTurboActive; }
  TTurboMethod TurboMethod() const { return FTurboMethod; }
  // Tick count at the start of the last operation that counts as activity.
  std::uint32_t LastActivity() const { return FLastActivity; }

private:
  QString ToServerPath(const QString &Path) const;
  static QString RemoveTrailingSlash(const QString &Path);
  bool DetectTurboMethod();
  void RenewSession();
  bool ProbeTurboFolder(const QString &Sub);
  int SelectFolder(const QString &Path, QString &Name);
  void Stamp();
  int TakeFound(int Code, plat::TSearchRec &F) const;

  plat::FtpClient *FClient;
  int FOpenErrCode = 0;
  plat::FtpSearchRec FSearchRec;
  std::uint32_t FLastActivity = 0;
  bool FTurboActive = false;
  TTurboMethod FTurboMethod = tmUnknown;
  // The server folder the last successful change of folder selected; "\"
  // (no server path) when the cache is cleared.
  QString FCurrentDir;
};
