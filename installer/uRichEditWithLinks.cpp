// The rich-text pane with links over QTextEdit.
#include "uRichEditWithLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
constexpr QColor kLinkColour(0, 0, 255);

// Splits text at CR LF, lone CR and lone LF.
QStringList SplitLines(const QString &text) {
  QString normal = text;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return normal.split(QLatin1Char('\n'));
}
} // namespace

TRichEditWithLinks::TRichEditWithLinks(QWidget *owner) : QTextEdit(owner) {
  setReadOnly(true);
  // Nobody can undo in a read-only pane; a history of every text and
  // format set would only cost time and memory with each message.
  document()->setUndoRedoEnabled(false);
  setAcceptRichText(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Moves over a link are notified as the rich edit control notifies them.
  viewport()->setMouseTracking(true);
}

int TRichEditWithLinks::SetLinkFormat(bool Apply, int Scope) {
  QTextCharFormat format;
  format.setAnchor(Apply);
  format.setFontUnderline(Apply);
  format.setForeground(Apply ? kLinkColour : FontColor(this));
  if (Scope != SCF_SELECTION)
    return 0;
  // On an empty selection this sets the format of what is typed there.
  mergeCurrentCharFormat(format);
  return 1;
}

int TRichEditWithLinks::SetSelLink(bool Apply) { return SetLinkFormat(Apply, SCF_SELECTION); }

void TRichEditWithLinks::CNNotify(TENLink &Message) {
  if (Message.Msg == WM_LBUTTONDOWN && FOnHyperlinkClicked) {
    const QString text = GetTextRange(Message.cpMin, Message.cpMax);
    FOnHyperlinkClicked(this, Message.cpMin, Message.cpMax, text);
  }
  Message.Result = 0;
}

// ---- text

void TRichEditWithLinks::Clear() {
  clear();
  FHoldsLines = false;
  ApplyAlignment();
}

void TRichEditWithLinks::AddLine(const QString &line) {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  // The first line of a cleared pane goes into its one empty block.
  if (FHoldsLines || !document()->isEmpty())
    c.insertBlock();
  const QStringList parts = SplitLines(line);
  for (int i = 0; i < parts.size(); ++i) {
    if (i > 0)
      c.insertBlock();
    c.insertText(parts[i]);
  }
  FHoldsLines = true;  // each new block took the alignment of the one before it
}

void TRichEditWithLinks::SetText(const QString &text) {
  Clear();
  AddLine(text);
}

QString TRichEditWithLinks::Text() const {
  QStringList lines;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    lines << b.text();
  return lines.join(QLatin1String("\r\n"));
}

QString TRichEditWithLinks::FirstLine() const { return document()->begin().text(); }

QString TRichEditWithLinks::GetTextRange(int cpMin, int cpMax) const {
  QTextCursor c(document());
  c.setPosition(ToDocPos(cpMin));
  c.setPosition(ToDocPos(cpMax), QTextCursor::KeepAnchor);
  QString text = c.selectedText();
  text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
  return text;
}

// ---- positions

int TRichEditWithLinks::ToDocPos(int cp) const {
  int pane = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    const int length = b.length() - 1;  // without the block's separator
    if (cp <= pane + length)
      return b.position() + std::max(0, cp - pane);
    if (cp < pane + length + 2)
      return b.position() + length;  // inside the CR LF
    pane += length + 2;
  }
  return std::max(0, document()->characterCount() - 1);
}

int TRichEditWithLinks::ToPanePos(int docPos) const {
  // Every block before this one adds a second character for its break.
  return docPos + document()->findBlock(docPos).blockNumber();
}

void TRichEditWithLinks::SetSel(int start, int length) {
  QTextCursor c(document());
  c.setPosition(ToDocPos(start));
  c.setPosition(ToDocPos(start + length), QTextCursor::KeepAnchor);
  setTextCursor(c);
}

int TRichEditWithLinks::SelStart() const { return ToPanePos(textCursor().selectionStart()); }

int TRichEditWithLinks::SelLength() const {
  const QTextCursor c = textCursor();
  return ToPanePos(c.selectionEnd()) - ToPanePos(c.selectionStart());
}

void TRichEditWithLinks::SetAlignment(Qt::Alignment alignment) {
  if (alignment == FAlignment)
    return;  // every block holds it already
  FAlignment = alignment;
  ApplyAlignment();
}

// Every block holds the pane's alignment: Clear and SetAlignment give it to
// all of them, and a block that AddLine adds takes the format of the block
// before it, so a message set into the pane is aligned once, not at every
// step.
void TRichEditWithLinks::ApplyAlignment() {
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setAlignment(FAlignment);
  all.mergeBlockFormat(format);
}

// ---- links

bool TRichEditWithLinks::IsLinkAt(int cp) const {
  // A one-character selection reports the format of that character; on a
  // line break it reports the next line's first, so a link that runs on
  // through the break stays one run.
  const int doc = ToDocPos(cp);
  if (doc >= document()->characterCount() - 1)
    return false;
  QTextCursor c(document());
  c.setPosition(doc);
  c.setPosition(doc + 1, QTextCursor::KeepAnchor);
  return c.charFormat().isAnchor();
}

bool TRichEditWithLinks::LinkRangeAt(int cp, int &cpMin, int &cpMax) const {
  if (!IsLinkAt(cp))
    return false;
  int start = ToDocPos(cp);
  int end = start + 1;
  const int last = document()->characterCount() - 1;
  auto linkAtDoc = [this](int doc) { return IsLinkAt(ToPanePos(doc)); };
  while (start > 0 && linkAtDoc(start - 1))
    --start;
  while (end < last && linkAtDoc(end))
    ++end;
  cpMin = ToPanePos(start);
  cpMax = ToPanePos(end);
  return true;
}

void TRichEditWithLinks::NotifyMouse(std::uint32_t msg, const QPoint &viewportPos) {
  const QPointF docPoint(viewportPos.x() + horizontalScrollBar()->value(),
                         viewportPos.y() + verticalScrollBar()->value());
  const int doc = document()->documentLayout()->hitTest(docPoint, Qt::ExactHit);
  if (doc < 0)
    return;
  TENLink link;
  link.Msg = msg;
  if (!LinkRangeAt(ToPanePos(doc), link.cpMin, link.cpMax))
    return;
  Guarded([&] { CNNotify(link); });
}

void TRichEditWithLinks::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    NotifyMouse(WM_LBUTTONDOWN, event->position().toPoint());
  else if (event->button() == Qt::RightButton)
    NotifyMouse(WM_RBUTTONDOWN, event->position().toPoint());
  QTextEdit::mousePressEvent(event);
}

void TRichEditWithLinks::mouseMoveEvent(QMouseEvent *event) {
  NotifyMouse(WM_MOUSEMOVE, event->position().toPoint());
  QTextEdit::mouseMoveEvent(event);
}

void TRichEditWithLinks::keyPressEvent(QKeyEvent *event) {
  if (FireKeyDown(OnKeyDown, this, event)) {
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
  // With a handler of its own the pane keeps every key sent to it, as a
  // control of the class library does: none goes on up to the window,
  // whose handler the pane's handler may well be.
  if (OnKeyDown)
    event->accept();
}
