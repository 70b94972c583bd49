// The script reader on real script files in a temporary working folder:
// the keyword check and its messages, comments, over-long lines, the table's
// limit, the receiver trigger with its pre-start part, and bad input.
#include "ScriptFixture.h"

#include "IoResult.h"

#include <QFile>

#include <random>

namespace {

using ScriptReader = ScriptTest;

// Writes script files into the working folder, has ReadConfigFile read them and checks what that
// leaves behind: its answer, the slots 1 to LineCount, NeedsRuzor and the log. With PreStartPass
// set, the first line with a receiver path makes the reader run the lines before it at once. The
// table then starts afresh with that line, and Preprocess and DoActions run the rest later.
// Latin-1 gives one byte per character, so lengths in the tests hold for the file too.
QByteArray Lines(const QStringList &lines) { return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n"; }

QStringList Stored() {
  QStringList stored;
  for (int i = 1; i <= LineCount; ++i)
    stored << ScriptLines[i];
  return stored;
}

const QString kCheckError = QStringLiteral("\tError in following configuration file line: ");

TEST_F(ScriptReader, ChecksEveryLineAndReportsEachFailure) {
  struct Case {
    const char *line;
    const char *error;  // the reported head and count; null when the line passes
  };
  // N is 0 where the head holds no keyword. The failing CopyFile lines have N at 1, so their
  // keyword is known and the argument is refused: one lacks " to ", the other has a wildcard in
  // its target. The head ends at the first colon, which is why "Exit: Title:" passes, while a line
  // without a colon is checked as a whole.
  const Case cases[] = {
      {"Title: My package", nullptr},
      {"   ", nullptr},
      {"## a comment only", nullptr},
      {"title: lower case is no keyword", "title:(N := 0)"},
      {"UseDemoMode UseTestMode", "UseDemoMode UseTestMode(N := 14)"},
      {"CopyFile: a.dat to \\ProgramFiles\\", nullptr},
      {"CopyFile: *.dat to \\ProgramFiles\\", nullptr},
      {"CopyFile: a.dat \\ProgramFiles\\", "CopyFile:(N := 1)"},
      {"CopyFile: a.dat to \\ProgramFiles\\*.dat", "CopyFile:(N := 1)"},
      {"Else", "Else(N := 0)"},
      {"Else:", nullptr},
      {"ExtraCfgHelp: pick one", nullptr},
      {"GoTo: 3", "GoTo:(N := 0)"},
      {"Exit: Title: only the head counts", nullptr},
      {"UseDemoMode: with a colon", nullptr},
      {"DisplayProgress: On", nullptr},
      {"  Title: leading blanks are trimmed", nullptr},
      {"Background=RGB(0,0,128)", nullptr},
      {"ShowMessage: Hello ?? Summary: a further script's line", nullptr},
      {"Bogus statement", "Bogus statement(N := 0)"},
      {"Help: Title: two keywords, one in the head", nullptr},
      {"HelpText=RGB(1,2,3) Help: the second group is not counted", nullptr},
      {"TitleBgd=RGB(1,2,3) Width:", "TitleBgd=RGB(1,2,3) Width:(N := 22)"},
  };
  // Both lists come from the same table, so the order of the messages is checked along with their
  // text.
  QStringList lines;
  QStringList expected;
  for (const Case &c : cases) {
    lines << QString::fromLatin1(c.line);
    if (c.error != nullptr)
      expected << kCheckError + QString::fromLatin1(c.error);
  }
  WriteScript(QStringLiteral("Installer.cfg"), Lines(lines));

  // One failing line is enough for False, but the reader goes on to the end and reports the
  // others.
  EXPECT_FALSE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  EXPECT_EQ(LoggedStarting(QStringLiteral("Error in following")), expected);
  // Failing lines stay stored.
  EXPECT_EQ(LineCount, static_cast<int>(lines.size()));
  // Slots count from 1, so slot 4 holds the fourth case.
  EXPECT_EQ(ScriptLines[4], QStringLiteral("title: lower case is no keyword"));
}

TEST_F(ScriptReader, PassesACleanScript) {
  WriteScript(QStringLiteral("Installer.cfg"),
              Lines({"Title: Pkg", "", "UserConditional: Go on?", "Help: Say yes", "Else",
                     "EndCondition:"}));
  // "Else" without its colon fails the check although preparation accepts it.
  EXPECT_FALSE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  // Differs from the first script in the colon after "Else" alone, so that colon decides the
  // answer.
  WriteScript(QStringLiteral("Installer.cfg"),
              Lines({"Title: Pkg", "", "UserConditional: Go on?", "Help: Say yes", "Else:",
                     "EndCondition:"}));
  EXPECT_TRUE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  // The blank line counts, and the second reading replaces the six lines of the first instead of
  // adding to them.
  EXPECT_EQ(LineCount, 6);
  EXPECT_FALSE(NeedsRuzor);
}

TEST_F(ScriptReader, RemovesCommentsAndKeepsTheirBlanks) {
  WriteScript(QStringLiteral("Installer.cfg"),
              Lines({"Title: A ## comment", "ShowMessage: B ?? Summary: x", "## whole line",
                     "\t ", "Title: C??d##e", "Title: D ## #:\\ProgramFiles"}));
  EXPECT_TRUE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  EXPECT_EQ(Stored(), QStringList({"Title: A ", "ShowMessage: B ", "", "", "Title: C", "Title: D "}));
  // A "#:" inside a comment names no receiver path.
  EXPECT_FALSE(NeedsRuzor);
}

TEST_F(ScriptReader, DropsLinesLongerThan200Characters) {
  const QString over = QStringLiteral("Title: ") + QString(194, 'x');   // 201 characters
  const QString limit = QStringLiteral("Title: ") + QString(193, 'y');  // 200 characters
  QByteArray bytes = Lines({"Title: 1", over, "Title: 3", over, over, "Title: 6"});
  // The length is measured after trimming, so thousands of blanks around 200 characters do no
  // harm.
  bytes += "   " + limit.toLatin1() + QByteArray(5000, ' ') + "\n";  // trimmed to 200: kept
  bytes += QByteArray(1 << 20, 'z') + "\n";                            // a megabyte: dropped
  bytes += "Title: 9" + QByteArray(1 << 20, '\t') + "\n";              // trailing blanks: kept
  bytes += over.toLatin1();                                           // dropped at the very end
  WriteScript(QStringLiteral("Installer.cfg"), bytes);

  // Ten lines were written. The second, fourth, fifth, eighth and tenth are dropped, which leaves
  // five lines and, because the drop at the end has no successor, an empty sixth slot.
  EXPECT_TRUE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  // Each dropped line's successor takes its number; the last becomes empty.
  EXPECT_EQ(Stored(), QStringList({"Title: 1", "Title: 3", "Title: 6", limit, "Title: 9", ""}));
}

TEST_F(ScriptReader, LinesPastTheTableOverwriteItsLastSlot) {
  QStringList lines;
  for (int i = 1; i <= 1005; ++i)
    lines << QStringLiteral("Title: %1").arg(i);
  WriteScript(QStringLiteral("Installer.cfg"), Lines(lines));

  EXPECT_TRUE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  EXPECT_EQ(LineCount, 1000);
  EXPECT_EQ(ScriptLines[999], QStringLiteral("Title: 999"));
  EXPECT_EQ(ScriptLines[1000], QStringLiteral("Title: 1005"));
}

TEST_F(ScriptReader, MissingFileIsReportedAndClearsTheTable) {
  // Left-over values are planted here, because empty ones would hide whether a failed reading
  // clears them.
  ScriptLines[1] = QStringLiteral("left from before");
  LineCount = 1;
  NeedsRuzor = true;
  EXPECT_FALSE(ReadConfigFile(QStringLiteral("Nowhere.cfg")));
  EXPECT_EQ(LoggedStarting(QStringLiteral("Configuration file")),
            QStringList({"\tConfiguration file not found"}));
  EXPECT_EQ(LineCount, 0);
  EXPECT_TRUE(ScriptLines[1].isEmpty());
  EXPECT_FALSE(NeedsRuzor);
}

TEST_F(ScriptReader, AFileThatCannotBeReadFails) {
  // Reading this file of the process's own memory fails at its first byte.
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), Dir.filePath("Installer.cfg")));
  EXPECT_FALSE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  // The file is there but its reading fails, so the message differs from the one for a missing
  // file.
  EXPECT_EQ(LoggedStarting(QStringLiteral("IO failure")),
            QStringList({"\t\t\tIO failure reading configuration file"}));
  EXPECT_EQ(plat::IOResult(), 0);  // reporting it took the pending error
}

