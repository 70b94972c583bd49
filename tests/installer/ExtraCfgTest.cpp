// Tests of the choice of a further script on the real window: which files
// are offered and in what order, the summary and details tags, and the
// choice made by clicking as a user would.
#include "WorkFolderFixture.h"

#include "QV7_0_p.h"

#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

// A file of the working folder; a name ending in "/" is a folder.
using Entry = std::pair<QString, QByteArray>;

QByteArray Summary(const QByteArray &text) { return "ShowMessage: hello ??Summary: " + text + "\r\n"; }

class ExtraCfgTest : public WorkFolderTest {
protected:
  // What the user saw while the choice showed.
  struct Seen {
    bool shown = false;
    QStringList offered;
    QStringList details;  // the details pane after selecting each choice in turn
    bool onTop = false;
    bool barHidden = false;
    QColor colour, fontColour, memoColour;
  };

  void MakeEntries(const std::vector<Entry> &entries) {
    for (const auto &[name, bytes] : entries)
      if (name.endsWith('/'))
        MakeFolder(name);
      else
        MakeFile(name, bytes);
  }

  // Empties the working folder but keeps the folder itself, so that the scripts of one case are
  // not offered in the next.
  void ClearWork() {
    for (const QFileInfo &entry : QDir(Work.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      entry.isDir() ? (void)QDir(entry.filePath()).removeRecursively() : (void)QFile::remove(entry.filePath());
  }

  // The index counts radio buttons in findChildren order, which the tests take to be the offered
  // order. click() raises the signals that a user's click would.
  void Select(int index) { form->FileSelect->findChildren<QRadioButton *>().at(index)->click(); }

  // Runs ChooseConfigFile. While the choice shows, the user selects every
  // choice in turn and reads its details, then selects `pick` and proceeds.
  QString Choose(int pick, Seen &seen) {
    int read = -1;  // choices whose details have been read; -1 before the first look
    bool selected = false;  // choice `read` is selected, its details not yet read
    bool done = false;
    QTimer user;
    // ChooseConfigFile does not return while the choice is up, so the user has to act from a timer
    // that fires inside it. With two choices the ticks go: record the screen, select 0, read 0,
    // select 1, read 1, then pick and proceed. The locals captured by reference outlive the
    // connection, because the timer dies with this call.
    QObject::connect(&user, &QTimer::timeout, [&] {
      if (done || !Visible(form->CfgSeln))
        return;
      if (read < 0) {
        seen.shown = true;
        seen.offered = form->FileSelect->Items();
        seen.onTop = form->StayOnTop();
        seen.barHidden = !Visible(form->InstProgressBarPanel);
        seen.colour = Color(form->CfgSeln);
        seen.fontColour = FontColor(form->CfgSeln);
        seen.memoColour = Color(form->ChosenOptionMemo);
        read = 0;
        return;
      }
      // Select on one tick, read on the next: the details change once the
      // choice's wait has seen the new selection.
      if (read < seen.offered.size()) {
        if (!selected)
          Select(read);
        else
          seen.details << form->ChosenOptionMemo->toPlainText();
        // Only a read moves on to the next choice; a selection leaves `read` in place for the
        // coming tick.
        read += selected ? 1 : 0;
        selected = !selected;
        return;
      }
      // The round above ended with the last choice selected, so the wanted one has to be selected
      // again.
      Select(pick);
      form->CfgButton->click();
      done = true;
    });
    user.start(1);
    // A choice that never closes would hang the test run. After 10 s this records a failure and
    // clicks the button, so that ChooseConfigFile can return.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the choice is still up";
      done = true;
      form->CfgButton->click();
    });
    watchdog.start(10000);
    // No case expects this marker. When no script is found the result must be "", so an argument
    // left untouched shows up as a failure.
    QString chosen = "unchanged";
    form->ChooseConfigFile(chosen);
    return chosen;
  }

  // Returns the first match, so a test with several choices must clear the log between them.
  QString SelectedLine() const {
    for (const QString &line : LogLines())
      if (line.contains("Selected cfg file with summary: "))
        return line;
    return QString();
  }
};

