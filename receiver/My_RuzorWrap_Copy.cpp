// The receiver wrapper's copy engine: one file or a wildcard set, local to
// local, to and from the receiver and from one receiver path to another,
// with the transfer's percentage as help text and the no-overwrite rule.
#include "My_RuzorWrap.h"

#include "RuzorFTP.h"
#include "RuzorWrap_Utils.h"
#include "TopfieldReceiver.h"

#include "EventLoop.h"
#include "FileLinks.h"
#include "FileSys.h"
#include "FtpClient.h"
#include "FtpErrors.h"

#include <exception>

namespace {

// How often a USB transfer's percentage is asked for while the wait blocks
// for the driver's completion message (program milliseconds).
constexpr double kPercentPollMs = 100;

bool HasWildcard(const QString &Path) { return Path.contains('*') || Path.contains('?'); }

QString NamePart(const QString &Path) {
  QString Dir, Name;
  SplitPath(Path, Dir, Name);
  return Name;
}

// A destination that ends with "\" is a folder: the source's name is added.
QString CompleteDestination(const QString &Source, const QString &Destination) {
  return NamePart(Destination).isEmpty() ? Destination + NamePart(Source) : Destination;
}

// The folder a wildcard path lists, as its entries name it.
QString ListedFolder(const QString &Path) {
  QString Folder, Name;
  SplitPath(Path, Folder, Name);
  if (Folder.endsWith('\\'))
    Folder.chop(1);
  return Folder;
}

// 1-based position of "#:", 0 when there is none.
int ReceiverMark(const QString &Path) { return static_cast<int>(Path.indexOf(QStringLiteral("#:"))) + 1; }

// Runs Close on every way out of a search, also when adding an entry raises.
template <class Close> class SearchCloser {
public:
  explicit SearchCloser(Close C) : FClose(std::move(C)) {}
  ~SearchCloser() { FClose(); }
  SearchCloser(const SearchCloser &) = delete;
  SearchCloser &operator=(const SearchCloser &) = delete;

private:
  Close FClose;
};

// A search that ends by finding nothing (more) has looked at the whole
// folder: the numbers of a file not found and of no more files. Any other
// code is a listing that failed.
bool SearchRanThrough(int Code) {
  return Code == static_cast<int>(plat::ERROR_FILE_NOT_FOUND) ||
         Code == static_cast<int>(plat::ERROR_NO_MORE_FILES);
}

// The local file system's search, in the form the receivers' searches take.
struct LocalSearch {
  static int FindFirst(const QString &Path, int Attr, plat::TSearchRec &SR) { return plat::FindFirst(Path, Attr, SR); }
  static int FindNext(plat::TSearchRec &SR) { return plat::FindNext(SR); }
  static void FindClose(plat::TSearchRec &SR) { plat::FindClose(SR); }
};

// Runs one search to its end, handing each entry found to AddEntry; the
// code it ended with.
template <class Rec, class Searcher, class Add>
int WalkSearch(Searcher &S, const QString &Path, int Mask, Add AddEntry) {
  Rec SR;
  SearchCloser Closer([&] { S.FindClose(SR); });
  int Code = S.FindFirst(Path, Mask, SR);
  for (; Code == 0; Code = S.FindNext(SR))
    AddEntry(SR);
  return Code;
}

// Whether the folder a failed wildcard listing was for is not there: a
// search of its own folder runs through without finding it, or that folder
// is missing too. The recorder and the servers refuse to list a missing
// folder, and that is a folder with no file to match, not a listing that
// failed; the root is always there.
template <class Rec, class Searcher>
bool FolderIsMissing(Searcher &S, const QString &Folder) {
  const qsizetype Cut = Folder.lastIndexOf('\\');
  if (Cut < 0)
    return false;
  bool Found = false;
  const int Code = WalkSearch<Rec>(S, Folder, plat::faDirectory, [&](const Rec &) { Found = true; });
  if (SearchRanThrough(Code))
    return !Found;
  return FolderIsMissing<Rec>(S, Folder.left(Cut));
}

// A listing of Path on a receiver: True when it ran through, or when the
// folder it was for is missing. A folder name the recorder cannot be told
// was never looked for.
template <class Rec, class Searcher, class Add>
bool ListReceiverFolder(Searcher &S, const QString &Path, const QString &Folder, int Mask, Add AddEntry) {
  const int Code = WalkSearch<Rec>(S, Path, Mask, AddEntry);
  if (SearchRanThrough(Code))
    return true;
  return Code != errBadPathName && FolderIsMissing<Rec>(S, Folder);
}

} // namespace

