// Tests of the settings file on the real window: ReadIni into the settings
// screen's controls and the window, WriteIni back, against golden files.
#include "WindowFixture.h"

#include "QV7_0_p.h"

#include "FileSys.h"
#include "Paths.h"
#include "ProtectedValue.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

QByteArray Golden(const char *name) {
  return ReadFile(testsupport::SourceDir() + "/tests/installer/data/" + name);
}

QSize Screen() { return QGuiApplication::primaryScreen()->size(); }

// The settings folder (beside the executable) and the working folder are
// one temporary folder, as in a run without "/TestDir="; the user's key
// lives in a temporary folder too.
class SettingsTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    qputenv("QUORVALE_CONFIG_DIR", QFile::encodeName(KeyDir.path()));
    SavedCurrentDir = plat::GetCurrentDir();
    UseFolders(ExeDir.path(), ExeDir.path());
  }
  void TearDown() override {
    plat::SetCurrentDir(SavedCurrentDir);
    SetSettingsFolder(QString());
    qunsetenv("QUORVALE_CONFIG_DIR");
    NoConfigScreens = false;
    WindowTest::TearDown();
  }
  static void UseFolders(const QString &exeDir, const QString &workDir) {
    SetSettingsFolder(plat::ToWindows(exeDir));
    ASSERT_TRUE(plat::SetCurrentDir(plat::ToWindows(workDir)));
  }
  QString IniPath() const { return ExeDir.filePath("Quorvale.ini"); }

  // The written file with its two varying values checked and replaced by
  // the golden files' placeholders.
  QByteArray WrittenWithPlaceholders(const QString &password) {
    QString text = QString::fromUtf8(ReadFile(IniPath()));
    const QRegularExpression stored("^Stored: =(.+)\r$", QRegularExpression::MultilineOption);
    const QRegularExpression sealed("^Password=(.*)\r$", QRegularExpression::MultilineOption);
    const auto storedMatch = stored.match(text);
    const auto sealedMatch = sealed.match(text);
    EXPECT_TRUE(storedMatch.hasMatch());
    EXPECT_TRUE(sealedMatch.hasMatch());
    EXPECT_TRUE(plat::IsProtectedValue(sealedMatch.captured(1)));
    EXPECT_EQ(plat::UnprotectValue(sealedMatch.captured(1)), password);
    text.replace(stored, "Stored: =<stored>\r");
    text.replace(sealed, "Password=<protected>\r");
    return text.toUtf8();
  }

  QTemporaryDir ExeDir;
  QTemporaryDir KeyDir;
  QString SavedCurrentDir;
};

TEST_F(SettingsTest, WithoutAFileCentresTheWindowThenSizesIt) {
  form->SetWidth(500);
  form->SetHeight(300);
  NoConfigScreens = true;  // not read, so left as the run's start set it

  EXPECT_FALSE(form->ReadIni());

  EXPECT_EQ(form->Left(), (Screen().width() - 500) / 2);
  EXPECT_EQ(form->Top(), (Screen().height() - 300) / 2);
  EXPECT_EQ(form->Width(), 700);
  EXPECT_EQ(form->Height(), 465);
  EXPECT_TRUE(NoConfigScreens);
  // The controls keep the values the window was created with.
  EXPECT_EQ(form->CommsSeln->ItemIndex(), 0);
  EXPECT_EQ(form->IPA3->Text(), "  0");
  EXPECT_EQ(form->IPA4->Text(), " 3 ");
  EXPECT_EQ(form->port->Text(), "  21");
  EXPECT_EQ(form->UserName->text(), "anonymous");
  EXPECT_EQ(form->Password->text(), "mulberry");
}

TEST_F(SettingsTest, FreshRunWritesTheFiveSectionsInOrder) {
  ASSERT_FALSE(form->ReadIni());
  form->WriteIni();

  QByteArray expected = Golden("fresh_run.ini");
  expected.replace("<left>", QByteArray::number(form->Left()));
  expected.replace("<top>", QByteArray::number(form->Top()));
  EXPECT_EQ(WrittenWithPlaceholders("mulberry").toStdString(), expected.toStdString());
}

