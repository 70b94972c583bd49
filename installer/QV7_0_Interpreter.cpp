// The statement interpreter: DoActions runs the prepared statements in
// order, dispatching each by its first letter and keyword, with the
// conditionals, the jumps and the statements that stop the script.
#include "QV7_0_Script_p.h"
#include "QV7_0_p.h"

#include "My_RuzorWrap.h"

#include "ShortStrUtils.h"

#include "ErrorHandler.h"
#include "EventLoop.h"
#include "HttpClient.h"
#include "IoResult.h"

#include <QPlainTextEdit>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr int kMaxQuestionLength = 300;
constexpr int kMaxAddressLength = 100;
constexpr int kMaxMessageLength = 255;
constexpr int kJumpDigits = 5;
constexpr int kMegabyteDigits = 6;

// The text of a slot; empty for numbers outside the table, which a
// conditional near its end can name as its help or jump slot.
QString SlotText(int slot) {
  return slot >= 1 && slot <= MaxStatements ? Statements[slot] : QString();
}

// Every jump that the preparation writes goes forward. A target at or
// before the current slot can only come from the script's own text (a
// "GoTo:" line, or the statement that follows a conditional stored as an
// ordinary statement, read as its jump slot), and following it could loop
// for ever, so it is ignored, as is a text that is no slot number at all.
void JumpTo(StatementStep &step, const QString &goToText) {
  const std::optional<int> target = SignedDigitsValue(Trim(goToText.mid(5)), kJumpDigits);
  if (target && *target > step.Slot)
    step.Next = *target;
}

// A true condition runs on into the Then part past the help and jump slots;
// a false one takes the jump slot's target.
void Branch(StatementStep &step, bool condition) {
  if (condition) {
    step.Next = step.Slot + 3;
    return;
  }
  JumpTo(step, SlotText(step.Slot + 2));
}

QString HelpText(const StatementStep &step) { return SlotText(step.Slot + 1); }

// The argument of a file, folder or question conditional: from the 17th
// character on, whatever the keyword's length.
QString ConditionArgument(const StatementStep &step) {
  return Trim(step.Text.mid(16, kMaxQuestionLength));
}

void FileConditional(StatementStep &step, QStringView) {
  Branch(step, MainForm->CheckPathExists(ConditionArgument(step), HelpText(step)));
}

// A folder test's path always ends in "\".
void DirConditional(StatementStep &step, QStringView keyword) {
  if (!step.Text.endsWith(QLatin1Char('\\')))
    step.Text += QLatin1Char('\\');
  FileConditional(step, keyword);
}

void UserConditional(StatementStep &step, QStringView) {
  Branch(step, MainForm->AskUser(ConditionArgument(step), HelpText(step)));
}

// "#:" and the megabytes that must stay free on the PVR; without "#:" the
// condition holds untested. A number that is no valid integer fails it.
void HddRoomConditional(StatementStep &step, QStringView keyword) {
  QString text = step.Text.mid(keyword.size());
  const qsizetype mark = text.indexOf(QStringLiteral("#:"));
  if (mark < 0) {
    Branch(step, true);
    return;
  }
  text.remove(mark, 2);
  const std::optional<int> megabytes = SignedDigitsValue(Trim(text), kMegabyteDigits);
  Branch(step, megabytes && (Ruzor == nullptr || Ruzor->HddRoomAvailable(*megabytes)));
}

// An address that answers, whatever its status: the network is up. "{POST}"
// in it asks for a POST without the marker. The fetch holds the window
// thread until it ends, which it does once the reply's status is known:
// nothing of the body is needed, so none is read or kept.
bool AddressAnswers(QString address) {
  if (Http == nullptr)
    return false;
  const qsizetype post = address.indexOf(QStringLiteral("{POST}"));
  if (post >= 0)
    address.remove(post, 6);
  Http->RequestMethod = post >= 0 ? QStringLiteral("POST") : QStringLiteral("GET");
  if (!Http->IsConnected())
    return false;
  Http->SetStatusOnly();
  Http->ExecuteURL(address);
  return Http->Answered();
}