bool TRuzorWrapper::CopyFiles(const QString &Source, const QString &Destination, bool NoOverwrite,
                              bool NoWildcardWarning, const TWriteCheck &MayWrite) {
  const QString Src = MapRuzorPath(Source);
  const QString Dst = MapRuzorPath(Destination);
  ReportProgress(mlLog, "Copying File(s) " + Src + " to " + Dst);
  if (!HasWildcard(Src))
    return CopyOneFile(Src, Dst, NoOverwrite, mlLog, MayWrite);
  return ForEachMatch(Src, NoWildcardWarning, [&](const QString &Path, const QString &Name) {
    ReportProgress(mlLog, "Copying file from " + Path + " to " + Dst);
    if (TakesListedName(Name) && CopyOneFile(Path, Dst + Name, NoOverwrite, mlDebug, MayWrite))
      return true;
    ReportProgress(mlError, QStringLiteral("Error: 'CopyOneFile' failure"));
    return false;
  });
}

bool TRuzorWrapper::ForEachMatch(const QString &Path, bool NoWildcardWarning,
                                 const std::function<bool(const QString &FilePath, const QString &Name)> &Each) {
  // A listing that failed looked at nothing: the set fails, whatever the
  // script lets pass for an empty match.
  const bool Listed = BuildFileList(Path, 0);
  if (!Listed || FFileList.isEmpty())
    return NoWildcardMatch(Path, NoWildcardWarning && Listed);
  // An entry is the attribute character, the folder, "\" and the name.
  const qsizetype NameStart = 1 + ListedFolder(Path).size() + 1;
  bool All = true;
  const QStringList Entries = FFileList;
  for (const QString &Entry : Entries) {
    plat::ProcessMessages();
    if (!Each(Entry.mid(1), Entry.mid(NameStart)))
      All = false;
  }
  return All;
}

QString TRuzorWrapper::ListedNameFault(const QString &Name) {
  if (Name.isEmpty())
    return QStringLiteral("it is empty");
  if (Name == "." || Name == "..")
    return QStringLiteral("it names a folder, not a file in it");
  if (Name.contains('/') || Name.contains('\\'))
    return QStringLiteral("it holds a path separator");
  if (Name.contains('\r') || Name.contains('\n'))
    return QStringLiteral("it holds a line break");
  return {};
}

// The failure that follows a refused name tells no reason: it is told here.
bool TRuzorWrapper::TakesListedName(const QString &Name) {
  const QString Why = ListedNameFault(Name);
  if (Why.isEmpty())
    return true;
  // A control character would break the log's line: it shows as "?".
  QString Shown = Name;
  for (QChar &C : Shown)
    if (C.unicode() < 0x20)
      C = u'?';
  ReportProgress(mlLog, "Listed name \"" + Shown + "\" refused: " + Why);
  return false;
}

bool TRuzorWrapper::NoWildcardMatch(const QString &Path, bool NoWildcardWarning) {
  if (NoWildcardWarning) {
    ReportProgress(mlLog, "Unable to locate any files satisfying '" + Path + "' - warning suppressed by script");
    return true;
  }
  ReportProgress(mlError, "Error: Unable to locate any files satisfying '" + Path + "'");
  return false;
}

