// The settings-file class: profile-format parsing, editing and atomic save.
#include "IniFile.h"

#include "Paths.h"
#include "ReplacingFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdint>

namespace plat {

namespace {

bool SameName(const QString &a, const QString &b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The section a header line opens, or nothing for any other line.
std::optional<QString> SectionOf(const QString &line) {
  const QString t = line.trimmed();
  if (!t.startsWith(u'['))
    return std::nullopt;
  // The last "]" closes the name, so "[a]b]" opens "a]b", and text after it is ignored. "[]" is a
  // header too, with an empty name.
  const qsizetype close = t.lastIndexOf(u']');
  if (close < 1)
    return std::nullopt;
  return t.mid(1, close - 1).trimmed();
}

// The position of the "=" of a key line; -1 for comments, blank lines and
// lines without one.
qsizetype EqualsOf(const QString &line) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(u';'))
    return -1;
  // The position counts in the untrimmed line, because callers cut that line there. The first "="
  // divides it, so "k=a=b" has the value "a=b".
  return line.indexOf(u'=');
}

// Takes off one pair only, and only when both ends are the same mark; a lone quotation mark is
// kept.
QString StripQuotes(const QString &value) {
  if (value.size() < 2 || value.front() != value.back())
    return value;
  if (value.front() != u'"' && value.front() != u'\'')
    return value;
  return value.mid(1, value.size() - 2);
}

// Settings files written on Windows are in the ANSI code page; ours are
// UTF-8. Text that is not valid UTF-8 is taken as Latin-1.
QString DecodeText(QByteArray bytes) {
  // In the Latin-1 fallback the byte order mark would turn into three characters before the first
  // line, and a header there would no longer begin with "[".
  if (bytes.startsWith("\xEF\xBB\xBF"))
    bytes.remove(0, 3);
  // A single invalid sequence anywhere makes the whole file read as Latin-1. UpdateFile then saves
  // it as UTF-8.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError())
    return text;
  return QString::fromLatin1(bytes);
}

QStringList SplitLines(const QString &text) {
  QStringList lines = text.split(u'\n');
  for (QString &line : lines) {
    if (line.endsWith(u'\r'))
      line.chop(1);
  }
  // Only one empty line is dropped, so "a\r\n\r\n" keeps its blank line. UpdateFile ends each line
  // again, which gives back the same number of lines. Empty text leaves no lines at all.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();  // the final line end
  return lines;
}

// A value is written as one line: up to its first line break or NUL, so
// that no value can add lines (keys, sections) to the file.
QString OneLine(const QString &value) {
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == u'\r' || c == u'\n' || c == QChar(0))
      return value.left(i);
  }
  return value;
}

// Knows digits up to 15 whatever the base; ParseDigits refuses those too large for its own.
int DigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9')
    return u - u'0';
  if (u >= u'a' && u <= u'f')
    return u - u'a' + 10;
  if (u >= u'A' && u <= u'F')
    return u - u'A' + 10;
  return -1;
}

