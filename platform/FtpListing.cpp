// Reading FTP folder listings and matching name masks.
#include "FtpListing.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace plat {

namespace {

// Turns single lines of a server's folder listing into FtpEntry records and tests names against
// wildcard masks. MLSD lines have their own parser, while LIST lines go to the DOS or the Unix
// reader according to their first character. A line that cannot be read gives no entry, and the
// readers pass what they found through one last filter that drops empty names and the two dot
// names. Nothing is carried from one line to the next; the caller supplies the current time, which
// Unix dates without a year need.
bool IsDotName(const QString &name) { return name == "." || name == ".."; }

// Accepts ASCII digits only, and refuses an empty text so that a missing number never passes for
// one.
bool AllDigits(QStringView s) {
  if (s.isEmpty())
    return false;
  for (QChar c : s)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// 1 to 12 for an English month abbreviation, else 0.
int MonthOf(QStringView word) {
  static const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (word.compare(QLatin1String(kMonths[i]), Qt::CaseInsensitive) == 0)
      return i + 1;
  return 0;
}

// "20210305123456" or "20210305123456.789", UTC. Date and time are read
// apart: read together they would be a local time, which a clock change
// can leave out, and every read would consult the local zone.
QDateTime MlsdTime(QStringView value) {
  if (value.size() < 14 || !AllDigits(value.left(14)))
    return {};
  const QDate date(value.left(4).toInt(), value.mid(4, 2).toInt(), value.mid(6, 2).toInt());
  const QTime time(value.mid(8, 2).toInt(), value.mid(10, 2).toInt(), value.mid(12, 2).toInt());
  if (!date.isValid() || !time.isValid())
    return {};
  return QDateTime(date, time, Qt::UTC);
}

std::optional<FtpEntry> EntryUnlessDots(FtpEntry e) {
  if (e.Name.isEmpty() || IsDotName(e.Name))
    return std::nullopt;
  return e;
}

// Text points into the line given to Tokens, so that line must outlive the tokens. End lets a
// caller cut the rest of the line with its blanks intact.
struct Token {
  qsizetype End;  // one past its last character in the line
  QStringView Text;
};

std::vector<Token> Tokens(const QString &line) {
  std::vector<Token> tokens;
  qsizetype i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i].isSpace())
      ++i;
    const qsizetype start = i;
    while (i < line.size() && !line[i].isSpace())
      ++i;
    // Blanks at the end of the line leave i equal to start, and no empty token is added.
    if (i > start)
      tokens.push_back({i, QStringView(line).mid(start, i - start)});
  }
  return tokens;
}

// "12:34" (a date within the last year) or "2021" (an older date).
QDateTime UnixTime(int month, int day, QStringView timeOrYear, const QDateTime &nowUtc) {
  if (!timeOrYear.contains(':')) {
    // A text that is no number becomes year 0, which QDate holds invalid, so it yields no time.
    const QDate date(timeOrYear.toInt(), month, day);
    return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
  }
  const QTime time = QTime::fromString(timeOrYear.toString(), "H:mm");
  if (!time.isValid())
    return {};
  // One day of slack admits servers whose clock or zone runs ahead of ours. The newest year not
  // beyond it wins: on 5 March 2021, "Dec 31 12:34" is taken as 2020. Going back four years lets
  // "Feb 29" reach a leap year.
  const QDateTime latest = nowUtc.addDays(1);
  for (int year = latest.date().year(); year >= latest.date().year() - 4; --year) {
    const QDateTime t(QDate(year, month, day), time, Qt::UTC);
    if (t.isValid() && t <= latest)
      return t;
  }
  return {};
}

// "drwxr-xr-x 2 owner group 4096 Mar  5 12:34 name": the date is found by
// its shape (month, day, time or year, with the size before it), because
// servers differ in the columns before it.
std::optional<FtpEntry> ParseUnixLine(const QString &line, const QDateTime &nowUtc) {
  static const QString kTypes = QStringLiteral("-dlbcps");
  if (line.size() < 10 || !kTypes.contains(line[0]))
    return std::nullopt;
  const std::vector<Token> tok = Tokens(line);
  // Starting at 2 keeps the size candidate, tok[i - 1], clear of the mode column. In the sample
  // line above, "Mar" is token 5 and "4096" token 4.
  for (size_t i = 2; i + 2 < tok.size(); ++i) {
    const int month = MonthOf(tok[i].Text);
    const int day = tok[i + 1].Text.toInt();
    if (month == 0 || day < 1 || day > 31 || !AllDigits(tok[i - 1].Text))
      continue;
    const QDateTime when = UnixTime(month, day, tok[i + 2].Text, nowUtc);
    if (!when.isValid())
      continue;
    FtpEntry e;
    e.IsDir = line[0] == 'd';
    e.IsLink = line[0] == 'l';
    e.Size = tok[i - 1].Text.toLongLong();
    e.Modified = when;
    // Further blanks belong to the name. When nothing follows the date, the name is empty and the
    // line is dropped at the end.
    e.Name = line.mid(tok[i + 2].End + 1);  // one blank separates the name
    if (line[0] == 'l') {
      const qsizetype arrow = e.Name.indexOf(" -> ");
      if (arrow >= 0)
        e.Name.truncate(arrow);
    }
    return EntryUnlessDots(e);
  }
  return std::nullopt;
}

