// The script reader: one installation script into the line table, its
// comments removed and every line's keyword checked, with the part before
// the first line that names a receiver path run as soon as that line is read.
#include "QV7_0_Script_p.h"
#include "QV7_0_p.h"

#include "ShortStrUtils.h"

#include "EventLoop.h"
#include "FileSys.h"
#include "IoResult.h"
#include "Paths.h"

#include <QFile>

#include <optional>

namespace {

constexpr int kMaxLineLength = 200;
constexpr qint64 kReadBlock = 64 * 1024;
// The error left pending when the script cannot be read ("Disk read error").
constexpr int kReadError = 100;

// The keywords a script line may begin with, case-sensitive. The second
// group counts only for a line head that holds no keyword of the first.
constexpr QStringView kFirstGroup[] = {
    u"AllowExtraCfg",      u"Background=RGB(",     u"Exit:",
    u"TitleText=RGB(",     u"TitleFontSize:",      u"ExtraCfgHelp:",
    u"InternetConnectionConditional:",             u"ProgressText=RGB(",
    u"ProgressBgd=RGB(",   u"ProgressFontSize:",   u"HelpFontSize:",
    u"Width:",             u"HelpText=RGB(",       u"HelpBgd=RGB(",
    u"MessageText=RGB(",   u"MessageBgd=RGB(",     u"MessageFontSize:",
    u"SaveLog to:",        u"Title:",              u"MsgTime:",
    u"UseDemoMode",        u"UseTestMode",         u"UseTurboMode",
    u"TitleBgd=RGB(",      u"ClearSourceDir:",     u"CleanMainDir:",
    u"CopyFile:",          u"DeleteFile:",         u"MkDir:",
    u"RmDir:",             u"FileConditional:",    u"DirConditional:",
    u"UserConditional:",
};
constexpr QStringView kSecondGroup[] = {
    u"Help:",        u"Else:",           u"EndCondition:",   u"ShowMessage:",
    u"LoadFw:",      u"ResetRuzor:",     u"SelectFinalCleanUp:",
    u"SuccessMsg:",  u"SuccessTxtFile:", u"FailMsg:",        u"ErrorTxtFile:",
    u"DisplayProgress:",                 u"LoadFiles:",      u"HddRoomConditional:",
    u"ShowErrorMessage:",
};

bool IsBlank(int c) { return c <= 32; }

// Reads a file as 8-bit text, one line at a time. A line ends at LF, CR or
// CR LF. Lines come trimmed; one longer than 200 characters after trimming
// comes as nothing, and is never held whole, so a line of any length costs
// no more memory than a short one.
class ScriptLineReader {
public:
  explicit ScriptLineReader(QFile &file) : FFile(file) {}

  bool AtEnd() { return Peek() < 0; }
  bool Failed() const { return FFailed; }

  // The next line, trimmed; nothing for an over-long line; at the end of
  // the file an empty line.
  std::optional<QString> NextLine() {
    QString kept;      // the line so far, trimmed at both ends
    QString blanks;    // blanks after `kept`, inner ones if more text follows
    bool overflow = false;  // `kept` and `blanks` together pass the limit
    bool tooLong = false;
    int c = Get();
    for (; c >= 0 && c != '\n' && c != '\r'; c = Get()) {
      if (tooLong)
        continue;
      const QChar ch(static_cast<char16_t>(c));
      if (!IsBlank(c)) {
        tooLong = overflow || kept.size() + blanks.size() + 1 > kMaxLineLength;
        // Appended in turn: a joined string for every character would
        // cost an allocation each.
        kept += blanks;
        kept += ch;
        blanks.truncate(0);
      } else if (!kept.isEmpty()) {
        overflow = overflow || kept.size() + blanks.size() + 1 > kMaxLineLength;
        if (!overflow)
          blanks += ch;
      }
    }
    if (c == '\r' && Peek() == '\n')
      Get();
    if (tooLong)
      return std::nullopt;
    return kept;
  }

private:
  int Peek() {
    if (FPos == FBuffer.size() && !Fill())
      return -1;
    return static_cast<unsigned char>(FBuffer[FPos]);
  }
  int Get() {
    const int c = Peek();
    if (c >= 0)
      ++FPos;
    return c;
  }
  bool Fill() {
    if (FFailed)
      return false;
    FBuffer = FFile.read(kReadBlock);
    FPos = 0;
    if (FFile.error() != QFileDevice::NoError) {
      FFailed = true;
      FBuffer.clear();
    }
    return !FBuffer.isEmpty();
  }

