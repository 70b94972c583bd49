// The main window: what its creation leaves, the layout from its outer
// size, the splash screen and its Start.
#include "WindowFixture.h"

#include "TestSupport.h"

#include "FileSys.h"
#include "Paths.h"

#include <QBuffer>
#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pins the main form to exact values: what is shown and written right after creation, where child
// widgets stand for a given outer size, and how the splash picture comes and goes. The layout
// tests rely on the default outer size of 700 by 465 or set another through SetWidth and
// SetHeight. The splash tests depend on an order: the normal place and size go into shared
// globals, ShowSplash shrinks the window round the picture, and a click on StartLabel puts the
// recorded rectangle back. One last test saves a grabbed picture for the eye instead of comparing
// pixels.
TEST_F(WindowTest, CreationLeavesTitleAndEmptyPictureShowingAndTheRestHidden) {
  EXPECT_EQ(form->windowTitle(), "QUORVALE V7 X2");
  EXPECT_TRUE(FormCreated);
  EXPECT_EQ(MainForm, form.get());
  EXPECT_FALSE(form->Title->isHidden());
  EXPECT_FALSE(form->Image1->isHidden());
  EXPECT_TRUE(form->Image1->Picture().isNull());
  // isHidden() reports a widget's own hidden state, so a child that is merely inside an invisible
  // parent would not pass here; each of these must have been hidden itself.
  const QWidget *hidden[] = {form->ModeLabel, form->StartLabel, form->LogInstr,
                             form->InstProgressBarPanel, form->CloseButton, form->ContinueButton,
                             form->ProgressPanel, form->HelpPanel, form->YesButton, form->NoButton,
                             form->CfgSeln, form->CommsSeln, form->FtpSettings, form->AYS,
                             form->memoPanel, form->LogMemo, form->Memo, form->ProgressLabel1,
                             form->HelpLabel};
  for (const QWidget *w : hidden)
    EXPECT_TRUE(w->isHidden()) << w->metaObject()->className();
  EXPECT_EQ(form->StartLabel->Caption(), "  Start Installation  ");
  EXPECT_EQ(form->CommsSeln->ItemIndex(), 0);
  EXPECT_EQ(form->IPA3->Text(), "  0");
  EXPECT_EQ(form->IPA4->Text(), " 3 ");
  EXPECT_EQ(form->port->Text(), "  21");
  EXPECT_EQ(form->Memo->objectName(), "Memo");
  EXPECT_TRUE(form->ProgressLabel1->isReadOnly());
  EXPECT_EQ(form->ProgressLabel1->font().pixelSize(), 16);  // 12 points
  // These two heading lines open every fresh log, which is why other tests compare from
  // LogLines().mid(2).
  EXPECT_EQ(LogLines(), QStringList({"Log file for  QUORVALE",
                                     "This line is replaced by time/date when contents are saved"}));
}

TEST_F(WindowTest, ModeLabelWithoutCaptionShowsNothing) {
  form->ModeLabel->setVisible(true);  // the settings screen shows it on leaving
  EXPECT_EQ(form->ModeLabel->width(), 0);
  form->ModeLabel->SetCaption("DEMO MODE");
  EXPECT_GT(form->ModeLabel->width(), 0);
  form->ModeLabel->SetCaption("<b>x</b>");  // captions are never markup
  EXPECT_EQ(form->ModeLabel->textFormat(), Qt::PlainText);
}

TEST_F(WindowTest, FirstShowCountsAsActivation) {
  int activations = 0;
  TMainForm other;
  // The handler is set before show(), or the first activation could be missed. The counter is
  // declared before the form, so it outlives the form that refers to it.
  other.OnActivate = [&](QObject *) { ++activations; };
  other.show();
  ASSERT_TRUE(plat::WaitUntil([&] { return activations > 0; }, 2000));
  plat::ProcessMessages();
  // At least one, not exactly one: the window system may activate the window again while events
  // are processed.
  EXPECT_GE(activations, 1);
}