TEST_F(ExtraCfgTest, OfferedScriptsAndTheirOrder) {
  struct Case {
    const char *what;
    std::vector<Entry> files;
    QStringList offered;  // empty: no choice shown
    int pick;
    QString result;
  };
  // The padded numbers make name order equal number order: "09" sorts before "10". All summaries
  // start with "S", so sorting by first character leaves the found order alone, and pick 9 is
  // "S10" from Installer10.cfg.
  std::vector<Entry> twelve;
  QStringList firstTen;
  for (int i = 1; i <= 12; ++i) {
    const QByteArray n = QByteArray::number(i).rightJustified(2, '0');
    twelve.push_back({"Installer" + n + ".cfg", Summary("S" + n)});
    if (i <= 10)
      firstTen << "S" + n;
  }
  // `pick` is an index into the sorted offer, not into the files. In the first case "Alpha" moves
  // ahead of "beta", so pick 1 means InstallerA.cfg although that file comes first on disk.
  const std::vector<Case> cases = {
      {"the main script is not offered; sorted by first character",
       {{"Installer.cfg", Summary("main")}, {"InstallerA.cfg", Summary("beta")}, {"InstallerB.cfg", Summary("Alpha")}},
       {"Alpha", "beta"}, 1, "InstallerA.cfg"},
      {"upper case before lower case",
       {{"InstallerA.cfg", Summary("apple")}, {"InstallerB.cfg", Summary("Banana")}},
       {"Banana", "apple"}, 0, "InstallerB.cfg"},
      {"equal first characters keep the search's order",
       {{"InstallerA.cfg", Summary("Zulu")}, {"InstallerB.cfg", Summary("Zeta")}},
       {"Zulu", "Zeta"}, 1, "InstallerB.cfg"},
      {"no summary: the file name",
       {{"InstallerA.cfg", "ShowMessage: no tags\r\n"}, {"InstallerB.cfg", Summary("Beta")}},
       {"Beta", "InstallerA.cfg"}, 1, "InstallerA.cfg"},
      {"the mask ignores case; a lower-case installer.cfg is a further script",
       {{"Installer.cfg", Summary("main")}, {"installer.cfg", Summary("lower")}, {"INSTALLERX.CFG", Summary("Upper")}},
       {"Upper", "lower"}, 1, "installer.cfg"},
      {"twelve: the first ten found", twelve, firstTen, 9, "Installer10.cfg"},
      {"one further script: taken without asking",
       {{"Installer.cfg", Summary("main")}, {"InstallerOnly.cfg", Summary("only")}}, {}, 0, "InstallerOnly.cfg"},
      {"none", {{"Installer.cfg", Summary("main")}, {"Other.cfg", Summary("other")}}, {}, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClearWork();
    MakeEntries(c.files);
    form->LogMemo->clear();

    Seen seen;
    EXPECT_EQ(Choose(c.pick, seen), c.result);

    EXPECT_EQ(seen.shown, !c.offered.isEmpty());
    EXPECT_EQ(seen.offered, c.offered);
    EXPECT_FALSE(Visible(form->CfgSeln));
    // With one further script or none there is nothing to ask: no selection is logged, yet a
    // single script still ends up in ExtraCfgNames.
    if (c.offered.isEmpty()) {
      EXPECT_EQ(SelectedLine(), QString());
      EXPECT_EQ(ExtraCfgNames, c.result.isEmpty() ? QStringList() : QStringList{c.result});
    } else {
      EXPECT_TRUE(SelectedLine().endsWith("Selected cfg file with summary: " + c.offered[c.pick]));
      EXPECT_EQ(ExtraCfgNames.size(), c.offered.size());
    }
  }
}

TEST_F(ExtraCfgTest, TagsDetailsAndTheChoiceScreen) {
  // Both texts are longer than what is shown: 60 characters against 50, and 1300 against 1250. The
  // distinct first letter proves that the cut is made at the end.
  const QByteArray longSummary = "C" + QByteArray(59, 'x');
  const QByteArray longDetails = "D" + QByteArray(1299, 'y');
  // The four entries cover repeated tags, where the last one counts, spaces around the text, the
  // line ends CR LF, LF and CR, and a summary that runs on over a details tag in its line. The
  // folder matches the mask but cannot be read, so it is offered by its name with empty details.
  MakeEntries({
      {"InstallerA.cfg", "??Summary: first\r\n??Summary:   Second summary   \r\n"
                         "CopyFile: a.tap to \\ProgramFiles ??Details:  short details \r\n"},
      {"InstallerB.cfg", "??Summary: Both ??Details: on one line\n"},
      {"InstallerC.cfg", "??Details: early\r??Summary: " + longSummary + "\r??Details: " + longDetails + "\r"},
      {"InstallerDir.cfg/", {}},
  });
  // The choice takes its colours from this label; unusual ones keep a default colour from passing
  // the checks below.
  SetColor(form->ProgressLabel1, Qt::darkBlue);
  SetFontColor(form->ProgressLabel1, Qt::yellow);

  Seen seen;
  EXPECT_EQ(Choose(3, seen), "InstallerA.cfg");

  EXPECT_EQ(seen.offered, (QStringList{"Both ??Details: on one line", QString(longSummary.left(50)),
                                       "InstallerDir.cfg", "Second summary"}));
  EXPECT_EQ(seen.details, (QStringList{"on one line", QString(longDetails.left(1250)), "", "short details"}));
  // The names are kept in the offered order, so the index of a radio button also finds its file: 3
  // is InstallerA.cfg.
  EXPECT_EQ(ExtraCfgNames, (QStringList{"InstallerB.cfg", "InstallerC.cfg", "InstallerDir.cfg", "InstallerA.cfg"}));
  EXPECT_TRUE(LogLines().contains("\t\t\tIO failure reading InstallerDir.cfg"));

  EXPECT_TRUE(seen.onTop);
  EXPECT_FALSE(form->StayOnTop());
  EXPECT_TRUE(seen.barHidden);
  EXPECT_EQ(seen.colour, QColor(Qt::darkBlue));
  EXPECT_EQ(seen.fontColour, QColor(Qt::yellow));
  EXPECT_EQ(seen.memoColour, Color(form->ChosenOptionGroup));
  EXPECT_TRUE(SelectedLine().endsWith("Selected cfg file with summary: Second summary"));
}

} // namespace
