// The class library's controls on Qt widgets, and the geometry, colour and
// font setters.
#include "Controls.h"

#include "ErrorHandler.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QAction>
#include <QMenu>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleOption>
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

namespace {
// A radio button that takes a click anywhere in its row, as the class
// library's do, not only on its circle and caption.
class RowRadioButton : public QRadioButton {
public:
  using QRadioButton::QRadioButton;

protected:
  bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};
} // namespace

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
    auto *button = new RowRadioButton(items[i], this);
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

// ---- TEdit

namespace {
// Where a text put into a single-line field ends: at its first line break
// or NUL, where the settings file ends the value too, so that what the
// field shows is what it keeps.
const QRegularExpression &TextEnd() {
  static const QRegularExpression textEnd(QStringLiteral("[\\r\\n\\x{0}]"));
  return textEnd;
}

// Cuts the text that an edit has just taken in at its end (TextEnd). That
// text ends at the cursor, so the field's text after the cursor stays.
class SingleLineValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString &input, int &pos) const override {
    const qsizetype at = input.indexOf(TextEnd());
    if (at < 0)
      return Acceptable;
    input = input.left(at) + (pos > at ? input.mid(pos) : QString());
    pos = static_cast<int>(at);
    return Acceptable;
  }
};
} // namespace

TEdit::TEdit(QWidget *parent, const QString &text) : QLineEdit(parent) {
  setValidator(new SingleLineValidator(this));
  setText(text);
}

namespace {
// The application's style, with the password field's mask character.
class PasswordMaskStyle : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override {
    if (hint != SH_LineEdit_PasswordCharacter)
      return QProxyStyle::styleHint(hint, option, widget, returnData);
    const QFontMetrics metrics = widget ? widget->fontMetrics() : option->fontMetrics;
    constexpr char16_t kBullet = 0x2022;
    return metrics.inFont(QChar(kBullet)) ? kBullet : '*';
  }
};
} // namespace

void SetPasswordMask(QLineEdit *edit) {
  auto *style = new PasswordMaskStyle;
  style->setParent(edit);
  edit->setStyle(style);
  edit->setEchoMode(QLineEdit::Password);
}

// ---- TMaskEdit

namespace {
int MaskPositions(const QString &editMask) {
  return static_cast<int>(editMask.section(QLatin1Char(';'), 0, 0).count(QLatin1Char('#')));
}

bool FitsAPosition(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
         c == QLatin1Char('-') || c == QLatin1Char(' ');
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
    if (!FitsAPosition(c))
      c = QLatin1Char(' ');
  }
  setText(text);
}

// The field's text may end before its last position (as set); a position
// past that end is an empty one, and filling it lengthens the text.
void TMaskEdit::PutAt(int position, const QString &chars) {
  const int replaced = std::min<int>(static_cast<int>(chars.size()),
                                     std::max(0, static_cast<int>(text().size()) - position));
  setSelection(position, replaced);
  insert(chars);
}

void TMaskEdit::BlankAt(int position) {
  if (position < text().size())
    PutAt(position, QStringLiteral(" "));
  setCursorPosition(position);
}

void TMaskEdit::BlankSelection() {
  const int start = selectionStart();
  PutAt(start, QString(selectedText().size(), QLatin1Char(' ')));
  setCursorPosition(start);
}

void TMaskEdit::TypeChar(QChar c) {
  if (!FitsAPosition(c))
    return;
  if (hasSelectedText())
    BlankSelection();
  const int at = cursorPosition();
  if (at >= maxLength())
    return;
  PutAt(at, QString(c));
  setCursorPosition(at + 1);
}

// A pasted text is typed, up to its end (TextEnd).
void TMaskEdit::Paste(QClipboard::Mode mode) {
  const QString pasted = QApplication::clipboard()->text(mode);
  for (QChar c : pasted.section(TextEnd(), 0, 0))
    TypeChar(c);
}

void TMaskEdit::Cut() {
  if (!hasSelectedText())
    return;
  copy();
  BlankSelection();
}

