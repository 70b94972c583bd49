// The statements that set the window's look (colours, font sizes, width,
// title, the mode label) and the run's settings (message time, log folder,
// result texts and files, further script, final clean-up, modes).
#include "QV7_0_Script_p.h"
#include "QV7_0_p.h"

#include "ShortStrUtils.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace {

constexpr int kColourTextLength = 12;
constexpr int kSizeTextLength = 12;
constexpr int kSizeDigits = 2;
constexpr int kWidthTextLength = 100;
constexpr int kWidthDigits = 4;
constexpr int kMaxHelpLength = 255;

TMainForm *F() { return MainForm; }

// The entry of `table` for `keyword`, which the interpreter's dispatch only
// hands on for keywords the table holds.
template <typename Entry, std::size_t N>
const Entry &EntryFor(const Entry (&table)[N], QStringView keyword) {
  const Entry *e = std::find_if(std::begin(table), std::end(table),
                                [keyword](const Entry &x) { return x.Keyword == keyword; });
  assert(e != std::end(table) && "keyword without an entry");
  return *e;
}

// Each colour statement sets a pair of controls, and the help background
// three, so the order of the statements decides what a shared pane shows.
struct ColourEntry {
  QStringView Keyword;
  QStringView Message;
  void (*Apply)(const QColor &c);
};
const ColourEntry kColours[] = {
    {u"TitleText=RGB(", u"Setting title text colour to RGB(",
     [](const QColor &c) { SetFontColor(F()->Title, c); SetFontColor(F()->ModeLabel, c); }},
    {u"TitleBgd=RGB(", u"Setting title background colour to RGB(",
     [](const QColor &c) { SetColor(F()->Title, c); SetColor(F()->ModeLabel, c); }},
    {u"ProgressText=RGB(", u"Setting progress text colour to RGB(",
     [](const QColor &c) { SetFontColor(F()->ProgressLabel1, c); SetFontColor(F()->HelpLabel, c); }},
    {u"ProgressBgd=RGB(", u"Setting progress background colour to RGB(",
     [](const QColor &c) { SetColor(F()->ProgressLabel1, c); SetColor(F()->HelpLabel, c); }},
    {u"HelpText=RGB(", u"Setting help text colour to RGB(",
     [](const QColor &c) { SetFontColor(F()->HelpLabel, c); SetFontColor(F()->Memo, c); }},
    {u"HelpBgd=RGB(", u"Setting help background colour to RGB(",
     [](const QColor &c) { SetColor(F()->HelpLabel, c); SetColor(F()->HelpPanel, c); SetColor(F()->Memo, c); }},
    {u"MessageText=RGB(", u"Setting message text colour to RGB(",
     [](const QColor &c) { SetFontColor(F()->Memo, c); }},
    {u"MessageBgd=RGB(", u"Setting message background colour to RGB(",
     [](const QColor &c) { SetColor(F()->Memo, c); }},
};

struct FontSizeEntry {
  QStringView Keyword;
  QStringView Message;
  void (*Apply)(int points);
};
const FontSizeEntry kFontSizes[] = {
    {u"TitleFontSize:", u"Setting title font size to ", [](int pt) { SetFontPoints(F()->Title, pt); }},
    {u"ProgressFontSize:", u"Setting progress font size to ",
     [](int pt) { SetFontPoints(F()->ProgressLabel1, pt); }},
    {u"HelpFontSize:", u"Setting help font size to ",
     [](int pt) { SetFontPoints(F()->HelpLabel, pt); SetFontPoints(F()->Memo, pt); }},
    {u"MessageFontSize:", u"Setting final text font size to ", [](int pt) { SetFontPoints(F()->Memo, pt); }},
};

struct ModeEntry {
  QStringView Keyword;
  QStringView Message;
  QStringView Caption;
  bool ReportFirst;
  void (*Apply)();
};
const ModeEntry kModes[] = {
    {u"UseDemoMode", u"Selecting demo mode", u"DEMO MODE", true, [] { ConnMode = kDemoMode; }},
    {u"UseTestMode", u"Selecting test mode", u"TEST MODE", false, [] { TestMode = true; }},
    {u"UseTurboMode", u"Selecting Turbo mode", u"TURBO MODE", false, [] { UseTurboMode = true; }},
};

