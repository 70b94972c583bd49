// The main window as the class library's form: outer geometry, and Qt's
// window events turned into the form's events.
#include "QV7_0_p.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace {
// The frame's share of the outer size; 0 until the window system has
// given the window a frame.
QSize FrameExtra(const QWidget *w) { return w->frameGeometry().size() - w->size(); }
} // namespace

int TMainForm::Left() const { return frameGeometry().x(); }
int TMainForm::Top() const { return frameGeometry().y(); }
int TMainForm::Width() const { return frameGeometry().width(); }
int TMainForm::Height() const { return frameGeometry().height(); }

void TMainForm::SetLeft(int value) { move(value, Top()); }
void TMainForm::SetTop(int value) { move(Left(), value); }

void TMainForm::SetWidth(int value) {
  resize(std::max(0, value - FrameExtra(this).width()), height());
}

void TMainForm::SetHeight(int value) {
  resize(width(), std::max(0, value - FrameExtra(this).height()));
}

bool TMainForm::StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void TMainForm::SetStayOnTop(bool Value) {
  if (StayOnTop() == Value)
    return;
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, Value);
  // New flags re-create the native window, hidden.
  if (shown)
    show();
}

void TMainForm::FireActivate() {
  FActivated = true;
  Guarded([this] { plat::Fire(OnActivate, this); });
}

bool TMainForm::event(QEvent *e) {
  if (e->type() == QEvent::WindowActivate) {
    const bool handled = QWidget::event(e);
    FireActivate();
    return handled;
  }
  return QWidget::event(e);
}

void TMainForm::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  if (FShown)
    return;
  FShown = true;
  // Where the window system shows the window without activating it, the
  // first show stands for the first activation.
  QTimer::singleShot(0, this, [this] {
    if (!FActivated)
      FireActivate();
  });
}

void TMainForm::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  Guarded([this] { plat::Fire(OnResize, this); });
}

void TMainForm::closeEvent(QCloseEvent *e) {
  bool canClose = true;
  TCloseAction action = caHide;
  Guarded([&] {
    if (OnCloseQuery)
      OnCloseQuery(this, canClose);
    if (canClose && OnClose)
      OnClose(this, action);
  });
  if (!canClose || action == caNone) {
    e->ignore();
    return;
  }
  e->accept();
}

void TMainForm::keyPressEvent(QKeyEvent *e) {
  // Keys sent to the window itself, and keys that the control they were
  // sent to left alone (a button, an edit field, the log memo); a text pane
  // hands its keys to its own handler and lets none come up here.
  if (FireKeyDown(OnKeyDown, this, e)) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TMainForm::mouseReleaseEvent(QMouseEvent *e) {
  QWidget::mouseReleaseEvent(e);
  // Clicks on a control do not count as clicks on the window.
  if (e->button() == Qt::LeftButton && childAt(e->position().toPoint()) == nullptr)
    Guarded([this] { plat::Fire(OnClick, this); });
}

void TMainForm::mouseDoubleClickEvent(QMouseEvent *e) {
  QWidget::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton && childAt(e->position().toPoint()) == nullptr)
    Guarded([this] { plat::Fire(OnDblClick, this); });
}
