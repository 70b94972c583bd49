// Tests of the connection settings screen on the real window: the screen's
// waits driven by clicks and typing, the field check, the help texts and
// panel placement, and the masked fields.
#include "WindowFixture.h"

#include "QV7_0_p.h"

#include "FileSys.h"
#include "Paths.h"
#include "TestSupport.h"
#include "uRichEditWithLinks.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Drives the connection settings screen as a user would and checks the panels, the help text, the
// settings file and the values it leaves. ConfigureComms does not return until the screen closes,
// so RunScreen plays the user from a timer that fires while the screen waits. Other tests call
// ValidateCommsSettings and ArrangeCommsPanels directly, without that wait. The last tests treat
// the masked fields as rows of fixed positions. Results go to the globals ServerAddress and
// FtpPort.
const QString InvalidText = "Please correct invalid IP address/Port Number";

class CommsScreenTest : public WindowTest {
protected:
  // Sends the settings file to a temporary folder, so that a run does not touch the user's own.
  // "unchanged" and -1 are not results of a valid check in these tests, so finding them later
  // shows that nothing was stored.
  void SetUp() override {
    WindowTest::SetUp();
    qputenv("QUORVALE_CONFIG_DIR", QFile::encodeName(Folder.path()));
    SetSettingsFolder(plat::ToWindows(Folder.path()));
    CommsFailed = false;
    ServerAddress = "unchanged";
    FtpPort = -1;
  }
  // The environment and the settings folder belong to the whole process, so they are undone here.
  // Folder is deleted with the fixture right afterwards and must not stay in use.
  void TearDown() override {
    SetSettingsFolder(QString());
    qunsetenv("QUORVALE_CONFIG_DIR");
    WindowTest::TearDown();
  }

  void Choose(TRadioGroup *group, int index) {
    group->findChildren<QRadioButton *>().at(index)->click();
  }
  void ClickContinue() { form->ContinueButton->click(); }
  QString HelpShown() const { return form->HelpLabel->toPlainText().trimmed(); }

  // Runs ConfigureComms while `steps` play the user: each step runs once
  // the screen waits for Continue. A screen still up when the steps are
  // done fails the test and is ended through the USB choice.
  void RunScreen(std::vector<std::function<void()>> steps) {
    size_t next = 0;
    bool busy = false;
    QTimer driver;
    // A step may run events itself, and the timer would then fire inside it; busy keeps the next
    // step from starting early. AwaitingContinue holds the steps back until the screen is ready
    // for a click.
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (busy || !AwaitingContinue || next == steps.size())
        return;
      busy = true;
      steps[next++]();
      busy = false;
    });
    driver.start(1);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // USB is accepted whatever the fields hold, so it ends even a screen that an invalid FTP field
    // keeps open. Setting next to the end keeps the driver from adding steps and satisfies the
    // count check below.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the screen is still up after " << next << " steps";
      next = steps.size();
      Choose(form->CommsSeln, 0);
      ClickContinue();
    });
    watchdog.start(10000);
    // Both timers must be running before this call, since they fire from the events it handles
    // while it waits.
    form->ConfigureComms();
    EXPECT_EQ(next, steps.size()) << "the screen closed before every step ran";
  }

  void ExpectScreenShown(bool ftp) {
    EXPECT_TRUE(Visible(form->CommsSeln));
    EXPECT_EQ(Visible(form->FtpSettings), ftp);
    EXPECT_TRUE(Visible(form->ContinueButton));
    EXPECT_FALSE(Visible(form->ModeLabel));
    EXPECT_FALSE(Visible(form->InstProgressBarPanel));
    EXPECT_TRUE(form->StayOnTop());
  }
  void ExpectScreenGone() {
    EXPECT_FALSE(Visible(form->CommsSeln));
    EXPECT_FALSE(Visible(form->FtpSettings));
    EXPECT_FALSE(Visible(form->HelpPanel));
    EXPECT_FALSE(Visible(form->ContinueButton));
    EXPECT_TRUE(Visible(form->ModeLabel));
    EXPECT_FALSE(form->StayOnTop());
    // In Qt a change of window flags hides the window, so this makes sure it is up again after
    // stay-on-top has ended.
    EXPECT_TRUE(form->isVisible());
  }

  QTemporaryDir Folder;
};

