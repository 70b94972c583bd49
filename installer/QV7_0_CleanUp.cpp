// The clean-up statements: emptying and removing the working folder's
// "Source" folder, and clearing the working folder of all but the
// package's own files and the logs.
#include "QV7_0_p.h"

#include "ShortStrUtils.h"

#include "FileLinks.h"
#include "FileSys.h"
#include "Paths.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

// One clean-up deletes at most this many files.
constexpr std::size_t kMaxDeletions = 200;
constexpr double kSourcePauseSeconds = 0.1;

const QString kQuotedSource = QStringLiteral("\"Source\"");

// The package's own support files.
const std::array<QString, 15> kPackageFiles = {
    QStringLiteral("DelZip179.dll"),     QStringLiteral("tfWinUsb.DLL"),
    QStringLiteral("Installer.cfg"),     QStringLiteral("Brenwick.exe"),
    QStringLiteral("Splash.jpg"),        QStringLiteral("Quorvale.ini"),
    QStringLiteral("TFDN_USB.exe"),      QStringLiteral("Vista.dll"),
    QStringLiteral("XP.dll"),            QStringLiteral("SetUp.exe"),
    QStringLiteral("Quorvale.exe"),      QStringLiteral("Install Error.txt"),
    QStringLiteral("Install Success.txt"), QStringLiteral("FwLoad.tap"),
    QStringLiteral("vUrN.tfd")};

// The device census's stand-in for the system library SetupApi.dll, which
// on Windows lies in the system folder and never in the working folder;
// here it lies beside the program.
const QString kSetupApiStandIn = QStringLiteral("SetupApi.dll");

QString LowerAZ(const QString &s) {
  QString lower = s;
  for (QChar &c : lower)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + ('a' - 'A'));
  return lower;
}

// The paths of the files one clean-up deletes. Past the limit each further
// file takes the last place, so the first 199 found and the last are kept.
class DeletionList {
public:
  void Add(const QString &Path) {
    if (FPaths.size() < kMaxDeletions)
      FPaths.push_back(Path);
    else
      FPaths.back() = Path;
  }

  // Deletes every listed file, pausing PauseSeconds after each (processing
  // window messages) when that is positive; failures are logged.
  void DeleteAll(double PauseSeconds) const {
    for (const QString &path : FPaths) {
      if (!plat::DeleteFile(path))
        ReportMsg(4, QStringLiteral("IO failure deleting ") + path);
      if (PauseSeconds > 0)
        Pause(PauseSeconds, true);
    }
  }

private:
  std::vector<QString> FPaths;
};

// Every entry directly in Folder (ending in "\") that is no folder and that
// Wanted accepts by name. A link to a folder counts as a folder; a link to
// a file, or one whose target is gone, is listed as itself, so deleting it
// leaves its target alone.
DeletionList FilesIn(const QString &Folder, const std::function<bool(const QString &)> &Wanted) {
  DeletionList list;
  plat::TSearchRec rec;
  for (int found = plat::FindFirst(Folder + QStringLiteral("*.*"), plat::faAnyFile, rec); found == 0;
       found = plat::FindNext(rec))
    if (!(rec.Attr & plat::faDirectory) && Wanted(rec.Name))
      list.Add(Folder + rec.Name);
  plat::FindClose(rec);
  return list;
}

} // namespace

void InitKeepFiles() {
  KeepFiles.fill(QString());
  int slot = 1;
  for (const QString &name : kPackageFiles)
    KeepFiles[slot++] = name;
  KeepFiles[slot++] = kSetupApiStandIn;
  // Linux lets a running program's file be deleted: spare it by name.
  KeepFiles[slot] = plat::ExtractFileName(plat::ExeName());
}

bool IsKeptFile(const QString &FileName) {
  const QString name = LowerAZ(FileName);
  if (name.contains(QStringLiteral(".log")))
    return true;
  return std::any_of(KeepFiles.begin() + 1, KeepFiles.end(), [&](const QString &kept) {
    return !kept.isEmpty() && LowerAZ(kept) == name;
  });
}

void TMainForm::ClearSourceDir() {
  const QString source = WorkDir + QStringLiteral("Source");
  if (!plat::DirectoryExists(source)) {
    ReportMsg(3, kQuotedSource + QStringLiteral(" subdirectory does not exist"));
    return;
  }
  ReportMsg(3, QStringLiteral("Deleting ") + kQuotedSource + QStringLiteral(" subdirectory and its contents"));
  // A "Source" that is a link leads out of the working folder: nothing is
  // deleted through it, and its removal below fails and is logged.
  if (!plat::IsSymLink(source))
    FilesIn(source + QLatin1Char('\\'), [](const QString &) { return true; }).DeleteAll(kSourcePauseSeconds);
  if (!plat::SetCurrentDir(WorkDir))
    ReportMsg(4, QStringLiteral("IO failure to change current directory to ") + WorkDir);
  if (!plat::RemoveDir(source))
    ReportMsg(4, QStringLiteral("IO failure deleting ") + source + QLatin1Char('\\'));
}

void TMainForm::CleanMainDir() {
  ReportMsg(3, QStringLiteral("Clearing old configuration etc files"));
  InitKeepFiles();
  FilesIn(WorkDir, [](const QString &name) { return !IsKeptFile(name); }).DeleteAll(0);
}
