// The shared part of the script fuzz targets.
//
// No script can reach a file outside the session's temporary folders, see
// SealOffDrives.
//
// A fresh window for each input costs more than the script's run, so one
// window serves them all: as each input ends the run state goes back to its
// start values (ResetRunState; the run's defaults follow as the next one
// starts) and what a script left in the window that would grow from input
// to input (the log, the mode label) is emptied. The folders a script can
// reach are emptied too, so what one script wrote cannot change the next
// one's run.
#include "FuzzSession.h"

#include "QV7_0_p.h"

#include "My_RuzorWrap.h"

#include "Clock.h"
#include "ErrorHandler.h"
#include "EventLoop.h"
#include "FileSys.h"
#include "HttpClient.h"
#include "IoResult.h"
#include "Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fuzz {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Static, so that the folders go when the fuzzer ends.
QTemporaryDir WorkFolderStore;
QTemporaryDir OtherDriveStore;  // where drive Z:, otherwise the whole file system, leads
QTemporaryDir *const WorkFolder = &WorkFolderStore;
const QString kWorkDir = QStringLiteral("C:\\");

// Plays the user: Start at once, Yes and No in turn, and no waiting for a
// message's time on screen or for a pause: it moves the time of day on to
// just before midnight, past the end of any pause (a pause that would run
// across midnight is measured from midnight, and ends as midnight passes).
class StandInUser : public QObject {
public:
  StandInUser() {
    FTimer.setInterval(0);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Act(); });
    FTimer.start();
  }

private:
  void Act() {
    TMainForm *f = MainForm;
    if (f == nullptr)
      return;
    if (Visible(f->StartLabel))
      f->ClickStart(f);
    if (Visible(f->YesButton)) {
      (FSayYes ? f->YesButton : f->NoButton)->click();
      FSayYes = !FSayYes;
    }
    f->ShowTimeComplete(f);
    LetPausesEnd();
  }

  // Always on the session's first day: the date would otherwise move on a
  // day with every midnight passed.
  void LetPausesEnd() const {
    constexpr double kLate = kSecondsPerDay - 0.9;  // beyond the longest pause, a day less a second
    if (plat::TimeOfDay() * kSecondsPerDay < kLate)
      plat::SetTimeOfDay(kLate - kSecondsPerDay * static_cast<double>(FFirstDay.daysTo(plat::Now().date())));
  }

  const QDate FFirstDay = plat::Now().date();
  QTimer FTimer;
  bool FSayYes = true;
};

// The log view stays hidden throughout; laying out every line it is given
// would take most of an input's time. Its text is kept all the same.
class UnlaidLog : public QPlainTextDocumentLayout {
public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
  void documentChanged(int, int, int) override {}
};

bool WriteScript(const std::uint8_t *Data, std::size_t Size) {
  QFile script(WorkFolder->filePath(QStringLiteral("Installer.cfg")));
  if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  script.write(reinterpret_cast<const char *>(Data), static_cast<qint64>(Size));
  return true;
}

void StartRun(int DefaultConnMode) {
  plat::IOResult();
  // Each input's program time starts afresh, so no wait of one input
  // straddles the tick count's wrap (a fast clock reaches it in a minute).
  plat::SetTickCount(0);
  FormCreated = true;
  InitSession();
  WorkDir = kWorkDir;
  ConnMode = DefaultConnMode;
  MainForm->LogMemo->appendPlainText(LogHeaderPrefix + MainForm->Title->Caption());
  MainForm->LogMemo->appendPlainText(LogTimeLinePlaceholder);
}

void ConnectToReceiver() {
  Connected = Ruzor->OpenRuzorConnection(ConnMode, TestMode, QStringLiteral("127.0.0.1"), {}, {}, 0,
                                         dll_Automatic, 30);
  if (Connected)
    Ruzor->SetTurboMode(UseTurboMode);
}

