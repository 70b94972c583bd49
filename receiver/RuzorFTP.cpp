// The receiver's disk over FTP.
#include "RuzorFTP.h"

#include "RuzorWrap_Utils.h"

#include "Clock.h"
#include "WinTypes.h"

namespace {

const QString kRoot = QStringLiteral("\\");  // matches no server path: the folder cache is empty

// Closes the search on every way out, also when it raises.
class SearchGuard {
public:
  SearchGuard(TRuzorFTP &Ftp, plat::TSearchRec &F) : FFtp(Ftp), FRec(F) {}
  ~SearchGuard() { FFtp.FindClose(FRec); }
  SearchGuard(const SearchGuard &) = delete;
  SearchGuard &operator=(const SearchGuard &) = delete;

private:
  TRuzorFTP &FFtp;
  plat::TSearchRec &FRec;
};

} // namespace

TRuzorFTP::TRuzorFTP(plat::FtpClient *AClient) : FClient(AClient) {
  FClient->OnSessionRenewed = [this](QObject *) { RenewSession(); };
}

TRuzorFTP::~TRuzorFTP() { FClient->OnSessionRenewed = nullptr; }

bool TRuzorFTP::OpenComms(const QString &Server, const QString &User, const QString &Password,
                          int Port) {
  FTurboActive = false;
  FTurboMethod = tmUnknown;
  FCurrentDir = kRoot;
  FClient->SetServerName(Server);
  FClient->SetUserName(User);
  FClient->SetPassword(Password);
  FClient->SetServerPort(Port);
  FClient->Connect();
  const bool connected = FClient->Connected();
  FOpenErrCode = static_cast<int>(FClient->LastError());
  Stamp();
  return connected;
}

bool TRuzorFTP::CloseComms() {
  Stamp();
  if (FTurboActive)
    SetTurbo(false);
  try {
    FClient->Disconnect();
  } catch (...) {
    // Logging off cannot fail in a way that matters: the connection ends.
  }
  return true;
}

void TRuzorFTP::SetTurbo(bool Value) {
  FCurrentDir = kRoot;  // the mapping may change: select the folder again
  if (FTurboMethod == tmUnknown)
    DetectTurboMethod();
  switch (FTurboMethod) {
  case tmNone:
    FTurboActive = false;
    break;
  case tmTurboFolder:
    FTurboActive = Value;
    // Back on plain paths, this leaves the server in "/" rather than in
    // the turbo tree.
    if (!Value)
      FileExists(QStringLiteral("#:\\dummy.txt"));
    break;
  case tmSiteCommand:
    // Turbo counts as still on only when the server refuses to switch it off.
    FTurboActive = Value ? FClient->SendCommand(QStringLiteral("SITE TURBO ON"))
                         : !FClient->SendCommand(QStringLiteral("SITE TURBO OFF"));
    break;
  case tmUnknown:
    break;
  }
}

// The client logged on again after a transfer that broke off. The new
// session is made the one it replaces in the order a turbo switch takes:
// turbo switched by command goes on again first (the folder method needs
// nothing, its paths are ours), since it may change the mapping and put
// the session back at the top; then the folder cache is cleared and the
// folder it named is selected again.
void TRuzorFTP::RenewSession() {
  const QString Dir = FCurrentDir;
  if (FTurboActive && FTurboMethod == tmSiteCommand)
    FTurboActive = FClient->SendCommand(QStringLiteral("SITE TURBO ON"));
  FCurrentDir = kRoot;
  if (Dir != kRoot && FClient->SetCurrentDirectory(Dir))
    FCurrentDir = Dir;
}

bool TRuzorFTP::DetectTurboMethod() {
  FTurboActive = false;
  FTurboMethod = tmNone;
  if (FClient->SendCommand(QStringLiteral("SITE TURBO OFF"))) {
    FTurboMethod = tmSiteCommand;
    return true;
  }
  if (!ProbeTurboFolder(QStringLiteral("\\ProgramFiles")))
    ProbeTurboFolder(QStringLiteral("\\DataFiles"));
  return FTurboMethod != tmNone;
}

// Turbo is off while probing, so neither path is redirected.
bool TRuzorFTP::ProbeTurboFolder(const QString &Sub) {
  if (!DirectoryExists("#:" + Sub) || !DirectoryExists("#:\\turbo" + Sub))
    return false;
  FTurboMethod = tmTurboFolder;
  return true;
}

bool TRuzorFTP::ResetRuzor() {
  Stamp();
  return FClient->SendCommand(QStringLiteral("SITE REBOOT"));
}

bool TRuzorFTP::KeepConnectionAlive() { return FClient->SendCommand(QStringLiteral("REST 0")); }

bool TRuzorFTP::LoadNewFirmware(const QString &FileName) {
  Stamp();
  return CopyFile(FileName, QStringLiteral("#:\\firmware\\"));
}