// `digits` in `base`, all of them, up to `limit`.
std::optional<std::uint32_t> ParseDigits(QStringView digits, int base,
                                         std::uint64_t limit) {
  if (digits.isEmpty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (QChar c : digits) {
    const int d = DigitValue(c);
    if (d < 0 || d >= base)
      return std::nullopt;
    // The limit is checked after each digit, so `value` never exceeds 32 bits before the next
    // multiplication and the 64-bit sum cannot overflow, however long the text is.
    value = value * base + d;
    if (value > limit)
      return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : FFileName(fileName) {
  QFile file(ToPosix(fileName));
  if (!file.exists())
    return;
  if (!file.open(QIODevice::ReadOnly)) {
    FReadFailed = true;
    return;
  }
  FLines = SplitLines(DecodeText(file.readAll()));
  // readAll returns only bytes, so an error part way through shows here, once reading is done.
  FReadFailed = file.error() != QFileDevice::NoError;
}

std::optional<TIniFile::Range> TIniFile::FindSection(const QString &section) const {
  for (int i = 0; i < FLines.size(); ++i) {
    const auto name = SectionOf(FLines[i]);
    if (!name || !SameName(*name, section))
      continue;
    Range range{i, i + 1};
    while (range.End < FLines.size() && !SectionOf(FLines[range.End]))
      ++range.End;
    return range;
  }
  return std::nullopt;
}

int TIniFile::FindKey(const Range &range, const QString &ident) const {
  for (int i = range.Header + 1; i < range.End; ++i) {
    const qsizetype eq = EqualsOf(FLines[i]);
    if (eq >= 0 && SameName(FLines[i].left(eq), ident))
      return i;
  }
  return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &ident,
                             const QString &defaultValue) const {
  const auto range = FindSection(section);
  if (!range)
    return defaultValue;
  const int k = FindKey(*range, ident);
  if (k < 0)
    return defaultValue;
  const QString &line = FLines[k];
  // Blanks are trimmed before the quotation marks come off, so blanks inside the marks survive: a
  // quoted " a " keeps both of its blanks.
  return StripQuotes(line.mid(EqualsOf(line) + 1).trimmed());
}

int TIniFile::ReadInteger(const QString &section, const QString &ident,
                          int defaultValue) const {
  // A missing section or key reads as an empty string, which ParseInteger refuses just as it does
  // malformed text, so one path leads to the default.
  const auto value = ParseInteger(ReadString(section, ident, QString()));
  return value.value_or(defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &ident,
                        bool defaultValue) const {
  // Words are not understood: "true" is no integer and gives the default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &ident,
                           const QString &text) {
  const QString value = OneLine(text);
  const auto range = FindSection(section);
  if (!range) {
    // A blank line sets the new section apart, unless the file is empty or already ends in one.
    if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty())
      FLines.append(QString());
    FLines.append(u'[' + section + u']');
    FLines.append(ident + u'=' + value);
    return;
  }
  const int k = FindKey(*range, ident);
  if (k >= 0) {
    // The text before "=" is kept with its blanks, while those after it go: "Key = 1" written with
    // 2 becomes "Key =2".
    FLines[k] = FLines[k].left(EqualsOf(FLines[k])) + u'=' + value;
    return;
  }
  // Steps back over the blank lines that part this section from the next. With the header at 0, a
  // key at 1, a blank at 2 and the next header at 3, the new key goes in at 2. A section without
  // keys gets it right below the header.
  int at = range->End;
  while (at > range->Header + 1 && FLines[at - 1].trimmed().isEmpty())
    --at;
  FLines.insert(at, ident + u'=' + value);
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value) {
  WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::UpdateFile() {
  const QString path = ToPosix(FFileName);
  if (path.isEmpty())
    return false;
  QByteArray bytes;
  for (const QString &line : FLines)
    bytes += line.toUtf8() + "\r\n";
  TReplacingFile file(path);
  return file.Open() && file.Write(bytes) && file.Commit();
}

// Takes no blanks, which ReadString has already trimmed. The sign is read before the hexadecimal
// prefix, so "-$10" is -16.
std::optional<int> TIniFile::ParseInteger(const QString &text) {
  QStringView s(text);
  bool negative = false;
  if (s.startsWith(u'+') || s.startsWith(u'-')) {
    negative = s.front() == u'-';
    s = s.mid(1);
  }
  // Decimal limits follow the range of int, which reaches one further below zero: "-2147483648" is
  // read, "2147483648" is not. Hexadecimal may fill all 32 bits, so "$FFFFFFFF" is -1.
  std::optional<std::uint32_t> magnitude;
  if (s.startsWith(u'$'))
    magnitude = ParseDigits(s.mid(1), 16, 0xFFFFFFFFu);
  else if (s.startsWith(u"0x", Qt::CaseInsensitive))
    magnitude = ParseDigits(s.mid(2), 16, 0xFFFFFFFFu);
  else
    magnitude = ParseDigits(s, 10, negative ? 0x80000000u : 0x7FFFFFFFu);
  if (!magnitude)
    return std::nullopt;
  // Negating as unsigned wraps instead of overflowing: the magnitude 0x80000000 stays the same
  // pattern, which as a signed number is the lowest int.
  const std::uint32_t bits = negative ? 0u - *magnitude : *magnitude;
  return static_cast<std::int32_t>(bits);
}

} // namespace plat
