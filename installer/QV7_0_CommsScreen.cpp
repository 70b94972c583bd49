// The connection settings screen: a state of the main window in which the
// user chooses USB or FTP and edits the FTP settings, checked on Continue.
#include "QV7_0.h"
#include "QV7_0_p.h"

#include "EventLoop.h"
#include "IniFile.h"
#include "ShortStrUtils.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>
#include <optional>

namespace {

constexpr int FtpChoice = 1;
constexpr int AddressChoice = 0;
constexpr int HostNameChoice = 1;

const QString InvalidFieldsText = QStringLiteral("Please correct invalid IP address/Port Number");

// [CommsFailed][FTP chosen]
const QString CommsHelpTexts[2][2] = {
    {QStringLiteral("Please select your communication method to the Ruzor. If you select "
                    "FTP, the FTP settings will be displayed for you to edit. Ensure your "
                    "Ruzor is on, and that no other program is trying to talk to it, and "
                    "then click below to continue."),
     QStringLiteral("Please select your Ruzor communication method and settings, ensure "
                    "your Ruzor is on, and that no other program is trying to talk to it, "
                    "and then click below to continue.")},
    {QStringLiteral("Previous/default settings did not work - please check your Ruzor is "
                    "on, Altair is not open, and that the above selections are correct."),
     QStringLiteral("Previous/default settings did not work - please check that the above "
                    "selections are correct, that your Ruzor & server are on, that Internet "
                    "Explorer is not in Offline mode, that any firewall is not preventing "
                    "access, and that no other program is trying to talk to your Ruzor.")},
};

// The value of a masked field's text, trimmed: 1 to MaxLen digits and
// signs that read as an integer (an optional sign, then digits).
std::optional<int> FieldValue(const TMaskEdit *field, int maxLen) {
  const QString trimmed = Trim(field->Text());
  if (!IsSignedDigits(trimmed, maxLen))
    return std::nullopt;
  return plat::TIniFile::ParseInteger(trimmed);
}

} // namespace

bool TMainForm::FtpChosen() const { return CommsSeln->ItemIndex() == FtpChoice; }

void TMainForm::ConfigureComms() {
  RunCommsSettingsScreen();
  if (FtpChosen())
    ValidateCommsSettings();  // sets ServerAddress and FtpPort again
  WriteIni();
}

void TMainForm::RunCommsSettingsScreen() {
  for (QWidget *field : std::initializer_list<QWidget *>{IPA1, IPA2, IPA3, IPA4, port,
                                                         Password, UserName})
    SetFontColor(field, Qt::black);
  // The captions take the progress pane's text colour, which a script may
  // have set to suit its own background.
  const QColor captions = FontColor(ProgressLabel1);
  for (QWidget *caption : std::initializer_list<QWidget *>{DotLabel1, DotLabel2, DotLabel3,
                                                           CommsSeln, FtpSettings})
    SetFontColor(caption, captions);

  ModeLabel->hide();
  CommsSeln->show();
  ArrangeCommsPanels();
  ContinueButton->show();
  InstProgressBarPanel->hide();
  SetStayOnTop(true);

  AwaitingContinue = true;
  plat::WaitUntil([] { return !AwaitingContinue; });
  // Choosing USB while the check keeps the screen up ends it at once.
  while (FtpChosen() && !ValidateCommsSettings()) {
    AwaitingContinue = true;
    plat::WaitUntil([this] { return !AwaitingContinue || !FtpChosen(); });
  }

  HelpPanel->hide();
  CommsSeln->hide();
  FtpSettings->hide();
  ModeLabel->show();
  ContinueButton->hide();
  SetStayOnTop(false);
}

void TMainForm::ArrangeCommsPanels() {
  if (FtpChosen()) {
    FtpSettings->show();
    ::SetLeft(FtpSettings, Width() - FtpSettings->width() - 15);
    ::SetLeft(CommsSeln, 5);
  } else {
    FtpSettings->hide();
    ::SetLeft(CommsSeln, (Width() - CommsSeln->width()) / 2);
  }
  ShowCommsHelp();
}

void TMainForm::ShowCommsHelp() {
  ShowHelpText(CommsHelpTexts[CommsFailed ? 1 : 0][FtpChosen() ? 1 : 0]);
}

bool TMainForm::ValidateCommsSettings() {
  // Every address field is checked, whichever way the server is given.
  QStringList parts;
  for (const TMaskEdit *field : {IPA1, IPA2, IPA3, IPA4}) {
    const auto value = FieldValue(field, 3);
    if (!value || *value >= 256) {
      ShowHelpText(InvalidFieldsText);
      return false;
    }
    parts.append(Trim(field->Text()));
  }
  const auto portValue = FieldValue(port, 4);
  if (!portValue) {
    ShowHelpText(InvalidFieldsText);
    return false;
  }
  FtpPort = *portValue;
  // The host name is used as typed; the address parts trimmed.
  ServerAddress = ServerIDSeln->ItemIndex() == AddressChoice ? parts.join(u'.')
                                                              : ServerName->text();
  return true;
}

void TMainForm::CommsSelnChanged(QObject *Sender) {
  if (Visible(CommsSeln))
    ArrangeCommsPanels();
}

void TMainForm::UseIPAddress(QObject *Sender) { ServerIDSeln->SetItemIndex(AddressChoice); }

void TMainForm::UseServerName(QObject *Sender) { ServerIDSeln->SetItemIndex(HostNameChoice); }

void TMainForm::DoContinue(QObject *Sender) { AwaitingContinue = false; }
