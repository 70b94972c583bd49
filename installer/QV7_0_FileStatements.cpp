// How the script names files and folders (path resolution and the C: write
// guard) and the statements that act on them: "CopyFile:", "LoadFw:",
// "DeleteFile:", "MkDir:" and "RmDir:".
#include "QV7_0_p.h"

#include "My_RuzorWrap.h"

#include "EventLoop.h"
#include "FileSys.h"
#include "Paths.h"

#include <algorithm>

namespace {

const QString kNoWildcardWarning = QStringLiteral(":NoWildcardWarning");
const QString kNoOverwrite = QStringLiteral(":NoOverwrite");

bool IsBareName(const QString &path) {
  return !path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char('/'));
}

// The file statements know a receiver path by its first character.
bool IsReceiverPath(const QString &path) { return path.startsWith(QLatin1Char('#')); }

bool IsSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// Lower case for the letters A to Z only, as the guard compares.
QString LowerAZ(QString s) {
  for (QChar &c : s)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + ('a' - 'A'));
  return s;
}

// The folder part the guard examines: the lower-cased path without the
// characters after its last separator; a path without separators whole.
QString GuardFolderPart(const QString &path) {
  QString folder = LowerAZ(path);
  while (!IsBareName(folder) && !IsSeparator(folder.back()))
    folder.chop(1);
  return folder;
}

} // namespace

QString ResolveScriptPath(const QString &PathText, bool AsDestination) {
  QString path = Trim(PathText);
  if (IsBareName(path)) {
    const QString sub = AsDestination ? QStringLiteral("Destination") : QStringLiteral("Source");
    path = plat::DirectoryExists(WorkDir + sub) ? WorkDir + sub + QLatin1Char('\\') + path
                                                : WorkDir + path;
  }
  if (AsDestination && (path.size() < 2 || path[1] != QLatin1Char(':')))
    path.prepend(QStringLiteral("#:"));
  return path;
}

namespace {

// The texts the lower-cased folder part of a path is searched for, one for
// each allowed place; the working folder in the C: form of the place it is.
QStringList AllowedPlaceTexts() {
  return {LowerAZ(plat::DriveCForm(WorkDir)),
          QStringLiteral("c:\\program files\\wexl\\"),
          QStringLiteral("\\temp\\"),
          QStringLiteral("/temp/"),
          QStringLiteral("/temp\\"),
          QStringLiteral("\\temp/"),
          QStringLiteral("startup"),
          QStringLiteral("desktop")};
}

bool NamesAllowedPlace(const QString &folder) {
  for (const QString &place : AllowedPlaceTexts())
    if (folder.contains(place))
      return true;
  return false;
}

// The folder of the allowed place `place` (one of AllowedPlaceTexts) that
// `written` names: `written` up to the separator that ends the part holding
// the text's last character; empty when `written` does not name it.
QString NamedPlaceFolder(const QString &written, const QString &place) {
  const QString folder = GuardFolderPart(written);
  const qsizetype at = folder.indexOf(place);
  if (at < 0)
    return {};
  for (qsizetype i = at + std::max<qsizetype>(place.size(), 1) - 1; i < folder.size(); ++i)
    if (IsSeparator(folder[i]))
      return written.left(i + 1);
  return {};
}

// Whether `landing` (a C: form) lies inside the folder of an allowed place
// that `written` names, that folder resolved as a write to it would be: a
// place that is itself a link is taken where it leads, and a link further
// in cannot take a write out of it.
bool InsideNamedPlace(const QString &written, const QString &landing) {
  for (const QString &place : AllowedPlaceTexts()) {
    const QString folder = NamedPlaceFolder(written, place);
    if (!folder.isEmpty() && landing.startsWith(plat::DriveCForm(folder)))
      return true;
  }
  return false;
}

} // namespace

// The guard judges where a path leads, not how it is spelt: another drive
// letter can name the folder of drive C: (Z: is the whole file system), ".."
// can leave an allowed folder, and a link can lead into the home folder. So
// the target is judged in the C: form of the place the write lands in: it
// may land in an allowed place, or inside the resolved folder of the
// allowed place its path names (a desktop folder that is a link to one of
// another name is still the desktop).
bool IsWriteAllowedAt(const QString &Target) {
  const QString landing = plat::DriveCForm(Target);
  if (!landing.contains(QStringLiteral("C:")) && !landing.contains(QStringLiteral("c:")))
    return true;
  return NamesAllowedPlace(GuardFolderPart(landing)) ||
         InsideNamedPlace(plat::ExpandFileName(Target), landing);
}

// The message shows `Path`, as the statement gives it.
bool IsWriteAllowed(const QString &Path, const QString &Target) {
  if (IsWriteAllowedAt(Target))
    return true;
  InstallFailed = true;
  ReportMsg(2, QStringLiteral("Error: Attempting illegal write to C: drive (") + Path +
                   QLatin1Char(')'));
  return false;
}

bool IsWriteAllowed(const QString &Path) { return IsWriteAllowed(Path, Path); }

bool TargetDirExists(const QString &Path) {
  if (IsReceiverPath(Path))
    return Ruzor->RuzorDirectoryExists(Path);
  return plat::DirectoryExists(Path);
}

