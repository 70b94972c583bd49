// The shared part of the script fuzz targets.
//
// A fresh window for each input costs more than the script's run, so one
// window serves them all: before each input the run state goes back to its
// start values (ResetRunState, then the run's defaults) and what a script
// left in the window that would grow from input to input (the log, the
// mode label) is emptied. The working folder is emptied too, so what one
// script wrote cannot change the next one's run.
#include "FuzzSession.h"

#include "QV7_0_p.h"

#include "My_RuzorWrap.h"

#include "Clock.h"
#include "EventLoop.h"
#include "FileSys.h"
#include "HttpClient.h"
#include "IoResult.h"
#include "Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace fuzz {
namespace {

constexpr double kSecondsPerDay = 86400.0;

QTemporaryDir *WorkFolder = nullptr;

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

  static void LetPausesEnd() {
    constexpr double kLate = kSecondsPerDay - 0.9;  // beyond the longest pause, a day less a second
    if (plat::TimeOfDay() * kSecondsPerDay < kLate)
      plat::SetTimeOfDay(kLate);
  }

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

void EmptyWorkFolder() {
  QDir dir(WorkFolder->path());
  for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                  QDir::NoDotAndDotDot)) {
    if (entry.isDir() && !entry.isSymLink())
      QDir(entry.filePath()).removeRecursively();
    else
      QFile::remove(entry.filePath());
  }
}

bool WriteScript(const std::uint8_t *Data, std::size_t Size) {
  QFile script(WorkFolder->filePath(QStringLiteral("Installer.cfg")));
  if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  script.write(reinterpret_cast<const char *>(Data), static_cast<qint64>(Size));
  return true;
}

// What a script changed in the window that adds up from run to run.
void EmptyWindowRecords(TMainForm *f) {
  f->LogMemo->clear();
  f->LogMemo->appendPlainText(LogHeaderPrefix + f->Title->Caption());
  f->LogMemo->appendPlainText(LogTimeLinePlaceholder);
  f->ModeLabel->SetCaption(QString());
  f->ModeLabel->hide();
}

void StartRun(int DefaultConnMode) {
  ResetRunState();
  plat::IOResult();
  // Each input's program time starts afresh, so no wait of one input
  // straddles the tick count's wrap (a fast clock reaches it in a minute).
  plat::SetTickCount(0);
  FormCreated = true;
  InitSession();
  WorkDir = plat::IncludeTrailingBackslash(plat::ToWindows(WorkFolder->path()));
  ConnMode = DefaultConnMode;
  EmptyWindowRecords(MainForm);
}

void ConnectToReceiver() {
  Connected = Ruzor->OpenRuzorConnection(ConnMode, TestMode, QStringLiteral("127.0.0.1"), {}, {}, 0,
                                         dll_Automatic, 30);
  if (Connected)
    Ruzor->SetTurboMode(UseTurboMode);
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
  WorkFolder = new QTemporaryDir();
  plat::MapDrive(QLatin1Char('C'), WorkFolder->path());
  plat::SetCurrentDir(plat::ToWindows(WorkFolder->path()));
  InstallStarted = true;  // the window's activation starts no run of its own
  new TMainForm();
  QTextDocument *log = MainForm->LogMemo->document();
  log->setDocumentLayout(new UnlaidLog(log));
  new StandInUser();
}

void RunInput(const std::uint8_t *Data, std::size_t Size, int DefaultConnMode, bool Connect) {
  EmptyWorkFolder();
  if (!WriteScript(Data, Size))
    return;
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

} // namespace fuzz