TEST_F(CommsScreenTest, UsbContinueEndsAtOnceWhateverTheFieldsHold) {
  form->IPA1->SetText("999");
  form->port->SetText("-");
  RunScreen({[&] {
    ExpectScreenShown(false);
    EXPECT_TRUE(HelpShown().startsWith("Please select your communication method"));
    ClickContinue();
  }});
  ExpectScreenGone();
  EXPECT_EQ(ServerAddress, "unchanged");
  EXPECT_EQ(FtpPort, -1);
  const QString written = QString::fromUtf8(testsupport::ReadFile(Folder.filePath("Quorvale.ini")));
  EXPECT_TRUE(written.contains("\r\nMode=0\r\n"));
}

TEST_F(CommsScreenTest, FtpScreenStaysUntilTheFieldsAreValid) {
  RunScreen({[&] {
               Choose(form->CommsSeln, 1);
               ExpectScreenShown(true);
               form->IPA1->selectAll();
               QTest::keyClicks(form->IPA1, "256");
               ClickContinue();
             },
             [&] {
               EXPECT_EQ(HelpShown(), InvalidText);
               EXPECT_EQ(ServerAddress, "unchanged");
               ExpectScreenShown(true);
               form->IPA1->selectAll();
               QTest::keyClicks(form->IPA1, "-5");
               ClickContinue();
             }});
  ExpectScreenGone();
  // The address drops the field's blanks, while the file keeps the three positions as they are,
  // "-5" and a blank. A negative part passes the check; 256 does not.
  EXPECT_EQ(ServerAddress, "-5.168.0.3");
  EXPECT_EQ(FtpPort, 21);
  const QString written = QString::fromUtf8(testsupport::ReadFile(Folder.filePath("Quorvale.ini")));
  EXPECT_TRUE(written.contains("\r\nMode=1\r\n"));
  EXPECT_TRUE(written.contains("\r\nIP Field 1=-5 \r\n"));
}

TEST_F(CommsScreenTest, ChoosingUsbAfterAFailedCheckClosesTheScreen) {
  form->IPA3->SetText("");
  RunScreen({[&] {
               Choose(form->CommsSeln, 1);
               ClickContinue();
             },
             [&] {
               EXPECT_EQ(HelpShown(), InvalidText);
               // No click on Continue follows: after a failed check the USB choice alone closes
               // the screen.
               Choose(form->CommsSeln, 0);
             }});
  ExpectScreenGone();
  EXPECT_EQ(form->CommsSeln->ItemIndex(), 0);
  EXPECT_EQ(ServerAddress, "unchanged");
}

// After the screen the window's focus is in a text pane, where F1 then
// goes; the pane hands it to the window's handler, and the window must not
// take the same press a second time. From the log view, F1 returns from
// whichever control has the focus.
TEST_F(CommsScreenTest, AfterContinueEachF1PressSwitchesTheLogViewOnce) {
  RunScreen({[&] { ClickContinue(); }});
  // Compares just the lines logged after the key press. A press handled by the pane and again by
  // the window would log two lines here.
  const auto pressF1 = [&](QWidget *focus) {
    focus->setFocus();
    EXPECT_EQ(form->focusWidget(), focus);
    const int logged = LogLines().size();
    QTest::keyClick(form->focusWidget(), Qt::Key_F1);
    EXPECT_EQ(LogLines().mid(logged), QStringList({"\t\tF1 key pressed"}));
  };
  for (TRichEditWithLinks *pane : {form->ProgressLabel1, form->HelpLabel, form->Memo}) {
    SCOPED_TRACE(pane->objectName().toStdString());
    // A widget gets the focus only when it and its parents are shown, and the closed screen has
    // left HelpPanel hidden.
    for (QWidget *w = pane; w != form.get(); w = w->parentWidget())
      w->show();
    pressF1(pane);
    EXPECT_TRUE(Visible(form->LogMemo));
    EXPECT_FALSE(Visible(form->ContinueButton));
    pressF1(form->LogMemo);
    EXPECT_FALSE(Visible(form->LogMemo));
    form->ContinueButton->hide();
  }
}

