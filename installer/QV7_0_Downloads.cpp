// The "LoadFiles:" statement: one file fetched over HTTP into the working
// folder or its "Source" folder, up to three attempts, and unpacked there
// when its name says it is a zip archive.
#include "QV7_0_p.h"

#include "ShortStrUtils.h"

#include "EventLoop.h"
#include "FileLinks.h"
#include "FileSys.h"
#include "HttpClient.h"
#include "Paths.h"
#include "ZipMaster.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kAttempts = 3;
constexpr double kZipWaitSeconds = 10.0;

const QString kPostMarker = QStringLiteral("{POST}");

// What one attempt fetches and where it goes.
struct Download {
  QString Folder;          // the target folder, ending in "\"
  QString RequestAddress;  // "\" made "/", the first "{POST}" removed
  bool Post = false;
  QString StoredName;      // the address's last "/" segment, "{POST}" and query kept
  bool Storable = false;   // the stored file can be written inside the folder
  QString StoredFile() const { return Folder + StoredName; }
};

// The target folder and the address by the argument's prefix: "S" the
// "Source" folder (made when missing), "M" the working folder, otherwise
// "Source" when it exists, else the working folder.
std::pair<QString, QString> TargetAndAddress(const QString &arg) {
  const QString source = WorkDir + QStringLiteral("Source\\");
  if (arg.startsWith(u'S')) {
    if (!plat::DirectoryExists(source) && !plat::CreateDir(source))
      ReportMsg(4, QStringLiteral("IO failure to make directory ") + source);
    return {source, Trim(arg.mid(1))};
  }
  if (arg.startsWith(u'M'))
    return {WorkDir, Trim(arg.mid(1))};
  return {plat::DirectoryExists(source) ? source : WorkDir, arg};
}

// A name Windows can create as a file: not empty, not "." or "..", and
// without control characters or any of : * ? " < > |. It can hold no "\"
// or "/" either, so the stored file stays inside the target folder.
bool IsStorableName(const QString &name) {
  if (name.isEmpty() || name == u"." || name == u"..")
    return false;
  return std::none_of(name.begin(), name.end(), [](QChar c) {
    return c.unicode() < 32 || QStringView(u":*?\"<>|\\/").contains(c);
  });
}

// The stored file must stay inside the package: its name must be one that
// Windows can create, and a "Source" folder that is a link, which would
// lead out of the package, is no place to store it (links are never
// followed). A link of the stored name itself is replaced as itself.
bool IsStorable(const Download &d) {
  return IsStorableName(d.StoredName) && (d.Folder == WorkDir || !plat::IsSymLink(d.Folder));
}

Download Prepare(const QString &folder, QString address) {
  Download d;
  d.Folder = folder;
  address.replace(u'\\', u'/');
  d.StoredName = address.mid(address.lastIndexOf(u'/') + 1);
  d.Post = address.contains(kPostMarker);
  const qsizetype marker = address.indexOf(kPostMarker);
  if (marker >= 0)
    address.remove(marker, kPostMarker.size());
  d.RequestAddress = address;
  d.Storable = IsStorable(d);
  return d;
}

// The ".zip" test on the name lower-cased in the letters A to Z only.
bool IsZipName(const QString &name) {
  QString lower = name;
  for (QChar &c : lower) {
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + (u'a' - u'A'));
  }
  return lower.contains(QStringLiteral(".zip"));
}

// Fetches the address; false (reported) when the system is offline, the
// request raised, the transfer failed or the reply was no 200 (its page is
// no file of the package's).
bool Fetch(const Download &d) {
  if (!Http->IsConnected()) {
    ReportMsg(2, QStringLiteral("Error: Internet Explorer appears to be in Offline mode  - please correct and try again"));
    return false;
  }
  ReportMsg(4, QStringLiteral("Downloading latest version from the internet"));
  plat::ProcessMessages();
  Http->RequestMethod = d.Post ? QStringLiteral("POST") : QStringLiteral("GET");
  // The body goes straight to a temporary file beside the stored file, so
  // no download needs its size in memory; nothing is kept of one that
  // cannot be stored.
  Http->SetBodyFile(d.Storable ? d.StoredFile() : QString());
  QString status;
  try {
    status = Http->ExecuteURL(d.RequestAddress);
  } catch (const std::exception &) {
    ReportMsg(2, QStringLiteral("Error:Failed to access internet - check your firewall settings"));
    return false;
  }
  if (status == u"OK")
    return true;
  ReportMsg(2, QStringLiteral("Error:Failed to access internet with error report \"") + status +
                   QStringLiteral("\" - check your internet connection and firewall settings"));
  return false;
}

