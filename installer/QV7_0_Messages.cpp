// Levelled messages in the progress pane with their display hold, help
// texts, the cycling progress bar and the wrapper's message handlers.
#include "QV7_0_p.h"

#include "EventLoop.h"
#include "Timer.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr double kErrorSeconds = 5.0;
const QString kLineBreak = QStringLiteral("\r\n");

void SetProgressAlignment(Qt::Alignment alignment) {
  MainForm->ProgressLabel1->SetAlignment(alignment);
}

// The longest interval the window timer counts. A longer hold, cut to its
// low 32 bits, could come out as 0, and a timer of 0 never fires: the next
// message would wait for ever.
constexpr long kLongestHoldMs = std::numeric_limits<std::int32_t>::max();

// A hold that no timer ends: the answer to a question ends it.
constexpr double kUntilAnswered = std::numeric_limits<double>::infinity();

// Holds the pane for `seconds` from now: the timer's interval is the time
// plus 50 ms, rounded to whole milliseconds with halves to even.
void StartHold(double seconds) {
  plat::TTimer *timer = MainForm->ShowMessageTimer;
  timer->SetEnabled(false);
  MsgTimeDone = false;
  if (seconds == kUntilAnswered) {
    plat::ProcessMessages();
    return;
  }
  const long interval = std::lrint(std::min(seconds * 1000.0 + 50.0, double(kLongestHoldMs)));
  timer->SetInterval(static_cast<std::uint32_t>(std::max(1L, interval)));
  plat::ProcessMessages();
  timer->SetEnabled(true);
}

// ShowProgressText, for a text that stands for `message`, or without one
// for the text's own first line. The next message shown keeps that in
// PrevProgressText, so that the message it replaced can be brought back
// as it was reported.
void ShowMessageText(const QString &text, const std::optional<QString> &message, bool force,
                     double seconds) {
  if (seconds == 0 || (!force && !DisplayProgress)) {
    MsgTimeDone = true;
    return;
  }
  plat::WaitUntil([] { return MsgTimeDone; });
  StartHold(seconds);
  TMainForm *f = MainForm;
  if (!Visible(f->StartLabel)) {
    f->ProgressPanel->show();
    f->ProgressLabel1->show();
  }
  PrevProgressText = f->ShownProgressMsg;
  f->ProgressLabel1->SetText(text);
  f->ShownProgressMsg = message.value_or(f->ProgressLabel1->FirstLine());
  f->HelpPanel->hide();
  plat::ProcessMessages();
}

// A detail in the progress pane: the latest main step, ":", and the detail
// on the next line after `indent`. It stands for that main step, not for
// the heading made of it.
void ShowDetail(const QString &indent, const QString &text) {
  ShowMessageText(LastMainMsg + QLatin1Char(':') + kLineBreak + indent + text, LastMainMsg, true,
                  MsgTime);
}

// A main step: logged, shown centred and held for `seconds`.
void ReportMainStep(const QString &text, double seconds) {
  LogLine(1, text);
  SetProgressAlignment(Qt::AlignHCenter);
  ShowMessageText(text, std::nullopt, true, seconds);
  LastMainMsg = text;
}

} // namespace

void ReportMsg(int Level, const QString &Text) {
  switch (Level) {
  case 1:
    ReportMainStep(Text, MsgTime);
    return;
  case 2:
    LogLine(2, Text);
    SetProgressAlignment(Qt::AlignHCenter);
    ShowProgressText(Text, true, kErrorSeconds);
    return;
  case 3:
    LogLine(3, Text);
    if (!DisplayProgress)
      return;
    SetProgressAlignment(Qt::AlignLeft);
    ShowDetail(QStringLiteral("   "), Text);
    return;
  case 4:
    LogLine(4, Text);
    return;
  default:
    return;
  }
}

void ReportQuestion(const QString &Text) { ReportMainStep(Text, kUntilAnswered); }

void ShowProgressText(const QString &Text, bool Force, double Seconds) {
  ShowMessageText(Text, std::nullopt, Force, Seconds);
}

void TMainForm::ShowTimeComplete(QObject *Sender) {
  MsgTimeDone = true;
  ShowMessageTimer->SetEnabled(false);
}

void ShowHelpText(const QString &Text) {
  TMainForm *f = MainForm;
  if (Text.isEmpty()) {
    f->HelpLabel->hide();
    return;
  }
  if (!Visible(f->StartLabel))
    f->HelpPanel->show();
  f->HelpLabel->Clear();
  f->HelpLabel->AddLine(QString());
  f->HelpLabel->AddLine(Text);
  f->HelpLabel->show();
  plat::ProcessMessages();
  // The text stands after the empty first line and its line break.
  MarkLinks(f->HelpLabel, Text, 2, QStringLiteral("http"), 2);
  ResetSelection(f->HelpLabel);
}

void TMainForm::UpdateProgress(int Step) {
  const bool screenUp = Visible(ContinueButton) || Visible(CfgSeln) || Visible(StartLabel) ||
                        Visible(LogMemo);
  InstProgressBarPanel->setVisible(!screenUp);
  ProgressTotal += Step;
  if (ProgressTotal > 100)
    ProgressTotal = 0;
  InstProgressBar1->setValue(ProgressTotal);
}

void TMainForm::RcdProgressMsg(const QString &ProgressMsg) {
  if (ProgressMsg.isEmpty() || ProgressMsg[0] < QLatin1Char('0') || ProgressMsg[0] > QLatin1Char('9'))
    return;
  const int level = ProgressMsg[0].unicode() - '0';
  const QString text = Trim(ProgressMsg.mid(2));
  switch (level) {
  case 1:
    UpdateProgress(5);
    SetProgressAlignment(Qt::AlignHCenter);
    ShowProgressText(text, true, MsgTime);
    return;
  case 2:
    UpdateProgress(5);
    SetProgressAlignment(Qt::AlignHCenter);
    ShowProgressText(text, true, kErrorSeconds);
    return;
  case 3:
    UpdateProgress(5);
    SetProgressAlignment(Qt::AlignLeft);
    if (DisplayProgress)
      ShowDetail(QStringLiteral("\t"), text);
    return;
  case 4:
    UpdateProgress(5);
    return;
  default:
    return;
  }
}

void TMainForm::RcdHelpMsg(const QString &HelpMsg) {
  if (DisplayProgress)
    ShowHelpText(HelpMsg);
}

void TMainForm::RcdConnectedMsg(QObject *Sender) {}