TEST_F(CommsScreenTest, CheckOfTheFtpFields) {
  // Blanks around the parts and the port are dropped. A sign stays in the address, as in "+1",
  // while the port "+21" becomes the number 21. The four parts are checked even when the server
  // name is chosen, so an empty third part fails with choice 1. The name is taken as it is, blanks
  // included. Port 0 passes; an empty port or a lone sign does not.
  const struct {
    const char *ipa[4];
    const char *port;
    int serverChoice;
    const char *serverName;
    const char *address;  // nullptr: the check fails
    int ftpPort;
  } cases[] = {
      {{"192", "168", "  0", " 3 "}, "  21", 0, "ruzor", "192.168.0.3", 21},
      {{"256", "168", "  0", " 3 "}, "  21", 0, "ruzor", nullptr, 0},
      {{"-5", "168", "  0", " 3 "}, "  21", 0, "ruzor", "-5.168.0.3", 21},
      {{"+1", "0", "0", "255"}, "+21", 0, "ruzor", "+1.0.0.255", 21},
      {{"1", "1-2", "0", "1"}, "21", 0, "ruzor", nullptr, 0},
      {{"1", "2", "", "4"}, "21", 1, "ruzor", nullptr, 0},
      {{"1", "2", "3", "4"}, "21", 1, " my.box ", " my.box ", 21},
      {{"1", "2", "3", "4"}, "   0", 0, "ruzor", "1.2.3.4", 0},
      {{"1", "2", "3", "4"}, "-", 0, "ruzor", nullptr, 0},
      {{"1", "2", "3", "4"}, "", 0, "ruzor", nullptr, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.ipa[0]) + "." + c.ipa[1] + "." + c.ipa[2] + "." + c.ipa[3] +
                 " port '" + c.port + "' server " + c.serverName);
    ServerAddress = "unchanged";
    FtpPort = -1;
    ShowHelpText("");
    TMaskEdit *fields[] = {form->IPA1, form->IPA2, form->IPA3, form->IPA4};
    for (int i = 0; i < 4; ++i)
      fields[i]->SetText(c.ipa[i]);
    form->port->SetText(c.port);
    form->ServerName->setText(c.serverName);
    // Must come after setText, because a change of the server name moves the choice to row 1,
    // which would upset the rows that want 0.
    form->ServerIDSeln->SetItemIndex(c.serverChoice);

    const bool valid = form->ValidateCommsSettings();
    EXPECT_EQ(valid, c.address != nullptr);
    EXPECT_EQ(ServerAddress, c.address ? QString(c.address) : QString("unchanged"));
    EXPECT_EQ(FtpPort, c.address ? c.ftpPort : -1);
    if (!valid) {
      EXPECT_EQ(HelpShown(), InvalidText);
    }
  }
}

TEST_F(CommsScreenTest, PanelsAndHelpTextFollowTheChoiceAndTheLastAttempt) {
  const struct {
    bool failed;
    int choice;
    const char *textStart;
    int commsLeft;  // with the window 700 wide
  } cases[] = {
      {false, 0, "Please select your communication method to the Ruzor.", 200},
      {false, 1, "Please select your Ruzor communication method and settings,", 5},
      {true, 0, "Previous/default settings did not work - please check your Ruzor is on, "
                "Altair is not open", 200},
      {true, 1, "Previous/default settings did not work - please check that the above "
                "selections are correct, that your Ruzor & server are on, that Internet "
                "Explorer is not in Offline mode, that any firewall", 5},
  };
  form->CommsSeln->show();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.textStart);
    CommsFailed = c.failed;
    form->CommsSeln->SetItemIndex(c.choice);
    form->ArrangeCommsPanels();
    EXPECT_TRUE(HelpShown().startsWith(c.textStart));
    EXPECT_EQ(form->CommsSeln->x(), c.commsLeft);
    EXPECT_EQ(Visible(form->FtpSettings), c.choice == 1);
    if (c.choice == 1) {
      EXPECT_EQ(form->FtpSettings->x(), 700 - 368 - 15);
    }
  }
}

TEST_F(CommsScreenTest, ChoiceChangesActOnlyWhileTheScreenShows) {
  form->CommsSeln->SetItemIndex(1);  // as ReadIni sets it
  EXPECT_FALSE(Visible(form->FtpSettings));

  form->CommsSeln->show();
  // Row 1 is chosen already, and a click on it would change nothing. Going through row 0 makes the
  // second click a real change.
  Choose(form->CommsSeln, 0);
  Choose(form->CommsSeln, 1);
  EXPECT_TRUE(Visible(form->FtpSettings));
}

