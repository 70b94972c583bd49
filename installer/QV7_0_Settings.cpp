// The settings file "Quorvale.ini": ReadIni puts its values into the
// connection settings screen's controls and places the window; WriteIni
// writes the controls and the window back.
#include "QV7_0.h"
#include "QV7_0_p.h"

#include "Clock.h"
#include "FileSys.h"
#include "IniFile.h"
#include "Paths.h"
#include "ProtectedValue.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

namespace {

const QString IniName = QStringLiteral("Quorvale.ini");

const QString Intro = QStringLiteral("Intro");
const QString CommsSettings = QStringLiteral("Comms Settings");
const QString FtpSettingsSection = QStringLiteral("FTP Settings");
const QString MainScreen = QStringLiteral("Main Screen");
const QString ApplicationSettings = QStringLiteral("Application Settings");

const QString IPFieldKeys[4] = {"IP Field 1", "IP Field 2", "IP Field 3", "IP Field 4"};
const QString IPFieldDefaults[4] = {"192", "168", "1", "77"};

const int DefaultWidth = 700;
const int DefaultHeight = 465;

// Where the settings file lives; empty for the executable's folder.
QString SettingsFolderOverride;

QSize ScreenSize() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize();
}

// Stored choices other than 0 and 1 select the first choice, which the
// window is created with: a stray "Mode" must never leave the connection
// kind unchosen, which would mean the demonstration mode.
int StoredChoice(int value) { return value == 1 ? 1 : 0; }

// A protected password is opened; one that cannot be opened (sealed under
// a key this user no longer has, or altered) counts as missing. A plain
// value, as earlier settings files hold it, is the password itself.
QString StoredPassword(const plat::TIniFile &ini) {
  const QString stored = ini.ReadString(FtpSettingsSection, "Password", DefaultFtpPassword);
  if (!plat::IsProtectedValue(stored))
    return stored;
  return plat::UnprotectValue(stored).value_or(DefaultFtpPassword);
}

// The date and time in the user's short date and long time formats.
QString DateTimeText(const QDateTime &when) {
  const QLocale locale = QLocale::system();
  return locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
         locale.toString(when.time(), LongTimeFormat());
}

} // namespace

QString SettingsFileName() {
  const QString folder = SettingsFolderOverride.isEmpty()
                             ? plat::ExeDir()
                             : plat::IncludeTrailingBackslash(SettingsFolderOverride);
  return folder + IniName;
}

void SetSettingsFolder(const QString &Folder) { SettingsFolderOverride = Folder; }

bool TMainForm::ReadIni() {
  const QSize screen = ScreenSize();
  if (!plat::FileExists(IniName)) {
    SetLeft((screen.width() - Width()) / 2);
    SetTop((screen.height() - Height()) / 2);
    SetWidth(DefaultWidth);
    SetHeight(DefaultHeight);
    return false;
  }
  const plat::TIniFile ini(SettingsFileName());
  CommsSeln->SetItemIndex(StoredChoice(ini.ReadInteger(CommsSettings, "Mode", 0)));
  TMaskEdit *const address[4] = {IPA1, IPA2, IPA3, IPA4};
  for (int i = 0; i < 4; ++i)
    address[i]->SetText(ini.ReadString(FtpSettingsSection, IPFieldKeys[i], IPFieldDefaults[i]));
  ServerName->setText(ini.ReadString(FtpSettingsSection, "Server Name", DefaultServerName));
  // After the fields, whose changes select their own row: the stored choice wins.
  ServerIDSeln->SetItemIndex(StoredChoice(ini.ReadInteger(FtpSettingsSection, "IDType", 0)));
  port->SetText(ini.ReadString(FtpSettingsSection, "Port", "21"));
  UserName->setText(ini.ReadString(FtpSettingsSection, "Username", DefaultFtpUserName));
  Password->setText(StoredPassword(ini));
  // The centring defaults use the size the window has before its own keys.
  SetLeft(ini.ReadInteger(MainScreen, "Left", (screen.width() - Width()) / 2));
  SetTop(ini.ReadInteger(MainScreen, "Top", (screen.height() - Height()) / 2));
  SetWidth(ini.ReadInteger(MainScreen, "Width", DefaultWidth));
  SetHeight(ini.ReadInteger(MainScreen, "Height", DefaultHeight));
  NoConfigScreens = ini.ReadBool(ApplicationSettings, "NoConfigScreens", false);
  if (ini.ReadFailed())
    ReportMsg(4, "IO error in \"ReadIni\"");
  return true;
}

void TMainForm::WriteIni() {
  plat::TIniFile ini(SettingsFileName());
  // A file that is there but could not be read is not replaced by one that
  // has lost every key this program does not know.
  if (ini.ReadFailed()) {
    ReportMsg(4, "IO error in \"WriteIni\"");
    return;
  }
  ini.WriteString(Intro, "Aim", "This is ini file for Quorvale");
  ini.WriteString(Intro, "Stored: ", DateTimeText(plat::Now()));
  ini.WriteInteger(CommsSettings, "Mode", CommsSeln->ItemIndex());
  const TMaskEdit *const address[4] = {IPA1, IPA2, IPA3, IPA4};
  for (int i = 0; i < 4; ++i)
    ini.WriteString(FtpSettingsSection, IPFieldKeys[i], address[i]->Text());
  ini.WriteString(FtpSettingsSection, "Server Name", ServerName->text());
  ini.WriteInteger(FtpSettingsSection, "IDType", ServerIDSeln->ItemIndex());
  ini.WriteString(FtpSettingsSection, "Port", port->Text());
  ini.WriteString(FtpSettingsSection, "Username", UserName->text());
  // Never in the clear: when the password cannot be protected the key keeps
  // what it held, and the log says why.
  QString refusal;
  const auto sealed = plat::ProtectValue(Password->text(), &refusal);
  if (sealed)
    ini.WriteString(FtpSettingsSection, "Password", *sealed);
  ini.WriteInteger(MainScreen, "Left", Left());
  ini.WriteInteger(MainScreen, "Top", Top());
  ini.WriteInteger(MainScreen, "Width", Width());
  ini.WriteInteger(MainScreen, "Height", Height());
  ini.WriteBool(ApplicationSettings, "NoConfigScreens", false);
  if (!ini.UpdateFile())
    ReportMsg(4, "IO error in \"WriteIni\"");
  else if (!sealed)
    ReportMsg(4, QStringLiteral("The FTP password was not saved in \"%1\": it is kept there only protected by "
                                "your key, and %2")
                     .arg(SettingsFileName(), refusal));
}
