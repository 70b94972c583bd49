// Byte order, CRC-16/ARC and Modified Julian Days of the simulated receiver.
#include "Bytes.h"

namespace pvrsim {

std::uint16_t Get16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t Get24(const std::uint8_t *p) {
  return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// The bytes are widened to unsigned before the shift; as plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t Get32(const std::uint8_t *p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
         (std::uint32_t(p[2]) << 8) | p[3];
}

void Put16(std::uint8_t *p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void Put24(std::uint8_t *p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 16);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v);
}

void Put32(std::uint8_t *p, std::uint32_t v) {
  Put16(p, static_cast<std::uint16_t>(v >> 16));
  Put16(p + 2, static_cast<std::uint16_t>(v));
}

// Works from the lowest bit up, as the reflected polynomial requires. The single byte 0x01 gives
// 0xC0C1; no bytes give 0.
std::uint16_t Crc16(const std::uint8_t *p, std::size_t n) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

// Days from the civil date 1970-01-01 (Howard Hinnant's algorithm), and
// back; MJD 40587 is 1970-01-01.
namespace {
constexpr std::int64_t kMjdOfUnixEpoch = 40587;

// Counts years from March, so that the leap day falls at the end, in eras of 400 years (146097
// days). For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080; 584388 + 135080 - 719468 =
// 0.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Undoes DaysFromCivil. Day 0 becomes 719468: era 4, yoe 369, doy 306, mp 10, hence day 1, month
// 1, and the year goes up by one to 1970 because January belongs to the March year before.
void CivilFromDays(std::int64_t z, int &y, int &m, int &d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400) + (m <= 2);
}
} // namespace

// The difference is signed, as days before 1970 are negative. MJD 40587 gives weekday 40590 % 7 =
// 4, a Thursday.
void FromMjd(std::uint32_t mjd, int &year, int &month, int &day, int &weekDay) {
  const std::int64_t days = std::int64_t(mjd) - kMjdOfUnixEpoch;
  CivilFromDays(days, year, month, day);
  weekDay = static_cast<int>((std::int64_t(mjd) + 3) % 7);  // MJD 0 was a Wednesday
}

// Expects a real date from 1858-11-17 on, because the result is unsigned.
std::uint32_t ToMjd(int year, int month, int day) {
  return static_cast<std::uint32_t>(DaysFromCivil(year, month, day) + kMjdOfUnixEpoch);
}

} // namespace pvrsim