bool TRuzorWrapper::CopyOneFile(const QString &Source, const QString &Destination, bool NoOverwrite,
                                int Level, const TWriteCheck &MayWrite) {
  const QString Dst = CompleteDestination(Source, Destination);
  if (MayWrite && !MayWrite(Dst))
    return false;
  switch (ReceiverMark(Source) + ReceiverMark(Dst)) {
  case 0: {
    ReportProgress(Level, "Copying '" + Source + "' to '" + Dst + "'");
    if (plat::CopyFile(Source, Dst, NoOverwrite)) {
      ReportProgress(Level, "Successfully copied " + Source + " to " + Dst);
      return true;
    }
    break;
  }
  case 1:
    return CopyWithRuzor(Source, Dst, NoOverwrite, Level);
  case 2:
    // Receiver to receiver: down into the staging file, then up again. A
    // staging file a failed second leg leaves goes with the next wrapper.
    if (!StagingFileReady())
      break;
    if (!CopyWithRuzor(Source, FTempFileName, false, Level) ||
        !CopyWithRuzor(FTempFileName, Dst, NoOverwrite, Level))
      return false;
    plat::DeleteFile(FTempFileName);
    return true;
  default:
    // "#:" inside a path rather than at its start: no side can be told
    // apart, so nothing is copied and that is no success.
    break;
  }
  ReportProgress(mlError, "Error: Failed to copy " + Source + " to " + Dst);
  return false;
}

bool TRuzorWrapper::CopyWithRuzor(const QString &Source, const QString &Destination, bool NoOverwrite,
                                  int Level) {
  // A session lost during the transfer fails the statement.
  const TFtpSessionGuard Session(*this);
  const QString SrcName = NamePart(Source);
  const QString Dst = CompleteDestination(Source, Destination);
  if (NoOverwrite && FConnectionMode != cmDemo && AnyFileExists(Dst)) {
    if (FExistingIsNotError) {
      ReportProgress(mlLog, Dst + " already exists and not overwritten");
      return true;
    }
    ReportProgress(mlError, "Error: " + Dst + " already exists and not overwritten");
    return false;
  }
  const bool SourcePresent = AnyFileExists(Source) || (FConnectionMode == cmDemo && Source.contains(':'));
  if (!SourcePresent) {
    ReportProgress(mlError, "Error: Unable to locate \"" + SrcName + "\" in selected directory");
    return false;
  }
  ReportProgress(Level, "Copying '" + SrcName + "' to '" + Dst + "'");
  FCopyFinished = false;
  FCopyFailed = false;
  FDemoProgress = 0;
  if (!StartCopy(Source, Dst)) {
    ReportFtpRefusal();
    ReportProgress(mlError, "Error: Failed to copy '" + SrcName + "' to '" + Dst + "'");
    return false;
  }
  WaitForCopy();
  if (FCopyFailed) {
    ReportProgress(mlError, "Error: Failure during copy of '" + SrcName + "' to '" + Dst + "'");
    return false;
  }
  PreserveSourceDate(Source, Dst);
  ClearReadOnlyAttr(Dst);
  ReportProgress(Level, "Successfully copied '" + SrcName + "' to '" + Dst + "'");
  return true;
}

bool TRuzorWrapper::StartCopy(const QString &Source, const QString &Destination) {
  try {
    switch (FConnectionMode) {
    case cmDemo:
      FDemoProgress = 0;
      return true;
    case cmUSB:
      return FReceiver && FReceiver->CopyFile(Source, Destination);
    case cmFTP: {
      // The transfer is over when the call returns.
      const bool Copied = FRuzorFTP && FRuzorFTP->CopyFile(Source, Destination);
      FCopyFinished = true;
      return Copied;
    }
    default:
      return false;
    }
  } catch (const std::exception &) {
    ReportProgress(mlError, QStringLiteral("Error: File copy exception failure"));
    return false;
  }
}

QString TRuzorWrapper::StagingFileName() {
  const QString Folder = plat::GetTempPath();
  return Folder.isEmpty() ? QString() : Folder + QStringLiteral("RuzorWrapper.tmp");
}

// The staging file's folder must still be the user's own, so that no one
// else can put anything under its name. Whatever the user's own earlier
// work left there goes first: the download then writes a file of its own,
// never through a link.
bool TRuzorWrapper::StagingFileReady() {
  if (FTempFileName.isEmpty() || StagingFileName() != FTempFileName)
    return false;
  plat::DeleteFile(FTempFileName);
  return !plat::IsSymLink(FTempFileName);
}