// The download's end on screen: the help pane's 100 %, a second's pause,
// and the help panel hidden.
void ShowFetched() {
  if (DisplayProgress)
    ShowHelpText(QStringLiteral("Internet Download Progress: 100%"));
  Pause(1, true);
  if (DisplayProgress)
    ShowHelpText(QString());
  MainForm->HelpPanel->hide();
}

// A name Windows could not create, a folder that is a link, or a failed
// write fails the attempt with a message instead of ending the run, and
// leaves an old file of that name as it was.
bool StoreFailed(const Download &d) {
  ReportMsg(2, QStringLiteral("Error: Failed to store downloaded file \"") + d.StoredName + u'"');
  return false;
}

// Puts the received body in place of the stored file.
bool Store(const Download &d) {
  if (!Http->SaveToFile(d.StoredFile()))
    return StoreFailed(d);
  MainForm->UpdateProgress(5);
  return true;
}

// An archive is checked as it arrived, before it replaces anything: a page
// or a broken archive in its place leaves the package's own file as it was.
bool ReceivedArchiveIsSound() {
  if (Zip->ZipCheck(plat::ToWindows(Http->ReceivedFile())) == plat::zcSound)
    return true;
  Http->DiscardBody();
  ReportMsg(2, QStringLiteral("Error - Downloaded file is not a valid zip file"));
  return false;
}

// An entry's name as the log shows it: a control character or a line or
// paragraph separator, which would start a log line of the archive's own
// making, is shown as "?".
QString LoggedName(QString name) {
  for (QChar &c : name) {
    const QChar::Category kind = c.category();
    if (kind == QChar::Other_Control || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
      c = u'?';
  }
  return name;
}

// "<count> files: name, name, " of the entries the extraction wrote, so the
// log counts only what was stored.
QString EntryList() {
  const QStringList &names = Zip->Extracted();
  QString list = QString::number(names.size()) + QStringLiteral(" files: ");
  for (const QString &name : names)
    list += LoggedName(name) + QStringLiteral(", ");
  return list;
}

// Extracts the stored archive flat into the target folder, replacing files
// of the same names.
bool Unzip(const Download &d) {
  if (!WaitForFile(d.StoredFile(), kZipWaitSeconds)) {
    ReportMsg(2, QStringLiteral("Error: Failed to find zip file \"") + d.StoredName + u'"');
    return false;
  }
  Zip->SetZipFileName(d.StoredFile());
  Zip->FSpecArgs.clear();
  Zip->ExtrBaseDir = d.Folder;
  Zip->ExtrOptions = plat::ExtrOverWrite;
  bool extracted = true;
  try {
    Zip->Extract();
  } catch (const std::exception &) {
    ReportMsg(2, QStringLiteral("Error in zip extraction; Fatal DLL Exception in mainunit"));
    extracted = false;
  }
  const QString list = EntryList();
  if (!extracted || Zip->Extracted().isEmpty()) {
    ReportMsg(2, QStringLiteral("Error: Problem unzipping downloaded files: ") + list +
                     QStringLiteral(", or invalid web address"));
    return false;
  }
  ReportMsg(4, QStringLiteral("Successfully unzipped and stored ") + list);
  return true;
}

bool Attempt(const Download &d) {
  if (!Fetch(d))
    return false;
  ShowFetched();
  if (!d.Storable || Http->ReceivedFile().isEmpty())
    return StoreFailed(d);
  const bool archive = IsZipName(d.StoredName);
  if (archive) {
    ReportMsg(4, QStringLiteral("Unzipping downloaded files"));
    if (!ReceivedArchiveIsSound())
      return false;
  }
  if (!Store(d))
    return false;
  if (archive)
    return Unzip(d);
  ReportMsg(4, QStringLiteral("Not a zip file - stored as received"));
  return true;
}

} // namespace

bool TMainForm::DoLoadFiles(const QString &Arg) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1)
      ReportMsg(1, QStringLiteral("About to retry internet download"));
    if (DownloadFiles(Arg))
      return true;
  }
  InstallFailed = true;
  return false;
}

bool TMainForm::DownloadFiles(const QString &Arg) {
  const auto [folder, address] = TargetAndAddress(Arg);
  const bool panelWasVisible = Visible(ProgressPanel);
  if (!Visible(StartLabel))
    ProgressPanel->show();
  const bool ok = Attempt(Prepare(folder, address));
  ProgressPanel->setVisible(panelWasVisible);
  return ok;
}