void InternetConditional(StatementStep &step, QStringView keyword) {
  Branch(step, AddressAnswers(Trim(step.Text.mid(keyword.size(), kMaxAddressLength))));
}

void GoToStatement(StatementStep &step, QStringView) { JumpTo(step, step.Text); }

void ExitStatement(StatementStep &step, QStringView) { step.Stop = true; }

// A reboot that fails is only reported; the run goes on.
void ResetRuzor(StatementStep &, QStringView) {
  if (Ruzor != nullptr && Ruzor->RebootRuzor())
    ReportMsg(4, QStringLiteral("Ruzor has been instructed to reboot"));
  else
    ReportMsg(2, QStringLiteral("Problem rebooting Ruzor"));
}

// The message text: the statement after its keyword, not trimmed.
QString MessageText(const StatementStep &step, QStringView keyword) {
  return step.Text.mid(keyword.size(), kMaxMessageLength);
}

void ShowMessage(StatementStep &step, QStringView keyword) {
  MainForm->DoShowMessage(MessageText(step, keyword));
}

void ShowErrorMessage(StatementStep &step, QStringView keyword) {
  MainForm->DoShowMessage(MessageText(step, keyword));
  InstallFailed = true;
  step.Stop = true;
}

void LoadFiles(StatementStep &step, QStringView) {
  if (MainForm->DoLoadFiles(step.Text))
    return;
  InstallFailed = true;
  step.Stop = true;
}

using StatementHandler = void (*)(StatementStep &Step, QStringView Keyword);

struct KeywordAction {
  QStringView Keyword;
  // The handler gets the text after the keyword, trimmed, which the later
  // keywords of the same letter are then tested against.
  bool TakesRest;
  StatementHandler Run;
};

// Every keyword, grouped by first letter; within a letter every keyword is
// tested in this order, whether or not an earlier one matched.
const KeywordAction kActions[] = {
    {u"AllowExtraCfg", false, AllowExtraCfgStatement},
    {u"Background=RGB(", false, [](StatementStep &s, QStringView) { MainForm->DoBackground(s.Text); }},
    {u"CleanMainDir:", false, [](StatementStep &, QStringView) { MainForm->CleanMainDir(); }},
    {u"ClearSourceDir:", false, [](StatementStep &, QStringView) { MainForm->ClearSourceDir(); }},
    {u"CopyFile:", true, [](StatementStep &s, QStringView) { MainForm->DoCopyFile(s.Text); }},
    {u"DeleteFile:", true, [](StatementStep &s, QStringView) { MainForm->DoDeleteFile(s.Text); }},
    {u"DirConditional:", false, DirConditional},
    {u"DisplayProgress:", false, [](StatementStep &s, QStringView) { MainForm->DoDisplayProgress(s.Text); }},
    {u"ErrorTxtFile:", true, TextSetting},
    {u"ExtraCfgHelp:", false, ExtraCfgHelpStatement},
    {u"Exit:", false, ExitStatement},
    {u"FileConditional:", false, FileConditional},
    {u"FailMsg:", true, TextSetting},
    {u"GoTo:", false, GoToStatement},
    {u"HelpFontSize:", false, FontSizeStatement},
    {u"HelpBgd=RGB(", false, ColourStatement},
    {u"HelpText=RGB(", false, ColourStatement},
    {u"HddRoomConditional:", false, HddRoomConditional},
    {u"InternetConnectionConditional:", false, InternetConditional},
    {u"LoadFw:", true, [](StatementStep &s, QStringView) { MainForm->DoLoadFw(s.Text); }},
    {u"LoadFiles:", true, LoadFiles},
    {u"MkDir:", true, [](StatementStep &s, QStringView) { MainForm->DoMkDir(s.Text); }},
    {u"MsgTime:", true, MsgTimeStatement},
    {u"MessageText=RGB(", false, ColourStatement},
    {u"MessageBgd=RGB(", false, ColourStatement},
    {u"MessageFontSize:", false, FontSizeStatement},
    {u"ProgressBgd=RGB(", false, ColourStatement},
    {u"ProgressFontSize:", false, FontSizeStatement},
    {u"ProgressText=RGB(", false, ColourStatement},
    {u"ResetRuzor:", false, ResetRuzor},
    {u"RmDir:", true, [](StatementStep &s, QStringView) { MainForm->DoRmDir(s.Text); }},
    {u"SaveLog to:", true, TextSetting},
    {u"SelectFinalCleanUp:", false, FinalCleanUpStatement},
    {u"ShowErrorMessage:", false, ShowErrorMessage},
    {u"ShowMessage:", false, ShowMessage},
    {u"SuccessMsg:", true, TextSetting},
    {u"SuccessTxtFile:", true, TextSetting},
    {u"Title:", true, TitleStatement},
    {u"TitleText=RGB(", false, ColourStatement},
    {u"TitleFontSize:", false, FontSizeStatement},
    {u"TitleBgd=RGB(", false, ColourStatement},
    {u"UseDemoMode", false, ModeStatement},
    {u"UseTestMode", false, ModeStatement},
    {u"UseTurboMode", false, ModeStatement},
    {u"UserConditional:", false, UserConditional},
    {u"Width:", false, WidthStatement},
};