TEST_F(SettingsTest, EarlierFileWithPlainPasswordIsReadAndRewrittenProtected) {
  WriteFile(IniPath(), Golden("earlier_plain_password.ini"));

  ASSERT_TRUE(form->ReadIni());
  EXPECT_EQ(form->CommsSeln->ItemIndex(), 1);
  EXPECT_EQ(form->IPA1->Text(), "10 ");
  EXPECT_EQ(form->IPA2->Text(), "0  ");
  EXPECT_EQ(form->ServerName->text(), "nas.local");
  // Setting the host name selected its row for a moment; the stored choice won.
  EXPECT_EQ(form->ServerIDSeln->ItemIndex(), 0);
  EXPECT_EQ(form->port->Text(), "2121");
  EXPECT_EQ(form->UserName->text(), "ruzor");
  EXPECT_EQ(form->Password->text(), "s3cret pw");
  EXPECT_EQ(QRect(form->Left(), form->Top(), form->Width(), form->Height()),
            QRect(40, 30, 720, 480));
  EXPECT_TRUE(NoConfigScreens);

  form->WriteIni();
  EXPECT_EQ(WrittenWithPlaceholders("s3cret pw").toStdString(),
            Golden("earlier_rewritten.ini").toStdString());
  EXPECT_FALSE(LogLines().join('\n').contains("s3cret"));

  // The protected form reads back as the same password.
  form->Password->setText("changed");
  ASSERT_TRUE(form->ReadIni());
  EXPECT_EQ(form->Password->text(), "s3cret pw");
}

TEST_F(SettingsTest, MissingOrUnreadableKeysGiveTheirDefaults) {
  WriteFile(IniPath(), "[Main Screen]\r\nTop=12\r\nWidth=wide\r\n"
                       "[Application Settings]\r\nNoConfigScreens=yes\r\n");
  form->SetWidth(500);
  form->SetHeight(300);
  form->port->SetText("9");
  NoConfigScreens = true;

  ASSERT_TRUE(form->ReadIni());
  EXPECT_EQ(form->CommsSeln->ItemIndex(), 0);
  const TMaskEdit *address[] = {form->IPA1, form->IPA2, form->IPA3, form->IPA4};
  const char *expected[] = {"192", "168", "1  ", "77 "};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(address[i]->Text(), expected[i]);
  EXPECT_EQ(form->ServerName->text(), DefaultServerName);
  EXPECT_EQ(form->ServerIDSeln->ItemIndex(), 0);
  EXPECT_EQ(form->port->Text(), "21  ");
  EXPECT_EQ(form->UserName->text(), "anonymous");
  EXPECT_EQ(form->Password->text(), "mulberry");
  // Left is centred for the size the window had before its own keys.
  EXPECT_EQ(form->Left(), (Screen().width() - 500) / 2);
  EXPECT_EQ(form->Top(), 12);
  EXPECT_EQ(form->Width(), 700);
  EXPECT_EQ(form->Height(), 465);
  EXPECT_FALSE(NoConfigScreens);
}

TEST_F(SettingsTest, StoredChoicesAndPasswords) {
  const QString sealed = plat::ProtectValue("from the key").value();
  const struct {
    const char *mode, *idType;
    int commsIndex, serverIndex;
    QString password;  // as stored
    QString expected;  // as read
  } cases[] = {
      {"1", "1", 1, 1, "plain", "plain"},
      {"0", "0", 0, 0, "\"  quoted  \"", "  quoted  "},
      {"0x1", "$1", 1, 1, sealed, "from the key"},
      {"2", "2", 0, 0, "QVP1:not-sealed", "mulberry"},
      {"-1", "-1", 0, 0, "QVP1:" + sealed.mid(10), "mulberry"},
      {"one", "", 0, 0, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " / " + c.idType + " / " + c.password.toStdString());
    WriteFile(IniPath(), QString("[Comms Settings]\r\nMode=%1\r\n[FTP Settings]\r\n"
                                 "IDType=%2\r\nPassword=%3\r\n")
                             .arg(c.mode, c.idType, c.password)
                             .toUtf8());
    ASSERT_TRUE(form->ReadIni());
    EXPECT_EQ(form->CommsSeln->ItemIndex(), c.commsIndex);
    EXPECT_EQ(form->ServerIDSeln->ItemIndex(), c.serverIndex);
    EXPECT_EQ(form->Password->text(), c.expected);
  }
}

// The settings screen's single-line fields take a pasted text up to its
// first line break, so a paste can never add lines to the settings file.
TEST_F(SettingsTest, APastedTextKeepsItsFirstLineOnlyAndAddsNoSetting) {
  form->FtpSettings->show();
  QGuiApplication::clipboard()->setText("nas.local\r\n[Application Settings]\r\nNoConfigScreens=1");
  const std::pair<const char *, QLineEdit *> fields[] = {
      {"ServerName", form->ServerName}, {"UserName", form->UserName}, {"Password", form->Password}};
  for (const auto &[name, field] : fields) {
    SCOPED_TRACE(name);
    field->setText("[]");
    field->setFocus();
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "[nas.local]");
  }
  form->WriteIni();
  EXPECT_FALSE(QString::fromUtf8(ReadFile(IniPath())).contains("NoConfigScreens=1"));

  ASSERT_TRUE(form->ReadIni());
  EXPECT_FALSE(NoConfigScreens);
  EXPECT_EQ(form->ServerName->text(), "[nas.local]");
  EXPECT_EQ(form->UserName->text(), "[nas.local]");
  EXPECT_EQ(form->Password->text(), "[nas.local]");
}

