// The clean-up statements: emptying and removing the working folder's
// "Source" folder, and clearing the working folder of all but the
// package's own files and the logs.
#include "QV7_0_p.h"

#include "ShortStrUtils.h"

#include "FileLinks.h"
#include "FileSys.h"
#include "FolderFiles.h"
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

// The files one clean-up deletes: every entry directly in a folder that is
// no folder and whose name, as the folder holds it, is wanted. Each is
// deleted as that very entry of the folder, so a name that holds "\" or
// ".." names no other file. A link to a folder counts as a folder; a link
// to a file, or one whose target is gone, is listed as itself, so deleting
// it leaves its target alone. Past the limit each further file takes the
// last place, so the first 199 found and the last are kept.
class DeletionList {
public:
  DeletionList(const QString &Folder, const std::function<bool(const QString &)> &Wanted)
      : FFolder(Folder), FFiles(Folder) {
    for (const plat::TFolderFiles::Entry &file : FFiles.Files())
      if (Wanted(file.Name))
        Add(file);
  }

  // Deletes every listed file, pausing PauseSeconds after each (processing
  // window messages) when that is positive; failures are logged.
  void DeleteAll(double PauseSeconds) const {
    for (const plat::TFolderFiles::Entry &file : FListed) {
      if (!FFiles.Delete(file))
        ReportMsg(4, QStringLiteral("IO failure deleting ") + FFolder + file.Name);
      if (PauseSeconds > 0)
        Pause(PauseSeconds, true);
    }
  }

private:
  void Add(const plat::TFolderFiles::Entry &File) {
    if (FListed.size() < kMaxDeletions)
      FListed.push_back(File);
    else
      FListed.back() = File;
  }

  QString FFolder;  // ending in "\"
  plat::TFolderFiles FFiles;
  std::vector<plat::TFolderFiles::Entry> FListed;
};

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
    DeletionList(source + QLatin1Char('\\'), [](const QString &) { return true; }).DeleteAll(kSourcePauseSeconds);
  if (!plat::SetCurrentDir(WorkDir))
    ReportMsg(4, QStringLiteral("IO failure to change current directory to ") + WorkDir);
  if (!plat::RemoveDir(source))
    ReportMsg(4, QStringLiteral("IO failure deleting ") + source + QLatin1Char('\\'));
}

void TMainForm::CleanMainDir() {
  ReportMsg(3, QStringLiteral("Clearing old configuration etc files"));
  InitKeepFiles();
  DeletionList(WorkDir, [](const QString &name) { return !IsKeptFile(name); }).DeleteAll(0);
}
