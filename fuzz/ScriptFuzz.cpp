// Fuzz target: an installation script of any bytes is read, prepared and
// run in demonstration mode in the real main window (offscreen), as a run
// does: the part before the first receiver line while it is read, then the
// rest. A stand-in user answers for the person at the screen: it clicks
// Start and the answer buttons as soon as they show and lets every message
// hold end at once, so each input runs to its end quickly.
//
// The working folder is a fresh temporary folder with drive C: mapped into
// it, and the system counts as offline, so no script reaches the network.
#include "QV7_0_p.h"

#include "Clock.h"
#include "EventLoop.h"
#include "FileSys.h"
#include "HttpClient.h"
#include "Paths.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

QTemporaryDir *WorkFolder = nullptr;

// Plays the user: Start at once, Yes and No in turn, no waiting for a
// message's time on screen.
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
  }

  QTimer FTimer;
  bool FSayYes = true;
};

// The run's defaults for a demonstration, before each input.
void StartSession() {
  WorkDir = plat::IncludeTrailingBackslash(plat::ToWindows(WorkFolder->path()));
  ConnMode = 0;
  InstallFailed = false;
  TestMode = UseTurboMode = AllowExtraCfg = FinalCleanUp = false;
  MsgTime = 2.0;
  DisplayProgress = false;
  MsgTimeDone = true;
  LastMainMsg.clear();
}

void RunScript() {
  PreStartPass = true;
  ReadConfigFile(QStringLiteral("Installer.cfg"));
  PreStartPass = false;
  if (Preprocess())
    MainForm->DoActions();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "script_fuzz";
  static char *argv[] = {name, nullptr};
  new QApplication(argc, argv);
  plat::SetClockSpeed(1000);
  plat::SimulateOffline(true);
  WorkFolder = new QTemporaryDir();
  plat::MapDrive(QLatin1Char('C'), WorkFolder->path());
  plat::SetCurrentDir(plat::ToWindows(WorkFolder->path()));
  new StandInUser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  QFile script(WorkFolder->filePath(QStringLiteral("Installer.cfg")));
  if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return 0;
  script.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
  script.close();

  StartSession();
  // A fresh window for each input, so nothing one script did to the window
  // carries over into the next.
  auto form = std::make_unique<TMainForm>();
  RunScript();
  form.reset();
  plat::ProcessMessages();
  return 0;
}