// A radio button takes a click anywhere in the row the group gives it,
// beyond its circle and caption too.
TEST_F(CommsScreenTest, AClickAnywhereInARadioRowChoosesIt) {
  form->CommsSeln->show();
  const QList<QRadioButton *> rows = form->CommsSeln->findChildren<QRadioButton *>();
  ASSERT_EQ(rows.size(), 2);
  for (int index : {0, 1, 0}) {
    SCOPED_TRACE(index);
    QRadioButton *row = rows[index];
    const QPoint rightOfCaption(row->width() - 3, row->height() / 2);
    // Makes sure the point lies beyond the circle and caption, which sizeHint covers. Otherwise
    // the click would prove nothing about the rest of the row.
    ASSERT_GT(rightOfCaption.x(), row->sizeHint().width());
    QTest::mouseClick(row, Qt::LeftButton, {}, rightOfCaption);
    EXPECT_EQ(form->CommsSeln->ItemIndex(), index);
    EXPECT_EQ(Visible(form->FtpSettings), index == 1);
  }
}

TEST_F(CommsScreenTest, TypingChoosesTheServerRow) {
  form->FtpSettings->show();
  QTest::keyClicks(form->ServerName, "x");
  EXPECT_EQ(form->ServerIDSeln->ItemIndex(), 1);
  QTest::keyClick(form->IPA2, Qt::Key_Backspace);
  EXPECT_EQ(form->ServerIDSeln->ItemIndex(), 0);
  // Text set by code moves the choice as typing does, so code that sets both has to set the choice
  // last.
  form->ServerName->setText("set from the file");
  EXPECT_EQ(form->ServerIDSeln->ItemIndex(), 1);
}

// The password field shows a mask character for each character of a
// password of usual length, each whole: along the middle of the field's
// picture the masks are as many dark marks of one width, none of them cut
// at the field's edges.
TEST_F(CommsScreenTest, ThePasswordsMaskCharactersShowWhole) {
  form->FtpSettings->show();
  for (const QString &password : {QStringLiteral("mulberry"), QStringLiteral("twelve chars")}) {
    SCOPED_TRACE(password.toStdString());
    form->Password->setText(password);
    plat::ProcessMessages();
    const QImage picture = form->Password->grab().toImage();
    const int row = picture.height() / 2;
    QList<int> widths;
    int run = 0;
    constexpr int kFrame = 3;  // the frame, and a pixel that a clipped mark touches
    for (int x = kFrame; x < picture.width() - kFrame; ++x) {
      const bool dark = qGray(picture.pixel(x, row)) < 128;
      if (dark)
        ++run;
      if ((!dark || x == picture.width() - kFrame - 1) && run > 0) {
        widths << run;
        run = 0;
      }
    }
    EXPECT_FALSE(qGray(picture.pixel(kFrame - 1, row)) < 128) << "a mark cut at the left edge";
    ASSERT_EQ(widths.size(), password.size());
    for (int width : widths)
      EXPECT_NEAR(width, widths.last(), 1);
  }
}

TEST_F(CommsScreenTest, MaskedFieldsKeepOneBlankPerEmptyPosition) {
  // Given text keeps its places: a character that does not fit leaves a blank, so "a1b" becomes
  // blank, 1, blank. A typed one is dropped and the cursor stays, so "1a2" becomes 12 and a blank.
  // Text beyond the last position is cut off, and shorter text is filled up with blanks to 3
  // positions, or 4 for the port.
  const struct {
    const char *set;    // given as text, as the settings file gives it
    const char *typed;  // typed into the emptied field
    bool port;
    const char *text;
  } cases[] = {
      {"192", nullptr, false, "192"},
      {"  0", nullptr, false, "  0"},
      {" 3 ", nullptr, false, " 3 "},
      {"  21", nullptr, true, "  21"},
      {"5", nullptr, false, "5  "},
      {"", nullptr, true, "    "},
      {"1234", nullptr, false, "123"},
      {"a1b", nullptr, false, " 1 "},
      {nullptr, "1a2", false, "12 "},
      {nullptr, " 7", false, " 7 "},
      {nullptr, "+-5", false, "+-5"},
      {nullptr, "x", false, "   "},
      {nullptr, "12345", true, "1234"},
  };
  form->FtpSettings->show();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.set ? std::string("set '") + c.set + "'" : std::string("typed '") + c.typed + "'");
    TMaskEdit *field = c.port ? form->port : form->IPA3;
    if (c.set) {
      field->SetText(c.set);
    } else {
      field->SetText("");
      QTest::keyClicks(field, c.typed);
    }
    EXPECT_EQ(field->Text(), c.text);
  }
}