  QFile &FFile;
  QByteArray FBuffer;
  qsizetype FPos = 0;
  bool FFailed = false;
};

QString WithoutComments(QString line) {
  qsizetype p = line.indexOf(QStringLiteral("##"));
  if (p >= 0)
    line.truncate(p);
  p = line.indexOf(QStringLiteral("??"));
  if (p >= 0)
    line.truncate(p);
  return line;
}

// The part read before the first receiver line runs now, before the
// connection: prepared, and run when the preparation found no error.
void RunPreStartPart() {
  if (Preprocess())
    MainForm->DoActions();
  else
    InstallFailed = true;
  LineCount = 0;
  PreStartDone = true;
}

// Past the table's end every further line takes the last slot.
void StoreLine(const QString &line) {
  if (LineCount < MaxScriptLines)
    ++LineCount;
  ScriptLines[LineCount] = line;
}

// A line passes when its head (up to its first ":") begins with one keyword
// and holds no other, or is blank; a copy must name " to " and have no
// wildcard after it. A failing line is reported and stays stored.
bool CheckLine(const QString &line) {
  const qsizetype colon = line.indexOf(QLatin1Char(':'));
  const QString head = colon < 0 ? line : line.left(colon + 1);
  int n = PositionSum(head, kFirstGroup);
  if (n == 0)
    n = PositionSum(head, kSecondGroup);
  bool fails = n != 1 && !Trim(head).isEmpty();
  if (!fails && head.contains(QStringLiteral("CopyFile"))) {
    const qsizetype to = line.indexOf(QStringLiteral(" to ")) + 1;
    fails = to == 0 || LastPos(QStringLiteral("*"), line) > to;
  }
  if (fails)
    ReportMsg(2, QStringLiteral("Error in following configuration file line: ") + head +
                     QStringLiteral("(N := ") + QString::number(n) + QLatin1Char(')'));
  return !fails;
}

bool ReadLines(const QString &FileName) {
  QFile file(plat::ToPosix(FileName));
  if (!file.open(QIODevice::ReadOnly)) {
    plat::SetIOError(kReadError);
    return false;
  }
  ScriptLineReader reader(file);
  bool allPassed = true;
  while (!reader.AtEnd()) {
    plat::ProcessMessages();
    std::optional<QString> read = reader.NextLine();
    while (!read)
      read = reader.NextLine();
    const QString line = WithoutComments(*read);
    if (!NeedsRuzor && line.contains(QStringLiteral("#:"))) {
      NeedsRuzor = true;
      if (PreStartPass)
        RunPreStartPart();
    }
    StoreLine(line);
    allPassed = CheckLine(line) && allPassed;
  }
  if (reader.Failed())
    plat::SetIOError(kReadError);
  return allPassed && !reader.Failed();
}

} // namespace

int PositionSum(const QString &Text, std::span<const QStringView> Words) {
  int sum = 0;
  for (const QStringView word : Words)
    sum += static_cast<int>(Text.indexOf(word) + 1);
  return sum;
}

bool ReadConfigFile(const QString &FileName) {
  NeedsRuzor = false;
  PreStartDone = false;
  ScriptLines.fill(QString());
  LineCount = 0;
  bool result = false;
  if (plat::FileExists(FileName))
    result = ReadLines(FileName);
  else
    ReportMsg(2, QStringLiteral("Configuration file not found"));
  if (plat::IOResult() != 0)
    ReportMsg(4, QStringLiteral("IO failure reading configuration file"));
  return result;
}