// Shows the percentage until the transfer has ended. A USB transfer ends
// by the driver's completion message, or as failed once the receiver holds
// it no more: removed, released, or announced again and not identified,
// which drops the transfer without any event. The wait blocks for messages
// rather than spinning, waking to ask for the percentage.
void TRuzorWrapper::WaitForCopy() {
  ShowHelp(QStringLiteral("Copy 0% complete"));
  for (;;) {
    if (FConnectionMode == cmUSB && !FCopyFinished)
      plat::WaitForMessages(kPercentPollMs);
    else
      plat::ProcessMessages();
    if (FConnectionMode == cmUSB && !(FReceiver && FReceiver->Connected() && FReceiver->Copying()))
      EndWaitedCopyAsFailed();
    const int Percent = GetCopyProgress();
    ShowHelp("Copy " + QString::number(Percent) + "% complete");
    if (FCopyFinished)
      return;
  }
}

int TRuzorWrapper::GetCopyProgress() {
  switch (FConnectionMode) {
  case cmDemo:
    FDemoProgress += 10;
    Delay(0.2);
    if (FDemoProgress >= 100)
      FCopyFinished = true;
    return FDemoProgress;
  case cmUSB:
    return FReceiver ? static_cast<std::uint16_t>(FReceiver->GetCopyPercent()) : 0;
  default:
    return 100;
  }
}

// Files only (mask 0 in both callers). A receiver path in demonstration
// mode lists nothing, and so does a folder that does not exist; a receiver
// path without a connection object (the firmware load closed the
// USB connection for good) cannot be listed at all.
bool TRuzorWrapper::BuildFileList(const QString &Path, int AttrMask) {
  FFileList.clear();
  const int Mask = AttrMask & plat::faAnyFile;
  const QString Folder = ListedFolder(Path);
  const auto Add = [&](const auto &SR) { AddFoundFile(Folder, SR.Name, SR.Attr); };
  if (!Path.startsWith(QStringLiteral("#:"))) {
    LocalSearch Local;
    return !plat::DirectoryExists(Folder) || SearchRanThrough(WalkSearch<plat::TSearchRec>(Local, Path, Mask, Add));
  }
  switch (FConnectionMode) {
  case cmDemo:
    return true;
  case cmUSB:
    return FReceiver && ListReceiverFolder<TTopfieldSearchRec>(*FReceiver, Path, Folder, Mask, Add);
  case cmFTP: {
    if (!FRuzorFTP)
      return false;
    // A listing the lost session could not give is no empty folder.
    const TFtpSessionGuard Session(*this);
    return ListReceiverFolder<plat::TSearchRec>(*FRuzorFTP, Path, Folder, Mask, Add);
  }
  default:
    return false;
  }
}

void TRuzorWrapper::AddFoundFile(const QString &Folder, const QString &Name, int Attr) {
  if ((Attr & plat::faDirectory) && (Name == "." || Name == ".."))
    return;
  FFileList << QChar(Attr & 0xFF) + Folder + "\\" + Name;
}

// A download over FTP takes the time stamp of the server's listing; every
// other copy keeps the time its transfer gave it.
bool TRuzorWrapper::PreserveSourceDate(const QString &Source, const QString &Destination) {
  if (Source.isEmpty()) {
    ReportProgress(mlDebug, QStringLiteral("Null string input into \"PreserveSourceDate\""));
    return false;
  }
  if (!Source.startsWith('#') || FConnectionMode != cmFTP || !FFTPClient)
    return true;
  plat::FtpSearchRec Rec;
  bool Stamped = false;
  try {
    if (FFTPClient->FindFile(Source.mid(2).left(512), Rec) == 0)
      Stamped = plat::FileSetDate(Destination, Rec.Time) == 0;
  } catch (const std::exception &) {
    Stamped = false;
  }
  FFTPClient->FindClose(Rec);
  return Stamped;
}