TEST_F(WindowTest, LayoutOf700By465) {
  ASSERT_EQ(form->Width(), 700);
  ASSERT_EQ(form->Height(), 465);
  // Centred children use whole-number halves of the outer width: CloseButton stands at (700 - 217)
  // / 2 = 241. YesButton ends at 277 + 48 = 325 and NoButton starts at 375, so each keeps 25
  // pixels from the middle at 350.
  struct Case {
    const char *name;
    QWidget *w;
    QRect expected;
  } cases[] = {
      {"LogMemo", form->LogMemo, {0, 0, 688, 410}},
      {"LogInstr", form->LogInstr, {0, 410, 688, 20}},
      {"CloseButton", form->CloseButton, {241, 395, 217, 33}},
      {"ContinueButton", form->ContinueButton, {241, 395, 217, 31}},
      {"InstProgressBarPanel", form->InstProgressBarPanel, {250, 390, 200, 30}},
      {"memoPanel", form->memoPanel, {0, 0, 686, 385}},
      {"Memo", form->Memo, {0, 0, 686, 385}},
      {"ProgressPanel", form->ProgressPanel, {0, 180, 686, 70}},
      {"ProgressLabel1", form->ProgressLabel1, {0, 0, 686, 70}},
      {"YesButton", form->YesButton, {277, 250, 48, 36}},
      {"NoButton", form->NoButton, {375, 250, 48, 36}},
      {"HelpPanel", form->HelpPanel, {0, 300, 686, 80}},
      {"HelpLabel", form->HelpLabel, {1, 0, 680, 80}},
      {"CfgSeln", form->CfgSeln, {5, 80, 680, 355}},
      {"CfgButton", form->CfgButton, {223, 325, 233, 25}},
      {"FileSelect", form->FileSelect, {11, 30, 350, 185}},
      {"CfgFileHelp", form->CfgFileHelp, {371, 30, 279, 85}},
      {"ChosenOptionGroup", form->ChosenOptionGroup, {5, 215, 670, 108}},
      {"ChosenOptionMemo", form->ChosenOptionMemo, {5, 22, 661, 83}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // geometry() is relative to the parent widget, so a child of a panel can stand at 0, 0
    // although the panel itself is lower down.
    EXPECT_EQ(c.w->geometry(), c.expected);
  }
  EXPECT_EQ(form->Title->width(), 680);
  // The bar's own x goes into the expected rectangle, so just its top and size are pinned.
  EXPECT_EQ(form->InstProgressBar1->geometry(), QRect(form->InstProgressBar1->x(), 0, 200, 30));
  EXPECT_EQ(form->InstProgressBar2->geometry(), QRect(form->InstProgressBar2->x(), 40, 200, 0));
}

TEST_F(WindowTest, SettingsGroupsStandByTheChosenConnection) {
  // The order matters: FTP first moves the group to 317, then USB must leave it there while the
  // connection choice moves to the middle at 200.
  struct Case {
    const char *name;
    int choice;
    int ftpLeft;   // -1: unchanged
    int commsLeft;
  } cases[] = {
      {"FTP", 1, 700 - 368 - 15, 5},
      {"USB", 0, -1, (700 - 300) / 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the choice changes, because either of the next two calls could move the group.
    const int ftpLeftBefore = form->FtpSettings->x();
    form->CommsSeln->SetItemIndex(c.choice);
    form->ArrangeControls();
    EXPECT_EQ(form->FtpSettings->x(), c.ftpLeft < 0 ? ftpLeftBefore : c.ftpLeft);
    EXPECT_EQ(form->CommsSeln->x(), c.commsLeft);
    EXPECT_EQ(form->FtpSettings->y(), 78);
    EXPECT_EQ(form->CommsSeln->y(), 144);
  }
}

TEST_F(WindowTest, TinyWindowGivesNoNegativeSizes) {
  form->SetWidth(40);
  form->SetHeight(30);
  EXPECT_EQ(form->memoPanel->width(), 40 - 14);
  // At 465 high the panel is 385, which is 80 less. The same difference at a height of 30 would
  // give -50, so the result has to stop at 0.
  EXPECT_EQ(form->memoPanel->height(), 0);
  EXPECT_EQ(form->CfgSeln->height(), 0);
}

// A test folder made the current one, as the run's working folder is.
class SplashTest : public WindowTest {
protected:
  // ShowSplash takes no path, so the test folder has to be the current one for Splash.jpg to be
  // found. The old folder is saved before the change.
  void SetUp() override {
    WindowTest::SetUp();
    savedDir = plat::GetCurrentDir();
    ASSERT_TRUE(plat::SetCurrentDir(plat::ToWindows(dir.path())));
  }
  // The working folder is left here, before the member `dir` deletes it on destruction; some
  // systems refuse to remove a folder that is still current.
  void TearDown() override {
    plat::SetCurrentDir(savedDir);
    WindowTest::TearDown();
  }
  void WriteSplash(const QByteArray &bytes) {
    testsupport::WriteFile(dir.filePath("Splash.jpg"), bytes);
  }
  // `format` picks the encoder whatever the file is called later, so a PNG can be stored under the
  // name Splash.jpg.
  static QByteArray Picture(int w, int h, const char *format) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
  }
  // What the run records before the splash screen.
  void RecordPlace() {
    // Whole-number halves: a window at 100, 50 of 700 by 465 has its centre at 450, 282.
    CentreX = form->Left() + form->Width() / 2;
    CentreY = form->Top() + form->Height() / 2;
    SavedTop = form->Top();
    SavedLeft = form->Left();
    SavedWidth = form->Width();
    SavedHeight = form->Height();
  }

  QTemporaryDir dir;
  QString savedDir;
};

TEST_F(SplashTest, PictureOf400By300KeepsTheCentreAndStartRestoresTheWindow) {
  // The splash window is 404 by 325 outside, and half of that is 202 by 162. From the centre 450,
  // 282 it lands at 248, 120. The second case would give 150 - 202 = -52 and 100 - 162 = -62, and
  // both are held at 0.
  struct Case {
    const char *name;
    QRect normal;      // outer place and size of the normal window
    QPoint splashAt;   // where the splash screen stands
  } cases[] = {
      {"centred", {100, 50, 700, 465}, {100 + 350 - 202, 50 + 232 - 162}},
      {"near the screen's corner", {0, 0, 300, 200}, {0, 0}},
  };
  WriteSplash(Picture(400, 300, "JPG"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    form->move(c.normal.topLeft());
    form->SetWidth(c.normal.width());
    form->SetHeight(c.normal.height());
    // Must come after the move and resize and before ShowSplash, which changes the very values
    // recorded here.
    RecordPlace();

    ASSERT_TRUE(form->ShowSplash());
    form->StartLabel->show();
    form->ProgressPanel->hide();
    EXPECT_EQ(form->Image1->size(), QSize(400, 300));
    EXPECT_EQ(form->Width(), 404);
    EXPECT_EQ(form->Height(), 325);
    EXPECT_EQ(QPoint(form->Left(), form->Top()), c.splashAt);
    EXPECT_EQ(form->StartLabel->x(), (404 - form->StartLabel->width()) / 2);
    EXPECT_EQ(form->StartLabel->y(), 325 - form->StartLabel->height() - 50);

    QTest::mouseClick(form->StartLabel, Qt::LeftButton);
    EXPECT_TRUE(form->StartLabel->isHidden());
    EXPECT_TRUE(form->Image1->isHidden());
    EXPECT_FALSE(form->ProgressPanel->isHidden());
    EXPECT_EQ(QRect(form->Left(), form->Top(), form->Width(), form->Height()), c.normal);
    // The Start click hid the picture widget; it is shown again for the next case.
    form->Image1->show();
  }
}

TEST_F(SplashTest, ClickOnTheWindowAfterTheSplashDoesNothing) {
  form->ProgressPanel->hide();
  const QRect before = form->frameGeometry();
  QTest::mouseClick(form.get(), Qt::LeftButton, {}, QPoint(690, 455));
  // Calls the handler directly as well, so the result does not hang on where the mouse event went.
  // StartLabel is not showing in this test, and without it the handler must leave the window as it
  // is.
  form->ClickStart(form.get());
  EXPECT_EQ(form->frameGeometry(), before);
  EXPECT_TRUE(form->ProgressPanel->isHidden());
}

TEST_F(SplashTest, OnlyAReadableJpegIsShown) {
  // Half of these bytes still start like a JPEG, so the cut-off case fails on decoding the body
  // and not on the file's opening bytes.
  const QByteArray jpeg = Picture(64, 48, "JPG");
  struct Case {
    const char *name;
    QByteArray bytes;  // empty: no file at all
  } cases[] = {
      {"PNG named Splash.jpg", Picture(64, 48, "PNG")},
      {"cut-off JPEG", jpeg.left(jpeg.size() / 2)},
      {"text", "not a picture"},
      {"no file", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the case before; otherwise the "no file" case would find the text file.
    QFile::remove(dir.filePath("Splash.jpg"));
    if (!c.bytes.isEmpty())
      WriteSplash(c.bytes);
    EXPECT_FALSE(form->ShowSplash());
    EXPECT_FALSE(form->Image1->HoldsJpeg());
    // A refused picture must leave the window at its normal size, since the run goes on without a
    // splash screen.
    EXPECT_EQ(form->Width(), 700);
    EXPECT_EQ(form->Height(), 465);
  }
}

// Leaves a picture of the window beside the test programs, so the layout
// can be looked at.
TEST_F(WindowTest, PictureOfTheWindowIsSaved) {
  // Keeps the hold of the message short: 0.01 s gives 10 + 50 = 60 ms.
  MsgTime = 0.01;
  ReportMsg(1, "Copying files to your Ruzor");
  ShowHelpText("Help and news at http://example.com/quorvale for this package");
  form->InstProgressBarPanel->show();
  form->UpdateProgress(40);
  // Lets pending layout and paint events run before the window is grabbed.
  plat::ProcessMessages();
  const QString path = QDir(testsupport::BinDir()).absoluteFilePath("../main-window.png");
  const QPixmap picture = form->grab();
  ASSERT_EQ(picture.size(), form->size());
  EXPECT_TRUE(picture.save(path));
  EXPECT_TRUE(QFile::exists(path));
}

} // namespace