// Drive Z: (the POSIX root otherwise) leads to a folder that holds only
// the system's temporary folder and, at the working folder's own path, a
// link to it (the current folder is read back in that form).
void BuildOtherDrive() {
  const QString work = QFileInfo(WorkFolder->path()).canonicalFilePath();
  const QString other = OtherDriveStore.path();
  QDir().mkpath(other + QDir::tempPath());
  QDir().mkpath(other + QFileInfo(work).path());
  QFile::link(work, other + work);
}

// Whatever drive a script names leads into the session's temporary
// folders: C: is the working folder, Z: the folder BuildOtherDrive fills;
// other letters lead nowhere.
void SealOffDrives() {
  plat::MapDrive(QLatin1Char('C'), QFileInfo(WorkFolder->path()).canonicalFilePath());
  plat::MapDrive(QLatin1Char('Z'), OtherDriveStore.path());
}

// Puts back what a run changed: the run state, the folders behind the
// drives and what would grow from input to input in the window (the log,
// the mode label). Done as the input ends, so that what it made goes with
// it: an input that keeps more memory than it gives back is run again by
// the fuzzer's leak check, which would double the time of most inputs.
void ClearUp() {
  EmptyFolder(WorkFolder->path());
  EmptyFolder(OtherDriveStore.path());
  BuildOtherDrive();
  ResetRunState();
  TMainForm *f = MainForm;
  f->LogMemo->clear();
  f->ModeLabel->SetCaption(QString());
  f->ModeLabel->hide();
}

// The stand-in user acknowledges a message box at once. Each text is told
// once on the fuzzer's output, since a box mostly means that an exception
// left a handler.
void AcknowledgeMessageBoxes() {
  plat::SetMessageBoxSink([](const QString &text) {
    static std::set<QString> told;
    if (told.insert(text).second)
      std::fprintf(stderr, "MESSAGE BOX: %s\n", qPrintable(text));
  });
}

void RunScript(int DefaultConnMode, bool Connect) {
  StartRun(DefaultConnMode);
  PreStartPass = true;
  ReadConfigFile(QStringLiteral("Installer.cfg"));
  PreStartPass = false;
  if (!Preprocess())
    return;
  if (Connect && NeedsRuzor)
    ConnectToReceiver();
  MainForm->DoActions();
  if (Connected)
    Ruzor->CloseRuzorConnection();
  plat::ProcessMessages();
}

} // namespace

void StartSession() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // A fixed zone: local time then needs no look at the zone file each time
  // the clock is read, which the stand-in user does all the time.
  qputenv("TZ", "UTC");
  static int argc = 1;
  static char name[] = "script_fuzz";
  static char *argv[] = {name, nullptr};
  new QApplication(argc, argv);
  // Fast program time: the run's fixed waits (copy steps, holds, delays)
  // take microseconds.
  plat::SetClockSpeed(100000);
  plat::SimulateOffline(true);
  BuildOtherDrive();
  SealOffDrives();
  plat::SetCurrentDir(kWorkDir);
  InstallStarted = true;  // the window's activation starts no run of its own
  new TMainForm();
  QTextDocument *log = MainForm->LogMemo->document();
  log->setDocumentLayout(new UnlaidLog(log));
  log->setUndoRedoEnabled(false);  // nobody types in it here to undo
  new StandInUser();
  AcknowledgeMessageBoxes();
  ClearUp();  // the first input starts as every later one does
}

void EmptyFolder(const QString &Path) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> entries;  // listed first: removing while listing may skip some
  for (fs::directory_iterator it(QFile::encodeName(Path).toStdString(), error), end; !error && it != end;
       it.increment(error))
    entries.push_back(it->path());
  for (const fs::path &entry : entries) {
    if (!error)
      fs::remove_all(entry, error);
  }
  if (error)
    std::fprintf(stderr, "FOLDER NOT EMPTIED: %s: %s\n", qPrintable(Path), error.message().c_str());
}

void RunInput(const std::uint8_t *Data, std::size_t Size, int DefaultConnMode, bool Connect) {
  if (WriteScript(Data, Size))
    RunScript(DefaultConnMode, Connect);
  ClearUp();
}

} // namespace fuzz
