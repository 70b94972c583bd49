// The class library's controls that Qt has no direct match for (a label
// that reports clicks and sizes itself to its caption, a picture, a panel,
// a radio group, a single-line edit, a masked edit), their key event, and
// the position, size, colour and font setters the window's code is
// written with.
#pragma once

#include "Component.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include <cstdint>
#include <functional>

class QMenu;

class QKeyEvent;

// The class library's key event: Key is the Windows virtual-key code, which
// a handler may set to 0 to keep the control from handling the key.
using TKeyEvent = std::function<void(QObject *Sender, std::uint16_t &Key,
                                     Qt::KeyboardModifiers Shift)>;

constexpr std::uint16_t VK_F1 = 0x70;
constexpr std::uint16_t VK_F2 = 0x71;

// The virtual-key code of a Qt key press: F1 to F12, the letters and digits,
// Return, Escape, Space and Tab; 0 for every other key.
std::uint16_t VirtualKey(const QKeyEvent *event);

// Runs `f`; an exception that leaves it goes to the application's exception
// handler, so none travels through Qt's event loop.
void Guarded(const std::function<void()> &f);

// Fires `handler` for a key press and answers whether the handler swallowed
// it (set Key to 0).
bool FireKeyDown(const TKeyEvent &handler, QObject *sender, const QKeyEvent *event);

// A label. With AutoSize (the default) it takes the size of its caption
// whenever the caption or the font changes; OnClick fires on a left click.
class TLabel : public QLabel {
public:
  explicit TLabel(QWidget *parent, const QString &caption = QString());

  QString Caption() const { return text(); }
  void SetCaption(const QString &caption);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);

  plat::TNotifyEvent OnClick;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void AdjustToCaption();
  bool FAutoSize = true;
};

// A picture that takes the size of what it shows. It remembers whether the
// picture came from a JPEG file, as the class library's picture remembers
// its graphic's class.
class TImage : public TLabel {
public:
  explicit TImage(QWidget *parent);

  void SetJpegPicture(const QImage &image);
  void ClearPicture();
  bool HoldsJpeg() const { return FHoldsJpeg; }
  const QImage &Picture() const { return FPicture; }

private:
  QImage FPicture;
  bool FHoldsJpeg = false;
};

// A panel: a frame that paints its own colour, raised (the class library's
// default bevel) or flat.
class TPanel : public QFrame {
public:
  explicit TPanel(QWidget *parent, bool bevel = true);
};

// A group box of radio buttons, one per item, stacked top to bottom; each
// takes a click anywhere in its row.
// ItemIndex is -1 while no item is chosen. OnClick fires whenever the
// chosen item changes, by a click or by SetItemIndex.
class TRadioGroup : public QGroupBox {
public:
  TRadioGroup(QWidget *parent, const QString &caption);

  QStringList Items() const;
  void SetItems(const QStringList &items);
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);

  plat::TNotifyEvent OnClick;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void ButtonToggled(int id, bool checked);
  void ArrangeButtons();
  QButtonGroup *FButtons;
  int FItemIndex = -1;
};

// A single-line edit, as the class library's: a text put into it (pasted,
// dropped or set) keeps only what comes before its first line break or
// NUL, the rest of the field staying as it was.
class TEdit : public QLineEdit {
public:
  TEdit(QWidget *parent, const QString &text);
};

// Makes `edit` show a mask character for each character of its text: the
// bullet of its own font ("*" where the font has none). The style's own
// choice, the large dot, is twice as wide, so that eight of them overflow
// the design's field and the field scrolls, cutting off the first.
void SetPasswordMask(QLineEdit *edit);

// A masked edit of fixed positions that each take a digit, "+", "-" or a
// blank. Text() has one blank for every empty position, so "  21" is read
// back as "  21" and a field holding "5" of three positions reads "5  ".
// SetText leaves a position empty for a character it cannot take.
// Keys act on positions, never shifting the others: a character typed (or
// pasted) overwrites the position under the cursor and moves on, over a
// selection it takes the selection's first position and blanks the rest;
// Backspace blanks the position before the cursor, Delete the one under
// it, either of them (and a cut) the selected ones, whatever the modifiers;
// the word and line deletes blank the positions the line edit would
// remove.
class TMaskEdit : public QLineEdit {
public:
  // `editMask` in the class library's form ("###;1;_"): each "#" before the
  // first ";" is one position.
  TMaskEdit(QWidget *parent, const QString &editMask);

  QString Text() const;
  void SetText(const QString &text);

  // The field's own menu, whose Paste, Cut and Delete act on positions as
  // the keys do; the caller owns it.
  QMenu *CreateContextMenu();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool KeyOnPositions(QKeyEvent *event);
  void Paste(QClipboard::Mode mode);
  void Cut();
  void TypeChar(QChar c);
  void BlankSelection();
  void BlankAt(int position);
  void PutAt(int position, const QString &chars);
};

// Position and size setters in the class library's manner: each changes one
// value and keeps the others. Negative sizes are taken as 0.
void SetLeft(QWidget *w, int left);
void SetTop(QWidget *w, int top);
void SetWidth(QWidget *w, int width);
void SetHeight(QWidget *w, int height);
void SetBounds(QWidget *w, int left, int top, int width, int height);

// Colours: a control's own colour (its background) and its font colour.
// Text controls keep them in the base and text roles, the others in the
// window and window-text roles; a control given a colour paints it.
QColor Color(const QWidget *w);
void SetColor(QWidget *w, const QColor &c);
QColor FontColor(const QWidget *w);
void SetFontColor(QWidget *w, const QColor &c);

// Fonts by character height in pixels, and sizes in points at the design's
// 96 dots per inch (12 points are 16 pixels), so the layout's pixel values
// hold whatever the screen's resolution. A size of 0 points is the
// standard font's height; a negative one is taken as the height of the
// character cell, as the class library takes it.
QFont PixelFont(const QString &family, int pixels, bool bold = false);
void SetFontPixels(QWidget *w, int pixels);
void SetFontPoints(QWidget *w, int points);
