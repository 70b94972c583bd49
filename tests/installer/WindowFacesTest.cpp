// Tests that the window's fixed-size captions fit their controls in the
// faces the window asks for, and that the server choice's small radio
// group shows both of its buttons whole.
#include "WindowFixture.h"

#include "QV7_0_p.h"

#include "uRichEditWithLinks.h"

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace {

class WindowFacesTest : public WindowTest {
protected:
  // The part of `w` that its caption needs, in its parent's coordinates.
  static QRect NeededRect(const QWidget *w) { return QRect(w->pos(), w->sizeHint()); }

  static void ExpectFits(const QWidget *w, const QString &what) {
    SCOPED_TRACE(what.toStdString());
    EXPECT_LE(w->sizeHint().width(), w->width());
    EXPECT_LE(w->sizeHint().height(), w->height());
  }

  // A button's caption with the style's margin and frame on both sides (a
  // button's size hint would also hold the style's least width).
  static void ExpectCaptionFits(const QPushButton *b) {
    SCOPED_TRACE(b->text().toStdString());
    const QStyle *style = b->style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    const QFontMetrics metrics(b->font());
    EXPECT_LE(metrics.horizontalAdvance(b->text()) + margin + 2 * frame, b->width());
    EXPECT_LE(metrics.height() + 2 * frame, b->height());
  }

  // A label's caption ends before the control that stands to its right.
  static void ExpectEndsBefore(const TLabel *label, const QWidget *next) {
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_LT(NeededRect(label).right(), next->x());
  }

  // The rectangle of a radio button's indicator, in the button's coordinates.
  static QRect IndicatorRect(QRadioButton *b) {
    QStyleOptionButton option;
    option.initFrom(b);
    return b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, b);
  }
};

TEST_F(WindowFacesTest, TheDesignFacesAreThere) {
  // The program's set-up installs Tahoma (fonts-wine) and a face with
  // Arial's metrics (fonts-liberation2), which fontconfig puts in Arial's place.
  EXPECT_EQ(QFontInfo(form->CloseButton->font()).family(), "Tahoma");
  EXPECT_EQ(QFontInfo(form->FtpSettings->font()).family(), "Tahoma");
  const QString titleFace = QFontInfo(form->Title->font()).family();
  EXPECT_TRUE(titleFace == "Arial" || titleFace == "Liberation Sans") << titleFace.toStdString();
}

TEST_F(WindowFacesTest, FixedCaptionsFitTheirControls) {
  form->CommsSeln->show();
  form->CommsSeln->SetItemIndex(1);
  form->ArrangeCommsPanels();
  for (const QPushButton *b : {form->CloseButton, form->ContinueButton, form->YesButton,
                               form->NoButton, form->AYS_Yes, form->AYS_No, form->CfgButton})
    ExpectCaptionFits(b);
  for (QRadioButton *b : form->CommsSeln->findChildren<QRadioButton *>())
    ExpectFits(b, b->text());
  ExpectFits(form->LogInstr, form->LogInstr->text());
  EXPECT_LE(form->Title->sizeHint().height(), form->Title->height());

  // The close question within its panel, the FTP labels before their fields.
  EXPECT_LE(NeededRect(form->Label8).right(), form->AYS->width() - 1);
  ExpectEndsBefore(form->IPAddressLabel, form->ServerIDSeln);
  ExpectEndsBefore(form->HostNameLabel, form->ServerIDSeln);
  ExpectEndsBefore(form->PortLabel, form->port);
  ExpectEndsBefore(form->UserNameLabel, form->UserName);
  ExpectEndsBefore(form->PasswordLabel, form->Password);
}

TEST_F(WindowFacesTest, SettingsHelpTextsFitTheHelpPane) {
  form->CommsSeln->show();
  for (bool failed : {false, true}) {
    for (int choice : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "failed " << failed << ", choice " << choice);
      CommsFailed = failed;
      form->CommsSeln->SetItemIndex(choice);
      form->ArrangeCommsPanels();
      plat::ProcessMessages();
      TRichEditWithLinks *help = form->HelpLabel;
      ASSERT_FALSE(help->toPlainText().trimmed().isEmpty());
      EXPECT_LE(help->document()->size().height(), help->viewport()->height());
    }
  }
  CommsFailed = false;
}

TEST_F(WindowFacesTest, ServerChoiceButtonsAreWholeAndClickable) {
  form->FtpSettings->show();
  plat::ProcessMessages();
  const QList<QRadioButton *> buttons = form->ServerIDSeln->findChildren<QRadioButton *>();
  ASSERT_EQ(buttons.size(), 2);
  const QWidget *rows[] = {form->IPA1, form->ServerName};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    QRadioButton *b = buttons[i];
    const QRect indicator = IndicatorRect(b);
    EXPECT_TRUE(b->rect().contains(indicator)) << indicator.width() << " x " << indicator.height()
                                               << " in " << b->width() << " x " << b->height();
    EXPECT_TRUE(form->ServerIDSeln->rect().contains(b->geometry()));
    // Each button stands beside its row of fields.
    const int centre = form->ServerIDSeln->y() + b->y() + indicator.center().y();
    EXPECT_GE(centre, rows[i]->y());
    EXPECT_LE(centre, rows[i]->y() + rows[i]->height());
    QTest::mouseClick(b, Qt::LeftButton, {}, indicator.center());
    EXPECT_EQ(form->ServerIDSeln->ItemIndex(), i);
  }
}

} // namespace
