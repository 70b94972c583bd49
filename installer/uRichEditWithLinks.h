// A read-only rich-text pane in which ranges of characters can carry a link
// format, and which reports a left-button press on a link to its owner.
#pragma once

#include "Controls.h"
#include "WinTypes.h"

#include <QTextEdit>

#include <functional>

// Sender is the pane; [cpMin, cpMax) the clicked link's range in the pane's
// character positions; lpstrText the link's text.
using TLinkClicked = std::function<void(QObject *Sender, int cpMin, int cpMax,
                                        const QString &lpstrText)>;

// The pane counts character positions as the rich edit control it stands in
// for does: from 0 at the first character, a line break counting two
// (CR LF). Every position and range in its interface is in that count, and
// Text() gives CR LF between lines.
class TRichEditWithLinks : public QTextEdit {
public:
  // Scope of SetLinkFormat, the rich edit control's value for the selection.
  static constexpr int SCF_SELECTION = 1;

  // A link notification: the mouse message that reached a link and the
  // link's range; Result 0 lets the pane go on with the mouse as usual.
  struct TENLink {
    std::uint32_t Msg = 0;
    int cpMin = 0;
    int cpMax = 0;
    plat::LRESULT Result = 0;
  };
  static constexpr std::uint32_t WM_MOUSEMOVE = 0x200;
  static constexpr std::uint32_t WM_LBUTTONDOWN = 0x201;
  static constexpr std::uint32_t WM_RBUTTONDOWN = 0x204;

  explicit TRichEditWithLinks(QWidget *owner);

  // Fired by a left-button press on a link; unassigned by default.
  TLinkClicked FOnHyperlinkClicked;
  // Fired for each key sent to the pane; with it assigned, no key goes on
  // up to the pane's parents.
  TKeyEvent OnKeyDown;

  // Sets (blue, underlined, link) or removes (font colour, no underline, no
  // link) the link format for Scope; answers non-zero when it was applied,
  // 0 for a scope other than the selection. On an empty selection it sets
  // the format of text typed there.
  int SetLinkFormat(bool Apply, int Scope);
  int SetSelLink(bool Apply);

  // The rich edit control's link notification: a left-button press with
  // OnHyperlinkClicked assigned calls it with the link's range and text.
  void CNNotify(TENLink &Message);

  // Text in the pane's line model.
  void Clear();
  void AddLine(const QString &line);      // appends one line (Lines.Add)
  void SetText(const QString &text);      // CR LF, CR or LF break lines
  QString Text() const;
  QString FirstLine() const;              // empty when the pane holds none
  QString GetTextRange(int cpMin, int cpMax) const;

  // Selection in pane positions.
  void SetSel(int start, int length);
  int SelStart() const;
  int SelLength() const;

  // The whole pane's text alignment; kept across Clear and new text.
  Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment alignment);

  // Whether the character at pane position cp carries the link format, and
  // the range of the link run around it.
  bool IsLinkAt(int cp) const;
  bool LinkRangeAt(int cp, int &cpMin, int &cpMax) const;

  // Mapping between pane positions and the document's own positions.
  int ToDocPos(int cp) const;
  int ToPanePos(int docPos) const;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void NotifyMouse(std::uint32_t msg, const QPoint &viewportPos);
  void ApplyAlignment();
  Qt::Alignment FAlignment = Qt::AlignLeft;
  bool FHoldsLines = false;  // a line was added since the pane was cleared
};
