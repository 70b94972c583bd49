// Statement preparation: blocks with their help, jump and Else slots, the
// limits and balance errors, and the demonstration rewrite.
#include "ScriptFixture.h"

namespace {

using Preparation = ScriptTest;

// Stores `lines` and prepares them.
bool Prepare(const QStringList &lines) {
  // Clears the lines of an earlier, longer script. Script lines count from 1, so lines[0] goes to
  // ScriptLines[1].
  ScriptLines.fill(QString());
  for (int i = 0; i < lines.size(); ++i)
    ScriptLines[i + 1] = lines[i];
  // Goes in as the number of script lines; after a successful Preprocess it is the number of
  // slots, with the end slot included.
  LineCount = static_cast<int>(lines.size());
  return Preprocess();
}

QStringList Repeated(const QString &line, int times) {
  QStringList lines;
  for (int i = 0; i < times; ++i)
    lines << line;
  return lines;
}

// A conditional takes three slots: the statement, its help text and a jump. In the six-line
// example the jump in slot 3 leads to 6, the first statement after Else, and the Else itself
// becomes the jump in slot 5 to 7, behind the block. Help and conditional jump slots carry line
// number 0, while a jump made by Else carries the line of that Else.
TEST_F(Preparation, FlattensBlocksIntoSlots) {
  struct Case {
    const char *name;
    QStringList lines;
    QStringList table;  // "statement|line number" for slots 1 to LineCount
  };
  // In the nested case the inner jump leads to slot 8, which is the outer Else's own jump to 10,
  // so leaving the inner block also skips the outer Else part. An EndCondition takes no slot; the
  // last one shows just as the line number of the end slot.
  const Case cases[] = {
      {"the six-line example",
       {"FileConditional: #:\\ProgramFiles\\a.dat", "Help: Install it again?", "ShowMessage: Found",
        "Else", "ShowMessage: Missing", "EndCondition:"},
       {"FileConditional: #:\\ProgramFiles\\a.dat|1", "Install it again?|0", "GoTo: 6|0",
        "ShowMessage: Found|3", "GoTo: 7|4", "ShowMessage: Missing|5", "|6"}},
      {"no lines: one end slot", {}, {"|0"}},
      {"blank lines take no slot but keep their numbers",
       {"", "Title: a", "  \t", "Title: b"}, {"Title: a|2", "Title: b|4", "|0"}},
      {"a block without Else jumps to its end",
       {"HddRoomConditional: #:5", "Title: t", "EndCondition:"},
       {"HddRoomConditional: #:5|1", "|0", "GoTo: 5|0", "Title: t|2", "|3"}},
      {"nested blocks; the last help line counts",
       {"UserConditional: Outer?", "Help: first help", "Help:   outer help  ", "FileConditional: C:\\x",
        "Title: inner", "EndCondition:", "Else", "Title: outer else", "EndCondition:"},
       {"UserConditional: Outer?|1", "outer help|0", "GoTo: 9|0", "FileConditional: C:\\x|4", "|0",
        "GoTo: 8|0", "Title: inner|5", "GoTo: 10|7", "Title: outer else|8", "|9"}},
      {"a second Else takes a new slot and leaves the first empty",
       {"HddRoomConditional: x", "Title: a", "Else", "Title: b", "Else", "Title: c", "EndCondition:"},
       {"HddRoomConditional: x|1", "|0", "GoTo: 8|0", "Title: a|2", "|3", "Title: b|4", "GoTo: 9|5",
        "Title: c|6", "|7"}},
      {"Help and Else outside blocks are dropped; Else with more letters counts",
       {"Help: stray", "Else", "Title: a", "HddRoomConditional: x", "Elsewhere we go", "Title: b",
        "EndCondition:"},
       {"Title: a|3", "HddRoomConditional: x|4", "|0", "GoTo: 6|0", "GoTo: 7|5", "Title: b|6", "|7"}},
      {"a second control word makes a conditional an ordinary statement",
       {"UserConditional: Do you need Help: now?", "FileConditional: a Else b",
        "InternetConnectionConditional: http://x/ UserConditional:", "Title: x"},
       {"UserConditional: Do you need Help: now?|1", "FileConditional: a Else b|2",
        "InternetConnectionConditional: http://x/ UserConditional:|3", "Title: x|4", "|0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Prepare(c.lines));
    EXPECT_EQ(Table(), c.table);
  }
  // The log is not cleared between the cases, so this one check covers them all.
  EXPECT_TRUE(LoggedStarting(QStringLiteral("Script")).isEmpty());
}

TEST_F(Preparation, StopsOnScriptErrors) {
  // Ten levels are the limit. Closed again they give 10 * 3 slots plus the end slot, hence 31.
  QStringList tenDeep = Repeated(QStringLiteral("UserConditional: Deeper?"), 10);
  const QStringList tenEnds = Repeated(QStringLiteral("EndCondition:"), 10);
  struct Case {
    const char *name;
    QStringList lines;
    const char *message;  // null: prepared without error
    int lineCount;        // LineCount afterwards
  };
  const Case cases[] = {
      {"ten nested blocks", tenDeep + tenEnds, nullptr, 31},
      {"an eleventh by a question", tenDeep + QStringList{"UserConditional: Too deep?"},
       "Script error:> 10 levels of nesting of conditional statements in configuration file", 11},
      {"an eleventh by a test", tenDeep + QStringList{"FileConditional: C:\\x"},
       "Script error: > 10 levels of nesting of conditional statements in configuration file", 11},
      {"an EndCondition without a block", {"Title: a", "EndCondition:", "Title: b"},
       "Script error: Too many \"EndCondition:\" statements in configuration file", 3},
      {"a block left open", {"UserConditional: a?", "Title: b"},
       "Script Error: Not enough \"EndCondition:\" statements in configuration file", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    EXPECT_EQ(Prepare(c.lines), c.message == nullptr);
    // On the nesting, surplus-end and slot-limit errors LineCount keeps the number of script
    // lines. An open block is noticed only at the end, when the table is already built: three
    // slots for the question, one for the title and the end slot make 5.
    EXPECT_EQ(LineCount, c.lineCount);
    // Finds the errors although each is logged with a leading tab, as the expected text below
    // shows. The wording is compared to the letter, including the blanks and capitals that differ
    // between messages.
    const QStringList errors = LoggedStarting(QStringLiteral("Script"));
    if (c.message == nullptr)
      EXPECT_TRUE(errors.isEmpty());
    else
      EXPECT_EQ(errors, QStringList({QLatin1Char('\t') + QString::fromLatin1(c.message)}));
  }
  // The open block's jump slot stays empty.
  EXPECT_EQ(Statements[1], QStringLiteral("UserConditional: a?"));
  EXPECT_TRUE(Statements[3].isEmpty());
}

TEST_F(Preparation, UsesAtMostSlot1198) {
  // Each repeated item holds two script lines, so joining and splitting turns 398 items into 796
  // single lines.
  const QStringList blocks = Repeated(QStringLiteral("UserConditional: q?\nEndCondition:"), 398)
                                 .join(QLatin1Char('\n'))
                                 .split(QLatin1Char('\n'));  // 398 blocks: slots 1 to 1194

  // A block may still open at slot 1196, ending the table at slot 1199.
  EXPECT_TRUE(Prepare(blocks + QStringList{"Title: 1195", "UserConditional: last?", "EndCondition:"}));
  // The block takes slots 1196 to 1198, and its jump points to the end slot right behind them.
  EXPECT_EQ(LineCount, 1199);
  EXPECT_EQ(Statements[1198], QStringLiteral("GoTo: 1199"));

  // Ordinary lines fill slots up to 1196; the next one stops.
  ClearLog();
  EXPECT_FALSE(Prepare(blocks + QStringList{"Title: 1195", "Title: 1196", "Title: 1197"}));
  EXPECT_EQ(Statements[1196], QStringLiteral("Title: 1196"));
  EXPECT_TRUE(Statements[1197].isEmpty());
  // 796 lines of blocks plus 3 titles: the count of script lines, not of slots.
  EXPECT_EQ(LineCount, 799);
  EXPECT_EQ(LoggedStarting(QStringLiteral("Script")),
            QStringList({"\tScript error: Too many statements in configuration file"}));
}

// With ConnMode 0 a test that names a "#:" path becomes a question. The quoted part is the
// statement without its first 16 characters and without outer blanks: "DirConditional: " is
// exactly 16 long and leaves the bare path, while the 20 of "HddRoomConditional: " leave "al: " in
// front. A local path, or any other mode shown here, keeps the statement unchanged.
TEST_F(Preparation, DemonstrationAsksInsteadOfTestingTheReceiver) {
  struct Case {
    int connMode;
    const char *line;
    const char *prepared;
  };
  const Case cases[] = {
      {0, "FileConditional: #:\\ProgramFiles\\a.dat",
       "UserConditional: Do you want to simulate \"#:\\ProgramFiles\\a.dat\" being present (Y/N)?"},
      {0, "DirConditional: #:\\ProgramFiles\\Pkg",
       "UserConditional: Do you want to simulate \"#:\\ProgramFiles\\Pkg\" being present (Y/N)?"},
      {0, "HddRoomConditional: #:500",
       "UserConditional: Do you want to simulate \"al: #:500\" being present (Y/N)?"},
      {0, "InternetConnectionConditional: http://x/#:y",
       "UserConditional: Do you want to simulate \"onConditional: http://x/#:y\" being present (Y/N)?"},
      {0, "FileConditional: C:\\local.txt", "FileConditional: C:\\local.txt"},
      {1, "FileConditional: #:\\ProgramFiles\\a.dat", "FileConditional: #:\\ProgramFiles\\a.dat"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ConnMode = c.connMode;
    // The closing line keeps the blocks balanced; without it Prepare would return false.
    EXPECT_TRUE(Prepare({c.line, "EndCondition:"}));
    EXPECT_EQ(Statements[1], QString::fromLatin1(c.prepared));
  }
}

} // namespace