TEST_F(ScriptReader, RunsThePartBeforeTheFirstReceiverLine) {
  struct Case {
    const char *name;
    QStringList lines;
    bool preStartPass;
    const char *title;         // the title caption after reading
    QStringList stored;        // ScriptLines[1..LineCount] after reading
    bool preStartDone;
    bool installFailed;
    int startMessages;         // how often a statement table began to run
  };
  const QString copy = QStringLiteral("CopyFile: a.dat to #:\\ProgramFiles\\");
  // In the third case "Title: Early" is in slot 1 when the copy line arrives. It runs and sets the
  // caption, the table is emptied, and the copy line takes slot 1 with "Title: Late" in slot 2.
  // "Exit:" stops that first run but not the reading. The stray "EndCondition:" fails the
  // preparation, so nothing runs and InstallFailed is set.
  const Case cases[] = {
      {"no receiver line: nothing runs", {"Title: Early", "Title: Two"}, true, "QUORVALE",
       {"Title: Early", "Title: Two"}, false, false, 0},
      {"receiver line first: an empty part runs", {copy, "Title: Late"}, true, "QUORVALE",
       {copy, "Title: Late"}, true, false, 1},
      {"the lines before it run, later ones wait", {"Title: Early", copy, "Title: Late"}, true,
       "Early", {copy, "Title: Late"}, true, false, 1},
      {"only the first receiver line triggers", {"Title: Early", copy, "Title: Mid", copy}, true,
       "Early", {copy, "Title: Mid", copy}, true, false, 1},
      {"a further script only stores", {"Title: Early", copy}, false, "QUORVALE",
       {"Title: Early", copy}, false, false, 0},
      {"Exit: ends the part only", {"Exit:", "Title: Skipped", copy, "Title: Late"}, true,
       "QUORVALE", {copy, "Title: Late"}, true, false, 1},
      {"a failed preparation runs nothing", {"Title: Early", "EndCondition:", copy}, true,
       "QUORVALE", {copy}, true, true, 0},
      {"failed checks still run", {"Bogus", "Title: Early", copy}, true, "Early", {copy}, true,
       false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new window brings back the caption "QUORVALE" and a log without the previous case's lines,
    // which the count of starts below relies on.
    Form = std::make_unique<TMainForm>();
    // The case with the failed preparation sets this flag, which would otherwise carry over into
    // the next case.
    InstallFailed = false;
    PreStartPass = c.preStartPass;
    WriteScript(QStringLiteral("Installer.cfg"), Lines(c.lines));
    // The answer is not checked, because the case with "Bogus" fails the check and must still run
    // its first part.
    ReadConfigFile(QStringLiteral("Installer.cfg"));
    EXPECT_EQ(Form->Title->Caption(), QString::fromLatin1(c.title));
    EXPECT_EQ(Stored(), c.stored);
    // Any receiver line sets this, even in a further script where no part is run early.
    EXPECT_TRUE(NeedsRuzor == c.lines.contains(copy));
    EXPECT_EQ(PreStartDone, c.preStartDone);
    EXPECT_EQ(InstallFailed, c.installFailed);
    EXPECT_EQ(LoggedStarting(QStringLiteral("Starting main")).size(), c.startMessages);
  }
}

TEST_F(ScriptReader, PreStartLogLinesNumberThePartsOwnLines) {
  PreStartPass = true;
  WriteScript(QStringLiteral("Installer.cfg"),
              Lines({"", "Title: Early", "CopyFile: a to #:\\x\\", "SuccessMsg: Late"}));
  EXPECT_TRUE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  EXPECT_EQ(LoggedStarting(QStringLiteral("Line ")), QStringList({"\t\tLine 2:  Title: Early "}));
  ASSERT_TRUE(Preprocess());
  Connected = true;  // the main part runs once the run has connected
  Form->DoActions();
  EXPECT_EQ(LoggedStarting(QStringLiteral("Line ")),
            QStringList({"\t\tLine 2:  Title: Early ", "\t\tLine 1:  CopyFile: a to #:\\x\\ ",
                         "\t\tLine 2:  SuccessMsg: Late "}));
}

TEST_F(ScriptReader, SplitsLinesAtEveryLineEnd) {
  // A lone CR, a lone LF and the pair CR LF each end one line, so "\n\r\n" leaves one empty line
  // between. The last line has no end and still counts. The bytes E9 and FF must come back as the
  // characters with those codes.
  WriteScript(QStringLiteral("Installer.cfg"),
              QByteArray("Title: a\rTitle: b\r\nTitle: c\nTitle: d\n\r\nTitle: \x01\xe9\xff!"));
  EXPECT_TRUE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  EXPECT_EQ(Stored(), QStringList({"Title: a", "Title: b", "Title: c", "Title: d", "",
                                   QStringLiteral("Title: \x01\u00e9\u00ff!")}));
}

TEST_F(ScriptReader, SurvivesBytesOfAnyValue) {
  // The fixed seed repeats the same bytes on each run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  QByteArray bytes;
  // Puts each of the 256 byte values in once, whatever the random part brings, zero and the line
  // ends included.
  for (int value = 0; value < 256; ++value)
    bytes += static_cast<char>(value);
  for (int i = 0; i < 30000; ++i)
    bytes += static_cast<char>(byte(random));
  // The leading line end closes the noise, so the last line is known and must be in the last slot,
  // even when the table has overflowed.
  bytes += "\nTitle: after the noise\n";
  WriteScript(QStringLiteral("Installer.cfg"), bytes);
  // Set so that a receiver path turning up in the noise would also start the early part.
  PreStartPass = true;
  ReadConfigFile(QStringLiteral("Installer.cfg"));
  EXPECT_GE(LineCount, 1);
  EXPECT_LE(LineCount, MaxScriptLines);
  EXPECT_EQ(ScriptLines[LineCount], QStringLiteral("Title: after the noise"));
}

TEST_F(ScriptReader, ReadsTenThousandLinesWithTheTriggerHalfWay) {
  QStringList lines;
  for (int i = 1; i <= 10000; ++i)
    lines << (i == 5000 ? QStringLiteral("MkDir: #:\\ProgramFiles\\Pkg") : QStringLiteral("Title: %1").arg(i));
  WriteScript(QStringLiteral("Installer.cfg"), Lines(lines));
  PreStartPass = true;

  EXPECT_TRUE(ReadConfigFile(QStringLiteral("Installer.cfg")));
  // The pre-start part held lines 1 to 999 and, in its last slot, 4999.
  EXPECT_EQ(Form->Title->Caption(), QStringLiteral("4999"));
  // The second part is 5001 lines, from 5000 to 10000. It overflows as the first did: the receiver
  // line takes slot 1 and the last line ends up in slot 1000.
  EXPECT_EQ(LineCount, 1000);
  EXPECT_EQ(ScriptLines[1], QStringLiteral("MkDir: #:\\ProgramFiles\\Pkg"));
  EXPECT_EQ(ScriptLines[1000], QStringLiteral("Title: 10000"));
}

} // namespace