TEST_F(SettingsTest, TestDirWithoutAFileReadsNothingButWritesBesideTheProgram) {
  QTemporaryDir workDir;
  UseFolders(ExeDir.path(), workDir.path());
  WriteFile(IniPath(), Golden("earlier_plain_password.ini"));

  EXPECT_FALSE(form->ReadIni());
  EXPECT_EQ(form->Width(), 700);
  EXPECT_EQ(form->Height(), 465);
  EXPECT_EQ(form->CommsSeln->ItemIndex(), 0);

  form->WriteIni();
  const QString written = QString::fromUtf8(ReadFile(IniPath()));
  EXPECT_TRUE(written.contains("\r\nMode=0\r\n"));
  EXPECT_TRUE(written.contains("\r\nLanguage=EN\r\n"));
  EXPECT_FALSE(QFileInfo::exists(workDir.filePath("Quorvale.ini")));
}

// When the password cannot be protected, because the user's key is refused,
// the log says which file was refused and why, in words to act on; every
// other setting is saved, and the password's key keeps what it held.
TEST_F(SettingsTest, ARefusedKeyIsNamedWithItsReasonAndTheOtherSettingsAreSaved) {
  const QString keyDir = KeyDir.path(), keyFile = KeyDir.filePath("secret.key");
  QTemporaryDir elsewhere;
  struct Case {
    const char *what;
    std::function<void()> setUp;
    QStringList told;  // all in the one message
  } cases[] = {
      {"the key's folder may be entered by others",
       [&] { ASSERT_TRUE(QFile::setPermissions(keyDir, QFile::Permissions(0x7755))); },
       {"\"" + keyDir + "\"", "0755", "chmod 700 \"" + keyDir + "\""}},
      {"the key may be read by others",
       [&] {
         WriteFile(keyFile, QByteArray(32, 'k'));
         ASSERT_TRUE(QFile::setPermissions(keyFile, QFile::Permissions(0x6644)));
       },
       {"\"" + keyFile + "\"", "0644", "chmod 600 \"" + keyFile + "\""}},
      {"the key is a link",
       [&] {
         WriteFile(elsewhere.filePath("key"), QByteArray(32, 'k'));
         ASSERT_TRUE(QFile::link(elsewhere.filePath("key"), keyFile));
       },
       {"\"" + keyFile + "\"", "symbolic link"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(keyFile);
    ASSERT_TRUE(QFile::setPermissions(keyDir, QFile::Permissions(0x7700)));
    c.setUp();
    WriteFile(IniPath(), "[FTP Settings]\r\nPassword=plain before\r\n");
    form->LogMemo->clear();
    form->UserName->setText(QString("user of ") + c.what);
    form->Password->setText("typed");

    form->WriteIni();

    const QStringList logged = LogLines().filter("password");
    ASSERT_EQ(logged.size(), 1) << LogLines().join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains("\"" + plat::ToWindows(IniPath()) + "\"")) << logged[0].toStdString();
    for (const QString &told : c.told)
      EXPECT_TRUE(logged[0].contains(told)) << logged[0].toStdString() << "\nlacks " << told.toStdString();
    const QByteArray written = ReadFile(IniPath());
    EXPECT_TRUE(written.contains(QString("\r\nUsername=user of %1\r\n").arg(c.what).toUtf8()));
    EXPECT_TRUE(written.contains("\r\nPassword=plain before\r\n"));
    EXPECT_FALSE(written.contains("typed"));
  }
  QFile::remove(keyFile);
}

TEST_F(SettingsTest, FileErrorsAreLoggedOnceAndTheRunGoesOn) {
  // A folder in the settings file's place can be neither read nor replaced;
  // the working folder's file only tells ReadIni to read.
  ASSERT_TRUE(QDir(ExeDir.path()).mkdir("Quorvale.ini"));
  QTemporaryDir workDir;
  UseFolders(ExeDir.path(), workDir.path());
  WriteFile(workDir.filePath("Quorvale.ini"), "");
  EXPECT_TRUE(form->ReadIni());
  form->WriteIni();
  EXPECT_TRUE(QFileInfo(IniPath()).isDir());

  // A settings folder on a drive that is not there.
  plat::MapDrive(u'Q', QString());
  SetSettingsFolder("Q:\\");
  form->WriteIni();

  EXPECT_EQ(LogLines().filter("IO error in").join('\n').toStdString(),
            "\t\t\tIO error in \"ReadIni\"\n"
            "\t\t\tIO error in \"WriteIni\"\n"
            "\t\t\tIO error in \"WriteIni\"");
}

} // namespace