struct TextSettingEntry {
  QStringView Keyword;
  QString *Setting;
  QStringView Message;  // empty: the setting is not reported
};
const TextSettingEntry kTextSettings[] = {
    {u"ErrorTxtFile:", &ErrorTxtFile, {}},
    {u"FailMsg:", &FailMsg, {}},
    {u"SaveLog to:", &LogFolder, u"Setting directory for log file to "},
    {u"SuccessMsg:", &SuccessMsg, {}},
    {u"SuccessTxtFile:", &SuccessTxtFile, {}},
};

// The mode label names every mode chosen so far, centred in the window.
void AddModeCaption(QStringView caption) {
  TLabel *label = F()->ModeLabel;
  const QString separator = label->Caption().isEmpty() ? QString() : QStringLiteral(" + ");
  label->SetCaption(label->Caption() + separator + caption.toString());
  label->show();
  SetLeft(label, (F()->Width() - label->width()) / 2);
}

} // namespace

QColor ScriptColour(int Colour) {
  return QColor(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
}

// A malformed colour reads as 0 and so paints black, as the script asked.
void ColourStatement(StatementStep &Step, QStringView Keyword) {
  const ColourEntry &entry = EntryFor(kColours, Keyword);
  const QString colourText = Step.Text.mid(Keyword.size(), kColourTextLength);
  ReportMsg(3, entry.Message.toString() + colourText);
  entry.Apply(ScriptColour(RGBStrToColor(colourText)));
}

// A size that is no whole number of one or two characters is ignored.
void FontSizeStatement(StatementStep &Step, QStringView Keyword) {
  const FontSizeEntry &entry = EntryFor(kFontSizes, Keyword);
  const QString sizeText = Trim(Step.Text.mid(Keyword.size(), kSizeTextLength));
  const std::optional<int> points = SignedDigitsValue(sizeText, kSizeDigits);
  if (!points)
    return;
  ReportMsg(3, entry.Message.toString() + sizeText);
  entry.Apply(*points);
}

void WidthStatement(StatementStep &Step, QStringView Keyword) {
  const QString widthText = Trim(Step.Text.mid(Keyword.size(), kWidthTextLength));
  const std::optional<int> width = SignedDigitsValue(widthText, kWidthDigits);
  if (!width)
    return;
  ReportMsg(3, QStringLiteral("Setting window width to ") + widthText + QStringLiteral(" pixels"));
  F()->SetWidth(*width);
  F()->ArrangeControls();
}

// The log file is named after the title caption at each save.
void TitleStatement(StatementStep &Step, QStringView) {
  F()->Title->SetCaption(Step.Text);
  ReportMsg(3, QStringLiteral("Title set to ") + Quoted(Step.Text));
}

// The modes act on the connection as it is made. Once it is, the run keeps
// the modes it was made in, so that the window's own statements (which ask
// the mode) and the receiver's (which were opened in it) stay one run.
void ModeStatement(StatementStep &, QStringView Keyword) {
  const ModeEntry &entry = EntryFor(kModes, Keyword);
  if (Connected) {
    ReportMsg(4, entry.Message.toString() + QStringLiteral(" has no effect now - already connected to Ruzor"));
    return;
  }
  if (entry.ReportFirst)
    ReportMsg(3, entry.Message.toString());
  entry.Apply();
  if (!entry.ReportFirst)
    ReportMsg(3, entry.Message.toString());
  AddModeCaption(entry.Caption);
}

void TextSetting(StatementStep &Step, QStringView Keyword) {
  const TextSettingEntry &entry = EntryFor(kTextSettings, Keyword);
  *entry.Setting = Step.Text;
  if (!entry.Message.isEmpty())
    ReportMsg(3, entry.Message.toString() + Quoted(Step.Text));
}

// Seconds as a plain decimal number; nothing after the keyword gives 0,
// which shows no main or detail message at all.
void MsgTimeStatement(StatementStep &Step, QStringView) {
  if (IsNumericStr(Step.Text))
    MsgTime = StrToReal(Step.Text);
}

void AllowExtraCfgStatement(StatementStep &, QStringView) {
  ReportMsg(3, QStringLiteral("Allowing extra \".cfg\" files"));
  AllowExtraCfg = true;
}

void ExtraCfgHelpStatement(StatementStep &Step, QStringView Keyword) {
  ReportMsg(3, QStringLiteral("Displaying help for selection of extra \".cfg\" files"));
  F()->CfgFileHelp->SetCaption(Trim(Step.Text.mid(Keyword.size(), kMaxHelpLength)));
}

void FinalCleanUpStatement(StatementStep &, QStringView) {
  FinalCleanUp = true;
  ReportMsg(3, QStringLiteral("Selecting final clean up to remove all downloaded etc files"));
}
