// The class library's controls on Qt widgets, and the geometry, colour and
// font setters.
#include "Controls.h"

#include "ErrorHandler.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <algorithm>

std::uint16_t VirtualKey(const QKeyEvent *event) {
  const int key = event->key();
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
    return static_cast<std::uint16_t>(VK_F1 + (key - Qt::Key_F1));
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return static_cast<std::uint16_t>(key);  // Qt uses the same codes here
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return 0x0D;
  case Qt::Key_Escape:
    return 0x1B;
  case Qt::Key_Space:
    return 0x20;
  case Qt::Key_Tab:
    return 0x09;
  default:
    return 0;
  }
}

void Guarded(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    plat::HandleException(e);
  }
}

bool FireKeyDown(const TKeyEvent &handler, QObject *sender, const QKeyEvent *event) {
  if (!handler)
    return false;
  std::uint16_t key = VirtualKey(event);
  if (key == 0)
    return false;
  Guarded([&] { handler(sender, key, event->modifiers()); });
  return key == 0;
}

// ---- TLabel

TLabel::TLabel(QWidget *parent, const QString &caption) : QLabel(caption, parent) {
  // Captions come from scripts ("Title:"): never read them as markup.
  setTextFormat(Qt::PlainText);
  AdjustToCaption();
}

void TLabel::SetCaption(const QString &caption) {
  setText(caption);
  AdjustToCaption();
}

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustToCaption();
}

void TLabel::AdjustToCaption() {
  if (!FAutoSize)
    return;
  // An empty caption sizes the label to nothing, so a coloured label
  // without text shows nothing at all.
  const QSize hint = sizeHint();
  resize(text().isEmpty() ? QSize(0, hint.height()) : hint);
}

void TLabel::changeEvent(QEvent *event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    AdjustToCaption();
}

