// Byte order and checksum of the receiver's USB protocol: 16- and 32-bit
// fields most significant byte first, CRC-16/ARC over a packet's body.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pvrsim {

std::uint16_t Get16(const std::uint8_t *p);
std::uint32_t Get24(const std::uint8_t *p);
std::uint32_t Get32(const std::uint8_t *p);
void Put16(std::uint8_t *p, std::uint16_t v);
void Put24(std::uint8_t *p, std::uint32_t v);
void Put32(std::uint8_t *p, std::uint32_t v);

// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial value 0, no
// final XOR; "123456789" gives 0xBB3D.
std::uint16_t Crc16(const std::uint8_t *p, std::size_t n);

// Calendar date of a Modified Julian Day (day 0 is 1858-11-17), weekDay 0
// for Sunday, and the way back.
void FromMjd(std::uint32_t mjd, int &year, int &month, int &day, int &weekDay);
std::uint32_t ToMjd(int year, int month, int day);

} // namespace pvrsim
