// The whole-installation fixture.
#include "InstallFixture.h"

#include "FtpTestServer.h"
#include "TestSupport.h"

#include "Clock.h"
#include "ErrorHandler.h"
#include "EventLoop.h"
#include "FileSys.h"
#include "Halt.h"
#include "IoResult.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

// FPackage and FProgram are set first because the calls below build their paths from them. The
// current directory is noted before any run so that TearDown can go back to it.
void InstallTest::SetUp() {
  ASSERT_TRUE(FRoot.isValid());
  FPackage = FRoot.filePath("pkg");
  FProgram = FRoot.filePath("prog");
  QDir().mkpath(FPackage);
  QDir().mkpath(FProgram);
  WritePackageFile("Install Success.txt", "All went well\r\n");
  WritePackageFile("Install Error.txt", "Something failed\r\n");
  SetArguments({"/TestDir=" + FPackage});
  SetSettingsFolder(plat::ToWindows(FProgram));
  FSavedDir = plat::GetCurrentDir();
  ResetRunState();
  plat::IOResult();
  plat::SetClockSpeed(50);
  plat::SetHaltHook([this](int code) { ExitCodes << code; });
  plat::SetMessageBoxSink([this](const QString &text) { Boxes << text; });
}

// The window goes first, and its timer with it, while the hooks are still in place; the hooks
// capture this fixture and must not outlive it.
void InstallTest::TearDown() {
  Form.reset();
  plat::SetMessageBoxSink({});
  plat::SetHaltHook({});
  plat::SetClockSpeed(1);
  plat::SetCurrentDir(FSavedDir);
  SetSettingsFolder(QString());
  SetParams({});
}

void InstallTest::WriteScript(const QByteArray &text, const QString &name) {
  WritePackageFile(name, text);
}

void InstallTest::WritePackageFile(const QString &relative, const QByteArray &bytes) {
  testsupport::WriteFile(FPackage + QLatin1Char('/') + relative, bytes);
}

void InstallTest::AddSplash() {
  WritePackageFile("Splash.jpg",
                   testsupport::ReadFile(testsupport::SourceDir() + "/examples/demo/Splash.jpg"));
}

QString InstallTest::PackageWinDir() const { return plat::ToWindows(FPackage) + QLatin1Char('\\'); }

// The list is built afresh from the program path and `args`, so a test that passes its own
// arguments has to repeat "/TestDir=".
void InstallTest::SetArguments(const QStringList &args) {
  FArgs = args;
  SetParams(QStringList{plat::ToWindows(FProgram) + QStringLiteral("\\Quorvale")} + args);
}

void InstallTest::EnterFtpSettings(int port) {
  Form->CommsSeln->SetItemIndex(1);
  Form->ServerName->setText("127.0.0.1");
  // Pads to the field's four places: 990 becomes " 990", 2121 stays as it is.
  Form->port->SetText(QString::number(port).rightJustified(4));
  Form->UserName->setText(testsupport::FtpTestServer::User());
  Form->Password->setText(testsupport::FtpTestServer::Password());
}

void InstallTest::At(std::function<bool()> when, std::function<void()> action) {
  FPending.push_back({std::move(when), std::move(action)});
}

// One timer tick of the user, doing at most one thing. Pending actions come before the standard
// clicks, and the earliest registered whose condition holds wins.
void InstallTest::Play() {
  for (auto it = FPending.begin(); it != FPending.end(); ++it) {
    if (it->When()) {
      // Copied and erased before it runs: erasing destroys the entry, and an action may call At or
      // let another tick in, which must not find it again.
      const std::function<void()> action = it->Action;
      FPending.erase(it);
      action();
      return;
    }
  }
  TMainForm *f = Form.get();
  // Start once the run waits for it, after the pre-start part.
  if (Visible(f->StartLabel) && InstallStarted && !PreStartPass) {
    ++StartClicks;
    QTest::mouseClick(f->StartLabel, Qt::LeftButton);
    return;
  }
  if (AwaitingContinue && f->ContinueButton->isVisible()) {
    // Counted before BeforeContinue, which therefore sees 1 on the first screen.
    ++SettingsScreens;
    if (BeforeContinue)
      BeforeContinue();
    QTest::mouseClick(f->ContinueButton, Qt::LeftButton);
    return;
  }
  if (!Answered && f->YesButton->isVisible()) {
    bool yes = true;
    if (!Answers.empty()) {
      yes = Answers.front();
      Answers.pop_front();
    }
    QTest::mouseClick(yes ? f->YesButton : f->NoButton, Qt::LeftButton);
  }
}

bool InstallTest::RunInstallation(double realSeconds) {
  Form = std::make_unique<TMainForm>();
  // Owned by the form, so it stops when the form is destroyed. It runs before show() so that
  // clicks can arrive during the run's own waits.
  FUser = new QTimer(Form.get());
  QObject::connect(FUser, &QTimer::timeout, Form.get(), [this] { Play(); });
  FUser->start(5);
  Form->show();
  // The limit is in fast-clock milliseconds: 20 real seconds at speed 50 give 1,000,000.
  return plat::WaitUntil([this] { return Visible(Form->CloseButton); },
                         realSeconds * 1000 * plat::ClockSpeed());
}

QStringList InstallTest::LogFile() const {
  const QByteArray bytes = testsupport::ReadFile(
      FProgram + QLatin1Char('/') + Form->Title->Caption() + QStringLiteral("_log.txt"));
  QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
  // The closing CR LF leaves an empty last piece: "a\r\nb\r\n" splits into three, of which two are
  // lines. An empty file gives no lines.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Compares whole trimmed lines, not parts of them, and reads the file anew at each call.
bool InstallTest::LogHas(const QString &line) const {
  for (const QString &logged : LogFile())
    if (Trim(logged) == line)
      return true;
  return false;
}

QString InstallTest::ResultText() const {
  return Form->Memo != nullptr ? Form->Memo->FirstLine() : QString();
}
