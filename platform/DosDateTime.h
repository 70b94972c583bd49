// MS-DOS packed date-time: bits 25-31 year-1980, 21-24 month, 16-20 day,
// 11-15 hour, 5-10 minute, 0-4 seconds/2.
#pragma once

#include <QDateTime>

#include <cstdint>

namespace plat {

// -1 when the date lies outside 1980..2107 or is invalid.
std::int32_t DateTimeToFileDate(const QDateTime &dt);
// An invalid QDateTime when the packed value names no real date and time.
QDateTime FileDateToDateTime(std::int32_t dosTime);

} // namespace plat