void TLabel::mousePressEvent(QMouseEvent *event) {
  if (OnClick && event->button() == Qt::LeftButton) {
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent *event) {
  if (OnClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    event->accept();
    Guarded([this] { plat::Fire(OnClick, this); });
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

// ---- TImage

TImage::TImage(QWidget *parent) : TLabel(parent) {}

void TImage::SetJpegPicture(const QImage &image) {
  FPicture = image;
  FHoldsJpeg = !image.isNull();
  setPixmap(QPixmap::fromImage(image));
  resize(image.size());
}

void TImage::ClearPicture() {
  FPicture = QImage();
  FHoldsJpeg = false;
  clear();
}

// ---- TPanel

TPanel::TPanel(QWidget *parent, bool bevel) : QFrame(parent) {
  setAutoFillBackground(true);
  setFrameStyle(bevel ? (QFrame::Panel | QFrame::Raised) : QFrame::NoFrame);
}

// ---- TRadioGroup

TRadioGroup::TRadioGroup(QWidget *parent, const QString &caption)
    : QGroupBox(caption, parent), FButtons(new QButtonGroup(this)) {
  connect(FButtons, &QButtonGroup::idToggled, this,
          [this](int id, bool checked) { Guarded([&] { ButtonToggled(id, checked); }); });
}

QStringList TRadioGroup::Items() const {
  QStringList items;
  for (QAbstractButton *b : FButtons->buttons())
    items << b->text();
  return items;
}

void TRadioGroup::SetItems(const QStringList &items) {
  for (QAbstractButton *b : FButtons->buttons()) {
    FButtons->removeButton(b);
    delete b;
  }
  FItemIndex = -1;
  for (int i = 0; i < items.size(); ++i) {
    auto *button = new QRadioButton(items[i], this);
    FButtons->addButton(button, i);
    button->show();
  }
  ArrangeButtons();
}

// The buttons share the group's height below its caption line in equal
// rows, 8 pixels in from the left and as wide as the group less 10, as the
// class library places them: a narrow group (the server choice, 24 wide)
// still shows each button whole beside the row it stands for.
void TRadioGroup::ArrangeButtons() {
  const QList<QAbstractButton *> buttons = FButtons->buttons();
  if (buttons.isEmpty())
    return;
  const int count = static_cast<int>(buttons.size());
  const int lineHeight = QFontMetrics(font()).height();
  const int rows = std::max(0, height() - lineHeight - 5);
  const int buttonHeight = rows / count;
  const int topMargin = lineHeight + 1 + (rows % count) / 2;
  for (int i = 0; i < count; ++i)
    FButtons->button(i)->setGeometry(8, topMargin + i * buttonHeight, std::max(0, width() - 10),
                                     buttonHeight);
}

void TRadioGroup::resizeEvent(QResizeEvent *event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent *event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= FButtons->buttons().size())
    index = -1;
  if (index == FItemIndex)
    return;
  if (index >= 0) {
    FButtons->button(index)->setChecked(true);  // ButtonToggled follows
    return;
  }
  FButtons->setExclusive(false);
  FButtons->button(FItemIndex)->setChecked(false);
  FButtons->setExclusive(true);
  FItemIndex = -1;
  plat::Fire(OnClick, this);
}

void TRadioGroup::ButtonToggled(int id, bool checked) {
  if (!checked || id == FItemIndex)
    return;
  FItemIndex = id;
  plat::Fire(OnClick, this);
}

// ---- TMaskEdit

namespace {
int MaskPositions(const QString &editMask) {
  return static_cast<int>(editMask.section(QLatin1Char(';'), 0, 0).count(QLatin1Char('#')));
}
} // namespace

TMaskEdit::TMaskEdit(QWidget *parent, const QString &editMask) : QLineEdit(parent) {
  setMaxLength(MaskPositions(editMask));
  static const QRegularExpression allowed(QStringLiteral("[0-9+\\- ]*"));
  setValidator(new QRegularExpressionValidator(allowed, this));
}

QString TMaskEdit::Text() const { return text().leftJustified(maxLength(), QLatin1Char(' '), true); }

void TMaskEdit::SetText(const QString &value) {
  // A character that its position cannot take leaves the position empty.
  QString text = value.left(maxLength());
  for (QChar &c : text) {
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digit && c != QLatin1Char('+') && c != QLatin1Char('-'))
      c = QLatin1Char(' ');
  }
  setText(text);
}

// ---- geometry

void SetLeft(QWidget *w, int left) { w->move(left, w->y()); }
void SetTop(QWidget *w, int top) { w->move(w->x(), top); }
void SetWidth(QWidget *w, int width) { w->resize(std::max(0, width), w->height()); }
void SetHeight(QWidget *w, int height) { w->resize(w->width(), std::max(0, height)); }

void SetBounds(QWidget *w, int left, int top, int width, int height) {
  w->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

// ---- colours

namespace {
bool IsTextControl(const QWidget *w) { return qobject_cast<const QAbstractScrollArea *>(w) != nullptr; }
} // namespace

QColor Color(const QWidget *w) {
  return w->palette().color(IsTextControl(w) ? QPalette::Base : QPalette::Window);
}

void SetColor(QWidget *w, const QColor &c) {
  QPalette p = w->palette();
  p.setColor(IsTextControl(w) ? QPalette::Base : QPalette::Window, c);
  w->setPalette(p);
  if (!IsTextControl(w))
    w->setAutoFillBackground(true);
}

QColor FontColor(const QWidget *w) {
  return w->palette().color(IsTextControl(w) ? QPalette::Text : QPalette::WindowText);
}

void SetFontColor(QWidget *w, const QColor &c) {
  QPalette p = w->palette();
  p.setColor(IsTextControl(w) ? QPalette::Text : QPalette::WindowText, c);
  w->setPalette(p);
}

// ---- fonts

QFont PixelFont(const QString &family, int pixels, bool bold) {
  QFont f(family);
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

void SetFontPixels(QWidget *w, int pixels) {
  QFont f = w->font();
  f.setPixelSize(std::max(1, pixels));
  w->setFont(f);
}

void SetFontPoints(QWidget *w, int points) { SetFontPixels(w, (points * 96 + 36) / 72); }
