// Short-string utilities.
#include "ShortStrUtils.h"

#include "Clock.h"
#include "EventLoop.h"
#include "FileSys.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kShortMax = 255;
constexpr double kSecondsPerDay = 86400.0;
// Measured from midnight, a wait of a day or more could never end: the
// time of day never gets that far. Such waits end after a day less a second.
constexpr double kLongestWait = kSecondsPerDay - 1.0;

QString Short(const QString &S) { return S.left(kShortMax); }

bool IsDigit(QChar c) { return c >= '0' && c <= '9'; }

// A whole number with at most one leading sign, as the class library's
// StrToInt reads it; nothing for anything else or beyond 32 bits.
std::optional<int> ParseInt32(const QString &text) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  if (!ok || v > 2147483647LL || v < -2147483648LL)
    return std::nullopt;
  return static_cast<int>(v);
}

QString TrimControls(const QString &S) {
  qsizetype start = 0, end = S.size();
  while (start < end && S[start].unicode() <= 32)
    ++start;
  while (end > start && S[end - 1].unicode() <= 32)
    --end;
  return S.mid(start, end - start);
}

// Seconds of the day passed since `start` (a fraction of a day).
double SecondsSince(double start) { return (plat::TimeOfDay() - start) * kSecondsPerDay; }

// Whether a wait of Seconds from `start` is over. A wait measured from its
// start ends before midnight; a time of day that reads less than the start
// means midnight has passed (the window looked again only later), so that
// end is behind too.
bool WaitOver(double start, double Seconds) {
  const double elapsed = SecondsSince(start);
  return elapsed < 0 || elapsed > Seconds;
}

// Milliseconds to block before looking again: never past the deadline, and
// short enough that a condition without an event (a file appearing) is seen.
double PollSlice(double secondsLeft) { return std::clamp(secondsLeft * 1000.0 + 1.0, 1.0, 50.0); }

// Reads one colour part that ends at the first `delimiter`: 2 to 4 places
// in, signed digits of at most three characters. Removes it from S.
std::optional<int> TakeColourPart(QString &S, QChar delimiter) {
  const qsizetype p = S.indexOf(delimiter) + 1;
  if (p < 2 || p > 4)
    return std::nullopt;
  const QString part = S.left(p - 1);
  if (!IsSignedDigits(part, 3))
    return std::nullopt;
  const std::optional<int> value = ParseInt32(part);
  S.remove(0, p);
  return value;
}

} // namespace

QString KeepDigitsAndPoint(const QString &S) {
  QString out;
  bool pointKept = false;
  for (const QChar c : Short(S)) {
    if (IsDigit(c)) {
      out += c;
    } else if (c == '.' && !pointKept) {
      out += c;
      pointKept = true;
    }
  }
  return out;
}

double StrToReal(const QString &S) {
  const QString s = Short(S);
  const bool negative = s.contains('-');
  const QString d = KeepDigitsAndPoint(s);
  qsizetype p = d.indexOf('.') + 1;
  if (p == 0)
    p = d.size() + 1;
  const QString fraction = d.mid(p, 9);
  const QString integer = d.left(p - 1);
  double f = 0;
  if (!fraction.isEmpty())
    f = fraction.toDouble() / std::pow(10.0, fraction.size());
  double value = f;
  if (!integer.isEmpty()) {
    const std::optional<int> whole = ParseInt32(integer);
    if (!whole)
      return 0;
    value = *whole + f;
  }
  return negative ? -value : value;
}

bool IsSignedDigits(const QString &S, int MaxLen) {
  const QString s = Short(S);
  if (s.isEmpty() || s.size() > MaxLen)
    return false;
  return std::all_of(s.begin(), s.end(), [](QChar c) { return IsDigit(c) || c == '+' || c == '-'; });
}

bool IsNumericStr(const QString &S) {
  const QString t = TrimControls(Short(S));
  return t == KeepDigitsAndPoint(t);
}

int RGBStrToColor(const QString &S) {
  QString s = Short(S);
  const std::optional<int> red = TakeColourPart(s, ',');
  if (!red)
    return 0;
  const std::optional<int> green = TakeColourPart(s, ',');
  if (!green)
    return 0;
  const std::optional<int> blue = TakeColourPart(s, ')');
  if (!blue)
    return 0;
  return (*red & 0xFF) + (*green & 0xFF) * 256 + (*blue & 0xFF) * 65536;
}

int LastPos(const QString &Pattern, const QString &S) {
  QString s = Short(S);
  const QString pattern = Short(Pattern);
  if (pattern.isEmpty())
    return 0;
  int sum = 0;
  for (;;) {
    const qsizetype p = s.indexOf(pattern) + 1;
    if (p == 0)
      return sum;
    sum += static_cast<int>(p);
    s.remove(0, p + pattern.size() - 1);
  }
}

void Pause(double Seconds, bool ProcessMessages) {
  Seconds = std::min(Seconds, kLongestWait);
  double start = plat::TimeOfDay();
  if (start * kSecondsPerDay + Seconds >= kSecondsPerDay)
    start = 0;
  for (;;) {
    const double elapsed = SecondsSince(start);
    if (ProcessMessages)
      plat::WaitForMessages(PollSlice(Seconds - elapsed));
    else
      plat::SleepFor(PollSlice(Seconds - elapsed));
    if (WaitOver(start, Seconds))
      return;
  }
}

bool WaitForFile(const QString &FileName, double Seconds) {
  double start = plat::TimeOfDay();
  if (start * kSecondsPerDay + Seconds >= kSecondsPerDay) {
    start = 0;
    Seconds = std::min(Seconds * 2, kLongestWait);
  }
  const QString name = Short(FileName);
  for (;;) {
    plat::WaitForMessages(PollSlice(Seconds - SecondsSince(start)));
    if (WaitOver(start, Seconds))
      return false;
    if (plat::FileExists(name))
      return true;
  }
}