// A masked field is a row of positions: a key acts on the position under
// the cursor (or the selected ones) and the field keeps its width.
TEST_F(CommsScreenTest, MaskedFieldsOverwriteThePositionUnderTheCursor) {
  // Some rows step by step: "5" over the two positions from 1 blanks both, giving three blanks and
  // 1, and then fills position 1. "<<9" on "192" blanks the 2 and then the 9, moving back one each
  // time, and writes 9 at position 1. Delete leaves the cursor where it is, so ">>" blanks the
  // same position twice.
  const struct {
    const char *set;
    int cursor;
    int selected;  // positions selected from the cursor on
    QString keys;  // "<" Backspace, ">" Delete, "^" a cut
    const char *text;
    int cursorAfter;
  } cases[] = {
      {"  21", 2, 0, "80", "  80", 4},
      {"  21", 0, 0, "80", "8021", 2},
      {"  21", 0, 4, "80", "80  ", 2},
      {"  21", 1, 2, "5", " 5 1", 2},
      {"  21", 4, 0, "8", "  21", 4},  // no position after the last
      {"  21", 3, 0, " ", "  2 ", 4},
      {"  21", 2, 0, "x+", "  +1", 3},  // "x" fits no position
      {"  21", 4, 0, "<", "  2 ", 3},
      {"  21", 0, 0, "<", "  21", 0},
      {"  21", 2, 0, ">", "   1", 2},
      {"  21", 2, 0, ">>", "   1", 2},
      {"  21", 1, 2, "<", "   1", 1},
      {"  21", 2, 2, ">", "    ", 2},
      {"  21", 2, 1, "^", "   1", 2},
      {"192", 1, 0, "-+", "1-+", 3},
      {"192", 3, 0, "<<9", "19 ", 2},
  };
  form->FtpSettings->show();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.set) + " at " + std::to_string(c.cursor) + "+" +
                 std::to_string(c.selected) + ": " + c.keys.toStdString());
    TMaskEdit *field = QString(c.set).size() == 4 ? form->port : form->IPA1;
    field->SetText(c.set);
    field->setFocus();
    // Qt puts the cursor at the end of a selection, so a cursorAfter at its start shows that the
    // deletion moved it back.
    field->setSelection(c.cursor, c.selected);
    for (QChar key : c.keys) {
      if (key == u'<')
        QTest::keyClick(field, Qt::Key_Backspace);
      else if (key == u'>')
        QTest::keyClick(field, Qt::Key_Delete);
      else if (key == u'^')
        QTest::keySequence(field, QKeySequence::Cut);
      else
        QTest::keyClicks(field, QString(key));
    }
    EXPECT_EQ(field->Text(), c.text);
    EXPECT_EQ(field->text().size(), QString(c.set).size());
    EXPECT_EQ(field->cursorPosition(), c.cursorAfter);
  }
}