void Dispatch(StatementStep &step) {
  const QChar letter = step.Text.front();
  for (const KeywordAction &action : kActions) {
    if (action.Keyword.front() != letter || !step.Text.startsWith(action.Keyword))
      continue;
    if (action.TakesRest)
      step.Text = Trim(step.Text.mid(action.Keyword.size()));
    action.Run(step, action.Keyword);
  }
}

// An exception that leaves a statement (a wildcard listing that raises,
// say) fails it like any failing statement, and the script stops there, so
// that the run still comes to its failed end with result and saved log.
void RunStatement(StatementStep &step) {
  try {
    Dispatch(step);
  } catch (const std::exception &e) {
    ReportMsg(2, plat::ExceptionText(e));
    InstallFailed = true;
    step.Stop = true;
  }
}

// The share of the table reached, rounded half to even, less 1.
void ShowScriptProgress(QProgressBar *bar, int slot) {
  const long percent = std::lrint(slot * 100.0 / LineCount) - 1;
  bar->setValue(static_cast<int>(std::max(0L, percent)));
}

bool HasKeywordLetter(const QString &s) { return !s.isEmpty() && s.front() >= 'A' && s.front() <= 'W'; }

} // namespace

std::optional<int> SignedDigitsValue(const QString &Text, int MaxLen) {
  if (!IsSignedDigits(Text, MaxLen))
    return std::nullopt;
  bool ok = false;
  const int value = Text.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

void TMainForm::DoActions() {
  if (!Visible(StartLabel))
    InstProgressBarPanel->setVisible(!Visible(LogMemo));
  ReportMsg(3, QStringLiteral("\r\nStarting main installation script activities"));
  int k = 1;
  bool stop = false;
  while (k <= std::min(LineCount, MaxStatements) && !stop) {
    if (plat::IOResult() != 0)
      ReportMsg(4, QStringLiteral("Unidentified IO error found at start of \"DoActions\""));
    ShowScriptProgress(InstProgressBar2, k);
    plat::ProcessMessages();
    ApplyDisplayToggle();
    StatementStep step{Trim(Statements[k]), k, k + 1, false};
    if (!step.Text.isEmpty() && !step.Text.contains(QStringLiteral("GoTo:")))
      ReportMsg(3, QStringLiteral("Line ") + QString::number(StatementLineNos[k]) +
                       QStringLiteral(":  ") + step.Text + QLatin1Char(' '));
    if (HasKeywordLetter(step.Text))
      RunStatement(step);
    plat::ProcessMessages();
    k = step.Next;
    stop = step.Stop;
  }
}