CopyArgs SplitCopyArgs(QString Arg) {
  CopyArgs args;
  const qsizetype noWarn = Arg.indexOf(kNoWildcardWarning);
  if (noWarn >= 0) {
    args.NoWildcardWarning = true;
    // The flag and up to 12 characters after it.
    Arg.remove(noWarn, 30);
    Arg = Trim(Arg);
  }
  // At the very start ":NoOverwrite" would be the source, not a flag.
  const qsizetype noOverwrite = Arg.indexOf(kNoOverwrite);
  if (noOverwrite >= 1) {
    args.NoOverwrite = true;
    Arg.remove(noOverwrite - 1, 100);
    Arg = Trim(Arg);
  }
  // Without " to " the source is empty and the destination starts at the
  // fourth character, as if " to " stood just before the text.
  const qsizetype to = Arg.indexOf(QStringLiteral(" to "));
  if (to >= 0)
    args.Source = Trim(Arg.left(to));
  args.Destination = Trim(Arg.mid(to + 4, 100));
  return args;
}

void TMainForm::DoCopyFile(const QString &Arg) {
  const CopyArgs args = SplitCopyArgs(Arg);
  const QString source = ResolveScriptPath(args.Source, false);
  const QString destination = ResolveScriptPath(args.Destination, true);
  // The guard judges each file at its own target, as the copy writes it
  // (a wildcard set's destination joined with each name), just before that
  // file is written; it reports and fails the run itself, and the wrapper
  // reports each copy.
  const auto mayWrite = [](const QString &Target) { return IsWriteAllowed(Target); };
  if (!Ruzor->CopyFiles(source, destination, args.NoOverwrite, args.NoWildcardWarning, mayWrite))
    InstallFailed = true;
}

void TMainForm::DoLoadFw(const QString &Arg) {
  // A bare name always means the "Source" folder; any other path is taken
  // as written, never as a receiver path.
  const QString path = IsBareName(Arg) ? WorkDir + QStringLiteral("Source\\") + Arg : Arg;
  const qsizetype ext = path.indexOf(QStringLiteral(".tfd"));
  const bool valid = plat::FileExists(path) && ext >= 0 && ext + 4 == path.size();
  if (!valid) {
    ReportMsg(2, QStringLiteral("Error: Invalid/Missing firmware file"));
    InstallFailed = true;
    return;
  }
  if (!Ruzor->LoadFirmware(ConnMode, path, WorkDir))
    InstallFailed = true;
}

namespace {

void ReportOutcome(bool ok, const QString &done, const QString &failed) {
  if (ok) {
    ReportMsg(4, done);
    return;
  }
  ReportMsg(2, failed);
  InstallFailed = true;
}

void DeleteFileStatement(const QString &arg) {
  QString path = Trim(ResolveScriptPath(arg, true));
  const qsizetype noWarn = path.indexOf(kNoWildcardWarning);
  const bool noWildcardWarning = noWarn >= 0;
  if (noWildcardWarning)
    path = Trim(path.remove(noWarn, kNoWildcardWarning.size()));
  // The guard judges the path the delete is handed: the flag taken out of
  // it can change where its ".." parts lead.
  if (!IsWriteAllowed(arg, path)) {
    ReportMsg(2, QStringLiteral("Error: ") + Quoted(arg) +
                     QStringLiteral(" is protected by Installer so unable to delete"));
    return;
  }
  ReportMsg(4, QStringLiteral("Deleting: ") + arg);

  // The local call takes no wildcards; the wrapper's does.
  bool ok = true;
  if (ConnMode != cmDemo)
    ok = IsReceiverPath(path) ? Ruzor->DeleteFiles(path, noWildcardWarning) : plat::DeleteFile(path);
  ReportOutcome(ok, QStringLiteral("Successfully deleted ") + Quoted(path),
                QStringLiteral("Error: Failed to delete ") + Quoted(path));
}

void MkDirStatement(const QString &arg) {
  QString path = Trim(ResolveScriptPath(arg, true));
  if (path.endsWith(QLatin1Char('\\')))
    path.chop(1);
  if (TargetDirExists(path)) {
    ReportMsg(4, QStringLiteral("Directory ") + Quoted(path) + QStringLiteral(" already exists"));
    return;
  }
  ReportMsg(4, QStringLiteral("Making directory ") + Quoted(path));
  bool ok = true;
  if (ConnMode != cmDemo)
    ok = IsReceiverPath(path) ? Ruzor->RuzorCreateDir(path) : plat::CreateDir(path);
  ReportOutcome(ok, QStringLiteral("Successfully made directory ") + Quoted(path),
                QStringLiteral("Error: Failed to make directory ") + Quoted(path));
}

void RmDirStatement(const QString &arg) {
  const QString path = Trim(ResolveScriptPath(arg, true));
  if (ConnMode != cmDemo && !TargetDirExists(path)) {
    ReportMsg(4, QStringLiteral("Directory ") + Quoted(path) + QStringLiteral(" already deleted"));
    return;
  }
  ReportMsg(4, QStringLiteral("Deleting directory ") + Quoted(path));
  bool ok = true;
  if (ConnMode != cmDemo && IsReceiverPath(path)) {
    ok = Ruzor->RuzorRemoveDir(path);
  } else if (ConnMode != cmDemo) {
    ok = plat::RemoveDir(path);
    if (!ok)
      ReportMsg(4, QStringLiteral("IO failure deleting ") + path);
  }
  ReportOutcome(ok, QStringLiteral("Successfully deleted directory ") + Quoted(path),
                QStringLiteral("Error: Failed to delete directory ") + Quoted(path));
}

} // namespace

// Each file statement lets the window handle its pending messages once
// when it is done.
void TMainForm::DoDeleteFile(const QString &Arg) {
  DeleteFileStatement(Arg);
  plat::ProcessMessages();
}

void TMainForm::DoMkDir(const QString &Arg) {
  MkDirStatement(Arg);
  plat::ProcessMessages();
}

void TMainForm::DoRmDir(const QString &Arg) {
  RmDirStatement(Arg);
  plat::ProcessMessages();
}