// "03-05-21  12:34PM       <DIR>          Program Files" and
// "03-05-2021  14:34   1234 a.dat".
std::optional<FtpEntry> ParseDosLine(const QString &line) {
  static const QRegularExpression kDos(
      R"(^(\d\d)-(\d\d)-(\d\d|\d{4})\s+(\d{1,2}):(\d\d)\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)");
  const QRegularExpressionMatch m = kDos.match(line);
  if (!m.hasMatch())
    return std::nullopt;
  int year = m.captured(3).toInt();
  // Two-digit years pivot at 70: "69" is 2069 and "70" is 1970.
  if (m.captured(3).size() == 2)
    year += year < 70 ? 2000 : 1900;
  int hour = m.captured(4).toInt();
  const QString half = m.captured(6).toUpper();
  // 12:34PM stays 12:34 and 12:05AM becomes 0:05; without a suffix the hour is taken as a 24-hour
  // one.
  if (half == "PM" && hour < 12)
    hour += 12;
  if (half == "AM" && hour == 12)
    hour = 0;
  FtpEntry e;
  e.IsDir = m.captured(7) == "<DIR>";
  e.Size = e.IsDir ? 0 : m.captured(7).toLongLong();
  // Read as local time, unlike the other formats. An impossible date leaves Modified invalid but
  // keeps the entry.
  e.Modified = QDateTime(QDate(year, m.captured(1).toInt(), m.captured(2).toInt()),
                         QTime(hour, m.captured(5).toInt()), Qt::LocalTime);
  e.Name = m.captured(8);
  return EntryUnlessDots(e);
}

// Compares case-sensitively and must use up the whole name. With "*.dat" and "a.b.dat", the first
// "." matches, "b" fails against "d", and the star grows until the second "." fits.
bool MatchFrom(QStringView name, QStringView mask) {
  // Iterative wildcard match: on a mismatch, let the last "*" take one
  // more character.
  qsizetype n = 0, m = 0, starMask = -1, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask >= 0) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Stars left over match nothing, so "abc*" accepts "abc".
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

} // namespace

std::optional<FtpEntry> ParseMlsdLine(const QString &line) {
  const qsizetype blank = line.indexOf(' ');
  if (blank <= 0 || !line.left(blank).contains('='))
    return std::nullopt;
  FtpEntry e;
  e.Name = line.mid(blank + 1);
  bool typeSeen = false;
  for (const QString &fact : line.left(blank).split(';', Qt::SkipEmptyParts)) {
    const qsizetype eq = fact.indexOf('=');
    if (eq < 0)
      continue;
    const QString key = fact.left(eq).toLower();
    const QString value = fact.mid(eq + 1);
    if (key == "type") {
      const QString type = value.toLower();
      if (type == "cdir" || type == "pdir")
        return std::nullopt;
      e.IsDir = type == "dir";
      e.IsSlink = type.startsWith("os.unix=slink") || type.startsWith("os.unix=symlink");
      if (e.IsSlink && value.contains(':'))
        e.LinkTarget = value.mid(value.indexOf(':') + 1);
      typeSeen = true;
    } else if (key == "size") {
      e.Size = value.toLongLong();
    } else if (key == "modify") {
      e.Modified = MlsdTime(value);
    }
  }
  if (!typeSeen)
    return std::nullopt;
  return EntryUnlessDots(e);
}

std::optional<FtpEntry> ParseListLine(const QString &line, const QDateTime &nowUtc) {
  if (line.isEmpty())
    return std::nullopt;
  if (line[0].isDigit())
    return ParseDosLine(line);
  return ParseUnixLine(line, nowUtc);
}

bool HasEntryShape(const QString &line, bool mlsd) {
  if (mlsd) {
    const qsizetype blank = line.indexOf(' ');
    return blank > 0 && line.left(blank).contains('=');
  }
  // A Unix line begins with its type and the nine characters of its mode,
  // not only with a type letter, which many a name begins with too.
  static const QRegularExpression kUnixMode(QStringLiteral(R"(^[-dlbcps][-rwxsStTlL]{9})"));
  static const QRegularExpression kDosDate(QStringLiteral(R"(^\d\d-\d\d-\d\d)"));
  return kUnixMode.match(line).hasMatch() || kDosDate.match(line).hasMatch();
}

bool FtpNameMatches(const QString &name, const QString &mask) {
  // "*.*" is answered here because MatchFrom would demand a dot and so refuse a name such as
  // "README".
  if (mask.isEmpty() || mask == "*" || mask == "*.*")
    return true;
  return MatchFrom(name, mask);
}

} // namespace plat