// Every key that deletes, whatever its modifiers, blanks the positions the
// line edit would have removed (one, a word's, the selected ones) and
// shifts none of the others.
TEST_F(CommsScreenTest, EveryDeletingKeyBlanksPositionsAndShiftsNone) {
  // A plain line edit would close the gap and turn "168" into "68" in the first row; here the
  // position becomes blank. With Ctrl a word is blanked: Backspace at the end of " 21" blanks
  // positions 1 and 2 and puts the cursor at 1. Ctrl with Delete at the start of " 3 " reaches
  // just up to the word, so the 3 stays.
  const struct {
    const char *set;
    int cursor;
    int selected;  // positions selected from the cursor on
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *text;
    int cursorAfter;
  } cases[] = {
      {"168", 1, 0, Qt::Key_Backspace, Qt::ShiftModifier, " 68", 0},
      {"168", 1, 0, Qt::Key_Backspace, Qt::AltModifier, " 68", 0},
      {"168", 1, 0, Qt::Key_Backspace, Qt::MetaModifier, " 68", 0},
      {"168", 1, 0, Qt::Key_Backspace, Qt::KeypadModifier, " 68", 0},
      {"192", 2, 0, Qt::Key_Backspace, Qt::ControlModifier, "  2", 0},  // the word before
      {" 21", 3, 0, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier, "   ", 1},
      {"168", 0, 2, Qt::Key_Backspace, Qt::ControlModifier, "  8", 0},  // the selection
      {"168", 1, 0, Qt::Key_Delete, Qt::KeypadModifier, "1 8", 1},
      {"168", 1, 0, Qt::Key_Delete, Qt::AltModifier, "1 8", 1},
      {"168", 1, 0, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, "1 8", 1},
      {" 3 ", 0, 0, Qt::Key_Delete, Qt::ControlModifier, " 3 ", 0},  // up to the word
      {"192", 1, 0, Qt::Key_Delete, Qt::ControlModifier, "1  ", 1},  // the rest of the word
      {"168", 1, 1, Qt::Key_Delete, Qt::ControlModifier, "1 8", 1},
      {"168", 0, 2, Qt::Key_Delete, Qt::ShiftModifier, "  8", 0},  // a cut
      {"168", 1, 0, Qt::Key_Delete, Qt::ShiftModifier, "168", 1},  // a cut of nothing
      {"  21", 1, 2, Qt::Key_X, Qt::ControlModifier, "   1", 1},
  };
  form->FtpSettings->show();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.set) + " at " + std::to_string(c.cursor) + "+" +
                 std::to_string(c.selected) + ": " +
                 QKeySequence(c.key | c.modifiers).toString().toStdString());
    TMaskEdit *field = QString(c.set).size() == 4 ? form->port : form->IPA1;
    field->SetText(c.set);
    field->setFocus();
    field->setSelection(c.cursor, c.selected);
    // A known text tells a cut, which replaces it, from a deletion, which must leave it.
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(field, c.key, c.modifiers);
    EXPECT_EQ(field->Text(), c.text);
    EXPECT_EQ(field->text().size(), QString(c.set).size());
    EXPECT_EQ(field->cursorPosition(), c.cursorAfter);
    // Shift with Delete and Ctrl with X are cuts, but not without a selection. The clipboard gets
    // the selected positions with their blanks: " 2" for positions 1 and 2 of "  21".
    const bool cut = c.selected > 0 && (c.key == Qt::Key_X || c.modifiers == Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              cut ? QString(c.set).mid(c.cursor, c.selected) : QString("before"));
  }
}

// A pasted text is typed in over the positions from the cursor on.
TEST_F(CommsScreenTest, APasteIntoAMaskedFieldOverwritesItsPositions) {
  form->FtpSettings->show();
  // From position 1, 8 goes in, "a" is dropped and 0 goes in at 2. The paste ends at the line
  // break; otherwise a 9 would replace the 1 at position 3.
  QGuiApplication::clipboard()->setText("8a0\r\n99");
  form->port->SetText("  21");
  form->port->setFocus();
  form->port->setCursorPosition(1);
  QTest::keySequence(form->port, QKeySequence::Paste);
  EXPECT_EQ(form->port->Text(), " 801");
  EXPECT_EQ(form->port->cursorPosition(), 3);
}

// The field's own menu pastes, cuts and deletes by positions, as its keys do.
TEST_F(CommsScreenTest, TheMaskedFieldsMenuActsOnPositions) {
  form->FtpSettings->show();
  const struct {
    const char *action;
    int selectFrom, selectLength;
    const char *text;
  } cases[] = {
      {"edit-paste", 1, 0, " 801"},
      {"edit-paste", 0, 2, "8021"},  // the selection is blanked; "a" fits no position
      {"edit-cut", 2, 2, "    "},
      {"edit-delete", 2, 1, "   1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.action);
    // Set anew for each row, because a cut replaces it. It comes before the menu is made, as Qt's
    // edit menus enable Paste only when the clipboard holds text.
    QGuiApplication::clipboard()->setText("8a0\r\n99");
    form->port->SetText("  21");
    form->port->setSelection(c.selectFrom, c.selectLength);
    if (c.selectLength == 0)
      form->port->setCursorPosition(c.selectFrom);
    std::unique_ptr<QMenu> menu(form->port->CreateContextMenu());
    QAction *action = menu->findChild<QAction *>(c.action);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(form->port->Text(), c.text);
  }
}

} // namespace
