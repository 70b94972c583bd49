// Statement preparation: the stored script lines become the statement
// table, each conditional block flattened into fixed slots and "GoTo: "
// jumps, so that the interpreter only runs slots in order and jumps.
#include "QV7_0_Script_p.h"
#include "QV7_0_p.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kMaxNesting = 10;
constexpr int kMaxHelpLength = 500;

// A line is a control line when it begins with one of these and holds none
// of them anywhere else.
constexpr QStringView kControlWords[] = {
    u"UserConditional:", u"FileConditional:", u"DirConditional:",
    u"InternetConnectionConditional", u"Else", u"EndCondition:", u"Help:",
    u"HddRoomConditional:",
};
// The conditionals that test something; in demonstration those on a
// receiver path become questions to the user.
constexpr QStringView kTestConditionals[] = {
    u"HddRoomConditional:", u"FileConditional:", u"DirConditional:",
    u"InternetConnectionConditional",
};

const QString kUserNestingError =
    QStringLiteral("Script error:> 10 levels of nesting of conditional statements in configuration file");
const QString kNestingError =
    QStringLiteral("Script error: > 10 levels of nesting of conditional statements in configuration file");

QString GoTo(int slot) { return QStringLiteral("GoTo: ") + QString::number(slot); }

// With no PVR, a test of a receiver path is asked of the user instead; the
// quote always starts at the statement's 17th character.
QString DemonstrationForm(const QString &s) {
  if (ConnMode != kDemoMode || !s.contains(QStringLiteral("#:")))
    return s;
  return QStringLiteral("UserConditional: Do you want to simulate \"") + Trim(s.mid(16, 100)) +
         QStringLiteral("\" being present (Y/N)?");
}

// One preparation run: the next free slot and the open blocks.
class Preparation {
public:
  // Adds one non-empty trimmed line; false when a script error stops the
  // preparation (already reported).
  bool Add(int lineNo, const QString &s) {
    StatementLineNos[FNext] = lineNo;
    if (PositionSum(s, kControlWords) != 1)
      return Ordinary(s);
    if (s.startsWith(u"UserConditional:"))
      return Open(s, kUserNestingError);
    if (s.startsWith(u"Help:"))
      return Help(s);
    if (PositionSum(s, kTestConditionals) == 1)
      return Open(DemonstrationForm(s), kNestingError);
    if (s.startsWith(u"Else"))
      return Else();
    return EndCondition();
  }

  // After the last line: the end slot becomes LineCount. False when blocks
  // are still open; their jump slots stay empty.
  bool Finish() {
    LineCount = FNext;
    if (FOpen == 0)
      return true;
    ReportMsg(2, QStringLiteral("Script Error: Not enough \"EndCondition:\" statements in configuration file"));
    return false;
  }

private:
  struct Block {
    int HelpSlot = 0;
    int JumpSlot = 0;
    int ElseSlot = 0;  // 0 while the block has no Else
  };

  // No line starts taking slots where a block's three would pass slot 1198.
  bool Room() {
    if (FNext + 3 < MaxStatements)
      return true;
    ReportMsg(2, QStringLiteral("Script error: Too many statements in configuration file"));
    return false;
  }

  bool Ordinary(const QString &s) {
    if (!Room())
      return false;
    Statements[FNext++] = s;
    return true;
  }

  // The conditional, its help slot and its jump slot, which the block's
  // Else or EndCondition fills.
  bool Open(const QString &s, const QString &nestingError) {
    if (++FOpen > kMaxNesting) {
      ReportMsg(2, nestingError);
      return false;
    }
    if (!Room())
      return false;
    FBlocks[FOpen] = Block{FNext + 1, FNext + 2, 0};
    Statements[FNext] = s;
    Statements[FNext + 1].clear();
    FNext += 3;
    return true;
  }

  // The block's last help text counts; outside every block it is dropped.
  bool Help(const QString &s) {
    if (FOpen >= 1)
      Statements[FBlocks[FOpen].HelpSlot] = Trim(s.mid(5, kMaxHelpLength));
    return true;
  }

  // A false condition goes on after the Else slot, which the EndCondition
  // fills with the jump over the Else part. Outside every block, dropped.
  bool Else() {
    if (FOpen < 1)
      return true;
    if (!Room())
      return false;
    Block &b = FBlocks[FOpen];
    b.ElseSlot = FNext;
    Statements[b.JumpSlot] = GoTo(FNext + 1);
    ++FNext;
    return true;
  }

  bool EndCondition() {
    if (FOpen < 1) {
      ReportMsg(2, QStringLiteral("Script error: Too many \"EndCondition:\" statements in configuration file"));
      return false;
    }
    const Block &b = FBlocks[FOpen];
    Statements[b.ElseSlot != 0 ? b.ElseSlot : b.JumpSlot] = GoTo(FNext);
    --FOpen;
    return true;
  }

  int FNext = 1;
  int FOpen = 0;
  std::array<Block, kMaxNesting + 1> FBlocks{};  // by nesting level, from 1
};

} // namespace

bool Preprocess() {
  Statements.fill(QString());
  StatementLineNos.fill(0);
  Preparation preparation;
  const int lines = std::min(LineCount, MaxScriptLines);
  for (int j = 1; j <= lines; ++j) {
    const QString s = Trim(ScriptLines[j]);
    if (!s.isEmpty() && !preparation.Add(j, s))
      return false;
  }
  return preparation.Finish();
}
