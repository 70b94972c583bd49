// MS-DOS packed date-time conversions.
#include "DosDateTime.h"

namespace plat {

std::int32_t DateTimeToFileDate(const QDateTime &dt) {
  if (!dt.isValid())
    return -1;
  const QDate d = dt.date();
  const QTime t = dt.time();
  if (d.year() < 1980 || d.year() > 2107)
    return -1;
  // The year offset has seven bits, hence the 1980..2107 range. For 2024-03-15 13:45:31 the date
  // word is 0x586F and the time word 0x6DAF; the odd second is lost.
  const std::uint32_t date = (std::uint32_t(d.year() - 1980) << 9) | (std::uint32_t(d.month()) << 5) | std::uint32_t(d.day());
  const std::uint32_t time = (std::uint32_t(t.hour()) << 11) | (std::uint32_t(t.minute()) << 5) | std::uint32_t(t.second() / 2);
  // From 2044 on the top bit is set and the result is negative, so only -1 itself means failure.
  return static_cast<std::int32_t>((date << 16) | time);
}

QDateTime FileDateToDateTime(std::int32_t dosTime) {
  const auto v = static_cast<std::uint32_t>(dosTime);
  const int year = int(v >> 25) + 1980;
  const int month = int((v >> 21) & 0x0F);
  const int day = int((v >> 16) & 0x1F);
  const int hour = int((v >> 11) & 0x1F);
  const int minute = int((v >> 5) & 0x3F);
  const int second = int(v & 0x1F) * 2;
  const QDate d(year, month, day);
  const QTime t(hour, minute, second);
  // Fields can hold impossible values, such as month 0 or second 60; -1 yields month 15 and is
  // rejected too.
  if (!d.isValid() || !t.isValid())
    return {};
  return QDateTime(d, t);
}

} // namespace plat
