// The choice of a further installation script: the package's
// "Installer*.cfg" files offered by their summaries, the selected one's
// details beside them, until the user proceeds.
#include "QV7_0_p.h"

#include "ShortStrUtils.h"

#include "EventLoop.h"
#include "FileSys.h"
#include "Paths.h"

#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype kMaxExtraCfgs = 10;
constexpr qsizetype kMaxSummary = 50;
constexpr qsizetype kMaxDetails = 1250;
constexpr double kReadPauseSeconds = 0.2;

const QString kMainScript = QStringLiteral("Installer.cfg");
const QString kSummaryTag = QStringLiteral("??Summary:");
const QString kDetailsTag = QStringLiteral("??Details:");

// One further script, as offered: its name, summary and details move
// together.
struct ExtraCfg {
  QString Name;
  QString Summary;
  QString Details;
};

// The further scripts of the current folder in the order the search gives
// them: entries of any kind matching the mask without regard to case, all
// but the main script's exact name, the first ten.
QStringList FindExtraCfgNames() {
  QStringList names;
  plat::TSearchRec rec;
  for (int found = plat::FindFirst(QStringLiteral("Installer*.cfg"), plat::faAnyFile, rec);
       found == 0 && names.size() < kMaxExtraCfgs; found = plat::FindNext(rec))
    if (rec.Name != kMainScript)
      names << rec.Name;
  plat::FindClose(rec);
  return names;
}

// The text after Tag in Line, trimmed, at most MaxLen characters (and no
// blank left at the end of the cut); nothing when the line lacks the tag.
std::optional<QString> TaggedText(const QString &Line, const QString &Tag, qsizetype MaxLen) {
  const qsizetype at = Line.indexOf(Tag);
  if (at < 0)
    return std::nullopt;
  return Trim(Trim(Line.mid(at + Tag.size())).left(MaxLen));
}

// Fills Cfg's summary and details from its file; the last line holding a
// tag wins. False when the file cannot be read.
bool ReadTags(ExtraCfg &Cfg) {
  QFile file(plat::ToPosix(Cfg.Name));
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return false;
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  for (const QString &line : QString::fromLatin1(bytes).split(lineEnd)) {
    if (std::optional<QString> summary = TaggedText(line, kSummaryTag, kMaxSummary))
      Cfg.Summary = *summary;
    if (std::optional<QString> details = TaggedText(line, kDetailsTag, kMaxDetails))
      Cfg.Details = *details;
  }
  return true;
}

std::vector<ExtraCfg> ReadExtraCfgs(const QStringList &Names) {
  std::vector<ExtraCfg> cfgs;
  for (const QString &name : Names) {
    ExtraCfg cfg{name, QString(), QString()};
    const bool read = ReadTags(cfg);
    if (cfg.Summary.isEmpty())
      cfg.Summary = name;
    Pause(kReadPauseSeconds, true);
    if (!read)
      ReportMsg(4, QStringLiteral("IO failure reading ") + name);
    cfgs.push_back(cfg);
  }
  return cfgs;
}

// By the character code of the summaries' first characters only; entries
// whose first characters are equal keep the order they were found in.
void SortBySummary(std::vector<ExtraCfg> &Cfgs) {
  std::stable_sort(Cfgs.begin(), Cfgs.end(), [](const ExtraCfg &a, const ExtraCfg &b) {
    return a.Summary[0].unicode() < b.Summary[0].unicode();
  });
}

// Shows the choice and waits until the user proceeds; answers the index of
// the chosen entry. The details follow every change of the selection.
int WaitForChoice(TMainForm *Form, const std::vector<ExtraCfg> &Cfgs) {
  QStringList summaries;
  for (const ExtraCfg &cfg : Cfgs)
    summaries << cfg.Summary;
  Form->FileSelect->SetItems(summaries);
  Form->FileSelect->SetItemIndex(0);

  Form->InstProgressBarPanel->hide();
  SetColor(Form->CfgSeln, Color(Form->ProgressLabel1));
  SetFontColor(Form->CfgSeln, FontColor(Form->ProgressLabel1));
  Form->CfgSeln->show();
  SetColor(Form->ChosenOptionMemo, Color(Form->ChosenOptionGroup));
  CfgFileChosen = false;
  Form->SetStayOnTop(true);

  int shown = -1;
  plat::WaitUntil([&] {
    const int selected = std::max(0, Form->FileSelect->ItemIndex());
    if (selected != shown) {
      shown = selected;
      Form->ChosenOptionMemo->setPlainText(Cfgs[selected].Details);
    }
    return CfgFileChosen;
  });

  Form->SetStayOnTop(false);
  Form->CfgSeln->hide();
  return std::max(0, Form->FileSelect->ItemIndex());
}

} // namespace

void TMainForm::ChooseConfigFile(QString &FileName) {
  ExtraCfgNames = FindExtraCfgNames();
  FileName.clear();
  if (ExtraCfgNames.size() < 2) {
    if (!ExtraCfgNames.isEmpty())
      FileName = ExtraCfgNames.first();
    return;
  }
  std::vector<ExtraCfg> cfgs = ReadExtraCfgs(ExtraCfgNames);
  SortBySummary(cfgs);
  ExtraCfgNames.clear();
  for (const ExtraCfg &cfg : cfgs)
    ExtraCfgNames << cfg.Name;

  const ExtraCfg &chosen = cfgs[WaitForChoice(this, cfgs)];
  FileName = chosen.Name;
  ReportMsg(1, QStringLiteral("\r\nSelected cfg file with summary: ") + chosen.Summary);
}

void TMainForm::ChooseFile(QObject *Sender) { CfgFileChosen = true; }