// The menu is the field's own rather than the line edit's, whose Cut,
// Paste and Delete would shorten the text instead of blanking positions.
QMenu *TMaskEdit::CreateContextMenu() {
  auto *menu = new QMenu(this);
  const bool selected = hasSelectedText();
  const auto add = [menu](const QString &text, const char *name, bool enabled, auto slot) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    QObject::connect(a, &QAction::triggered, menu, slot);
  };
  add(tr("Cu&t"), "edit-cut", selected, [this] { Cut(); });
  add(tr("&Copy"), "edit-copy", selected, [this] { copy(); });
  add(tr("&Paste"), "edit-paste", !QApplication::clipboard()->text().isEmpty(),
      [this] { Paste(QClipboard::Clipboard); });
  add(tr("Delete"), "edit-delete", selected, [this] { BlankSelection(); });
  menu->addSeparator();
  add(tr("Select All"), "select-all", !text().isEmpty(), [this] { selectAll(); });
  return menu;
}

void TMaskEdit::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = CreateContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// The X11 selection pasted with the middle button is typed as well.
void TMaskEdit::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection() &&
      !isReadOnly()) {
    Paste(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

// Keys act on positions as the line edit's own would, but blank what it
// would remove: a cut, the word and line deletes (on the selection, or on
// the span from the cursor to the line edit's own word or line end), and
// Backspace and Delete with any modifier. False for a key left to the
// line edit.
bool TMaskEdit::KeyOnPositions(QKeyEvent *event) {
  const bool selected = hasSelectedText();
  const int key = event->key();
  if (event == QKeySequence::Paste) {
    Paste(QClipboard::Clipboard);
  } else if (event == QKeySequence::Cut) {
    Cut();
  } else if (event == QKeySequence::DeleteEndOfLine) {
    setSelection(cursorPosition(), static_cast<int>(text().size()) - cursorPosition());
    Cut();
  } else if (event == QKeySequence::DeleteCompleteLine) {
    selectAll();
    Cut();
  } else if (event == QKeySequence::DeleteStartOfWord ||
             (key == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier))) {
    if (!selected)
      cursorWordBackward(true);
    BlankSelection();
  } else if (event == QKeySequence::DeleteEndOfWord) {
    if (!selected)
      cursorWordForward(true);
    BlankSelection();
  } else if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && selected) {
    BlankSelection();
  } else if (key == Qt::Key_Backspace) {
    if (cursorPosition() > 0)
      BlankAt(cursorPosition() - 1);
  } else if (key == Qt::Key_Delete) {
    BlankAt(cursorPosition());
  } else if (event->text().size() == 1 && event->text()[0].isPrint() &&
             !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    TypeChar(event->text()[0]);
  } else {
    return false;
  }
  return true;
}

void TMaskEdit::keyPressEvent(QKeyEvent *event) {
  if (!KeyOnPositions(event)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  event->accept();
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

namespace {
int PointsAsPixels(int points) { return (points * 96 + 36) / 72; }

// The height the class library's fonts get when none is given: the
// application's standard font size.
int DefaultFontPixels() {
  const QFont standard = QApplication::font();
  return standard.pixelSize() > 0 ? standard.pixelSize()
                                  : qRound(standard.pointSizeF() * 96 / 72);
}

// The character height whose cell (ascent and descent) is `cellPixels` high
// in the widget's face.
int CharacterPixelsForCell(const QWidget *w, int cellPixels) {
  QFont probe = w->font();
  probe.setPixelSize(std::max(1, cellPixels));
  const int cell = std::max(1, QFontMetrics(probe).height());
  return qRound(static_cast<double>(cellPixels) * cellPixels / cell);
}
} // namespace

void SetFontPoints(QWidget *w, int points) {
  // As the class library takes a size in points: the characters' height, or
  // for 0 the face's default height, or for a negative size the height of
  // the character cell.
  if (points > 0)
    SetFontPixels(w, PointsAsPixels(points));
  else if (points == 0)
    SetFontPixels(w, DefaultFontPixels());
  else
    SetFontPixels(w, CharacterPixelsForCell(w, PointsAsPixels(-points)));
}
