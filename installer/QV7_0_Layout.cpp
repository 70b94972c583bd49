// The window's layout from its outer size, and the splash screen.
#include "QV7_0_p.h"

#include "JpegImage.h"
#include "uRichEditWithLinks.h"

#include "Paths.h"

#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

// Controls are placed by arithmetic on the window's outer size, redone in full on a resize.
// ShowSplash instead fits the window to the picture and centres it; ClickStart ends that stage,
// restores the saved position and size and lays the controls out for them. Whether StartLabel is
// visible tells the two stages apart.
void TMainForm::DoResize(QObject *Sender) { ArrangeControls(); }

// The order matters: many positions are read back from controls placed earlier, such as LogInstr
// from LogMemo's height and the progress bar panel from CloseButton's top.
void TMainForm::ArrangeControls() {
  const int W = Width();
  const int H = Height();

  ::SetWidth(Title, W - 20);

  SetBounds(LogMemo, 0, 0, W - 12, H - 55);
  SetBounds(LogInstr, 0, LogMemo->height(), LogMemo->width(), LogInstr->height());

  ::SetLeft(CloseButton, (W - CloseButton->width()) / 2);
  ::SetTop(CloseButton, H - 70);
  SetBounds(InstProgressBarPanel, (W - InstProgressBar1->width()) / 2, CloseButton->y() - 5,
            InstProgressBarPanel->width(), 30);
  SetBounds(InstProgressBar2, InstProgressBar2->x(), 40, InstProgressBar1->width(), 0);
  ::SetTop(InstProgressBar1, 0);
  ::SetHeight(InstProgressBar1, 30);
  ContinueButton->move(CloseButton->pos());

  SetBounds(memoPanel, 0, 0, W - 14, H - 80);
  SetBounds(Memo, 0, 0, memoPanel->width(), memoPanel->height());
  SetBounds(ProgressPanel, 0, 180, memoPanel->width(), 70);
  SetBounds(ProgressLabel1, 0, 0, ProgressPanel->width(), ProgressPanel->height());

  // The pair is centred with a 50 pixel gap: with W 800 and both buttons 100 wide, Yes stands at
  // 275 and No at 425.
  YesButton->move((W - YesButton->width() - NoButton->width() - 50) / 2, 250);
  NoButton->move(YesButton->x() + YesButton->width() + 50, YesButton->y());

  SetBounds(HelpPanel, 0, 300, memoPanel->width(), 80);
  SetBounds(HelpLabel, 1, 0, HelpPanel->width() - 6, HelpPanel->height());

  // FtpSettings gets its top even when FTP is not chosen, because CommsSeln is centred between
  // that top and HelpPanel's.
  if (FtpChosen())
    ::SetLeft(FtpSettings, W - FtpSettings->width() - 15);
  ::SetTop(FtpSettings, HelpPanel->y() - FtpSettings->height() - 10);
  ::SetLeft(CommsSeln, FtpChosen() ? 5 : (W - CommsSeln->width()) / 2);
  ::SetTop(CommsSeln, FtpSettings->y() + (HelpPanel->y() - FtpSettings->y() - CommsSeln->height()) / 2);

  SetBounds(CfgSeln, 5, ProgressPanel->y() - 100, W - 20, H - (ProgressPanel->y() - 100) - 30);
  CfgButton->move((CfgSeln->width() - CfgButton->width()) / 2, CfgSeln->height() - 30);
  // These heights interlock: with H 600, CfgSeln is 490 high, FileSelect runs from 30 to 350, the
  // option group ends at 458 and CfgButton starts at 460.
  SetBounds(FileSelect, FileSelect->x(), 30, 350, CfgSeln->height() - 170);
  SetBounds(CfgFileHelp, FileSelect->x() + FileSelect->width() + 10, FileSelect->y(),
            CfgSeln->width() - (FileSelect->x() + FileSelect->width() + 10) - 30,
            FileSelect->height() - 100);
  SetBounds(ChosenOptionGroup, 5, FileSelect->y() + FileSelect->height(), W - 30, 108);
  SetBounds(ChosenOptionMemo, 5, 22, ChosenOptionGroup->width() - 9, ChosenOptionGroup->height() - 25);

  SetFontColor(LogInstr, FontColor(LogMemo));
  SetColor(LogInstr, Color(LogMemo));
  SetColor(HelpPanel, Color(this));
}

namespace {
// "Splash.jpg" of the current folder as a picture; null when the file
// cannot be read or holds no readable JPEG.
QImage LoadSplash() {
  QFile file(plat::ToPosix(QStringLiteral("Splash.jpg")));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return DecodeJpeg(file.readAll());
}
} // namespace

bool TMainForm::ShowSplash() {
  const QImage picture = LoadSplash();
  if (picture.isNull())
    Image1->ClearPicture();
  else
    Image1->SetJpegPicture(picture);
  if (!Image1->HoldsJpeg())
    return false;

  SetWidth(Image1->width() + 4);
  SetHeight(Image1->height() + 25);
  StartLabel->move((Width() - StartLabel->width()) / 2, Height() - StartLabel->height() - 50);
  // Needs the size set above. A tall picture is held at the top edge: CentreY 384 and height 868
  // give -50, so 0.
  SetTop(std::max(0, CentreY - Height() / 2));
  SetLeft(std::max(0, CentreX - Width() / 2));
  return true;
}

void TMainForm::ClickStart(QObject *Sender) {
  // A later click finds the label hidden and must not put the window back to its saved bounds.
  if (!Visible(StartLabel))
    return;
  StartLabel->hide();
  Image1->hide();
  ProgressPanel->show();
  ProgressLabel1->show();
  move(SavedLeft, SavedTop);
  SetWidth(SavedWidth);
  SetHeight(SavedHeight);
  ::SetLeft(ModeLabel, (Width() - ModeLabel->width()) / 2);
  // Must follow the restored size, which it reads through Width() and Height().
  ArrangeControls();
}
