// Connecting to the Ruzor: the settings screen before the first attempt
// when no settings were stored and after every failed one, the attempts
// themselves, and turbo mode once connected.
#include "QV7_0_p.h"

#include "My_RuzorWrap.h"

#include "EventLoop.h"
#include "WinTypes.h"

#include <QLineEdit>

namespace {

const QString kTrying = QStringLiteral("Trying to establish communication with Ruzor");
constexpr int kKeepAliveSeconds = 30;

// The port field as an integer. A text that is no whole number (a stored
// "-" or "1-2" reaches here before the settings screen has checked it)
// keeps the port of the last attempt.
int PortFieldValue(const QString &text, int last) {
  bool ok = false;
  const int port = Trim(text).toInt(&ok);
  return ok ? port : last;
}

QString ServerFromFields(const TMainForm *f) {
  if (f->ServerIDSeln->ItemIndex() != 0)
    return f->ServerName->text();
  QStringList parts;
  for (const TMaskEdit *field : {f->IPA1, f->IPA2, f->IPA3, f->IPA4})
    parts << Trim(field->Text());
  return parts.join(QLatin1Char('.'));
}

} // namespace

bool TMainForm::TryConnection() {
  FtpPort = PortFieldValue(port->Text(), FtpPort);
  ServerAddress = ServerFromFields(this);
  // The demonstration mode, chosen by the script, stays for every attempt.
  if (ConnMode > cmDemo)
    ConnMode = CommsSeln->ItemIndex() + 1;
  Connected = Ruzor->OpenRuzorConnection(ConnMode, TestMode, ServerAddress, UserName->text(),
                                         Password->text(), FtpPort, dll_Automatic,
                                         kKeepAliveSeconds);
  CommsFailed = !Connected;
  return Connected;
}

void RequireRuzorConnection() {
  if (ConnMode != cmDemo && !Connected)
    throw plat::Exception(QStringLiteral("Error: No connection to the Ruzor"));
}

void TMainForm::ConnectToRuzor(bool SettingsRead) {
  ReportMsg(1, QString());
  if (!SettingsRead && !NoConfigScreens)
    ConfigureComms();
  plat::ProcessMessages();
  ReportMsg(1, kTrying);
  EnterWorkDir(QStringLiteral("IO failure changing current directory to "));

  // Only a connection or the abort through the close question ends this.
  while (!TryConnection()) {
    ReportMsg(1, QString());
    ConfigureComms();
    ReportMsg(1, kTrying);
    ShowHelpText(QString());
  }
  ReportMsg(1, QStringLiteral("Successfully connected to Ruzor"));
  ShowHelpText(QString());
  Ruzor->SetTurboMode(UseTurboMode);
  if (Ruzor->TurboMode()) {
    ReportMsg(2, QStringLiteral("Using Ruzor in Turbo mode to speed operations"));
    ShowHelpText(QStringLiteral(
        "The remote control will not operate correctly and timed recordings may not start"));
  }
}