int TRuzorFTP::FindFirst(const QString &Path, int Attr, plat::TSearchRec &F) {
  Stamp();
  QString Name;
  const int Code = SelectFolder(Path, Name);
  if (Code != 0)
    return TakeFound(Code, F);
  // The client lists from the server every time, never from a cache.
  return TakeFound(FClient->FindFirst(Name, Attr, FSearchRec), F);
}

// Makes the server's current folder that of Path's folder part, unless the
// cache says it is already; Name is Path's name part.
int TRuzorFTP::SelectFolder(const QString &Path, QString &Name) {
  QString Dir;
  SplitPath(Path, Dir, Name);
  if (!Dir.contains(QStringLiteral("#:\\")))
    throw plat::Exception("FindFirst('" + Path + "') should contain #:\\");
  // "#:\" stays as it is; "#:\ProgramFiles\" becomes "#:\ProgramFiles".
  if (Dir.indexOf('\\') != Dir.size() - 1)
    Dir.chop(1);
  const QString S = ToServerPath(Dir);
  if (S == FCurrentDir)
    return 0;
  if (!FClient->SetCurrentDirectory(S)) {
    const int Code = static_cast<int>(FClient->LastError());
    if (Code == 0)
      throw plat::Exception(QStringLiteral("FindFirst error, SetCurrentDirectory returned 0"));
    FCurrentDir = kRoot;
    return Code;
  }
  FCurrentDir = S;
  return 0;
}

int TRuzorFTP::FindNext(plat::TSearchRec &F) {
  Stamp();
  return TakeFound(FClient->FindNext(FSearchRec), F);
}

void TRuzorFTP::FindClose(plat::TSearchRec &F) {
  Stamp();
  FClient->FindClose(FSearchRec);
}

// The search of the one name rather than a listing of its whole folder,
// wherever the server allows it: the answer is the same.
bool TRuzorFTP::FileExists(const QString &Path) {
  Stamp();
  plat::TSearchRec F;
  SearchGuard Closer(*this, F);
  QString Name;
  return SelectFolder(Path, Name) == 0 && FClient->FindFile(Name, FSearchRec) == 0;
}

bool TRuzorFTP::DirectoryExists(const QString &Path) {
  Stamp();
  QString Dir, Name;
  SplitPath(RemoveTrailingSlash(Path), Dir, Name);
  plat::TSearchRec F;
  SearchGuard Closer(*this, F);
  for (int Code = FindFirst(Dir, plat::faDirectory, F); Code == 0; Code = FindNext(F))
    if ((F.Attr & plat::faDirectory) && F.Name == Name)
      return true;
  return false;
}

bool TRuzorFTP::MkDir(const QString &Path) {
  Stamp();
  return FClient->CreateDirectory(ToServerPath(RemoveTrailingSlash(Path)));
}

bool TRuzorFTP::RmDir(const QString &Path) {
  Stamp();
  return FClient->RemoveDirectory(ToServerPath(Path));
}

bool TRuzorFTP::DeleteFile(const QString &Path) {
  Stamp();
  return FClient->DeleteFile(ToServerPath(Path));
}

// Exactly one side must be on the receiver, and a local folder part must
// hold no '#'. Transfers use absolute server paths and leave the server's
// current folder alone.
bool TRuzorFTP::CopyFile(const QString &Source, const QString &Dest) {
  Stamp();
  QString SrcDir, SrcName, DstDir, DstName;
  SplitPath(Source, SrcDir, SrcName);
  SplitPath(Dest, DstDir, DstName);
  if (DstName.isEmpty())
    DstName = SrcName;
  if (DstDir.startsWith('#') && !SrcDir.contains('#'))
    return FClient->PutFile(Source, ToServerPath(DstDir) + DstName);
  if (SrcDir.startsWith('#') && !DstDir.contains('#')) {
    const QString Local = DstDir + DstName;
    // A local file of that name from before proves nothing: the download
    // itself must have succeeded.
    return FClient->GetFile(ToServerPath(Source), Local) && plat::FileExists(Local);
  }
  return false;
}

QString TRuzorFTP::ToServerPath(const QString &Path) const {
  QString S = Path;
  S.replace('\\', '/');
  const qsizetype Mark = S.indexOf(QStringLiteral("#:"));
  if (Mark >= 0)
    S.remove(0, Mark + 2);
  if (FTurboActive && FTurboMethod == tmTurboFolder)
    S.prepend(QStringLiteral("/turbo"));
  return S;
}

QString TRuzorFTP::RemoveTrailingSlash(const QString &Path) {
  if (Path.endsWith('/') || Path.endsWith('\\'))
    return Path.left(Path.size() - 1);
  return Path;
}

void TRuzorFTP::Stamp() { FLastActivity = plat::GetTickCount(); }

// The found entry's fields, or cleared ones when nothing was found.
int TRuzorFTP::TakeFound(int Code, plat::TSearchRec &F) const {
  const bool Found = Code == 0;
  F.Name = Found ? FSearchRec.Name : QString();
  F.Time = Found ? FSearchRec.Time : 0;
  F.Size = Found ? FSearchRec.Size : 0;
  F.Attr = Found ? FSearchRec.Attr : 0;
  return Code;
}
