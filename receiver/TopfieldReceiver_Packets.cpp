// Command exchanges with the receiver: the reply check, the result codes,
// and the make-folder, delete, reset, turbo and disk-size commands.
#include "TopfieldReceiver.h"

#include "TopfieldReceiver_p.h"
#include "tfdllex.h"

#include <QByteArray>

#include <cstring>

using namespace topfield;

namespace {
// The same value as ProtocolErrorCode(4), so a command that could not be sent and a reply that
// came back empty reach the caller as one code.
constexpr int kNotSent = 0xF0004;
} // namespace

// A packet is a 16-bit total length, a 16-bit CRC, a 32-bit command and then the data. With a
// length of 16 the CRC covers the 12 bytes from offset 4 and DataLen is 8. Data points into Buf,
// nothing is copied, and on failure Data and DataLen keep what the caller put there.
bool TTopfieldReceiver::ParsePacket(const std::uint8_t *Buf, int Count, std::uint32_t &Command, int &Error,
                                    const std::uint8_t *&Data, int &DataLen) {
  Command = 0;
  if (!Buf || Count == 0) {
    Error = 4;
    return false;
  }
  Error = 0;
  const std::uint32_t length = tfdllex::Get16bit(Buf);
  // Both bounds must hold before the CRC is taken: a length above Count would run past the bytes
  // received, and with one below 4 the unsigned length - 4 would wrap to a huge number.
  if (length > static_cast<std::uint32_t>(Count) || length < 8) {
    Error = 5;
    return false;
  }
  if (tfdllex::GetCrc16(Buf + 4, length - 4) != tfdllex::Get16bit(Buf + 2)) {
    Error = 1;
    return false;
  }
  Command = tfdllex::Get32bit(Buf + 4);
  Data = Buf + 8;
  DataLen = static_cast<int>(length) - 8;
  return true;
}

// 0 stays 0 for success; 3 becomes 0xF0003.
int TTopfieldReceiver::ProtocolErrorCode(int n) { return n == 0 ? 0 : 0xF0000 + n; }

// A connection lost meanwhile outranks the protocol error. An n of 0 means that the send itself
// failed, not success.
int TTopfieldReceiver::FailureCode(int n) const {
  if (!FConnected)
    return errNotConnected;
  return n ? ProtocolErrorCode(n) : kNotSent;
}

// On success Data points into FReplyBuf, so it holds only until the next read clears the buffer.
bool TTopfieldReceiver::ReadReply(std::uint32_t ReadSize, std::uint32_t &Command, int &Error,
                                  const std::uint8_t *&Data, int &DataLen) {
  std::memset(FReplyBuf.get(), 0, kReplyBufferSize);
  const int count = tfdllex::UsbRead(FReplyBuf.get(), ReadSize);
  return ParsePacket(FReplyBuf.get(), count, Command, Error, Data, DataLen);
}

// One command and its reply, under FDeviceLock so that no other exchange
// comes between them.
bool TTopfieldReceiver::Exchange(std::uint32_t Command, const void *Data, std::uint32_t Length,
                                 std::uint32_t Expected, std::uint32_t ReadSize, int &Code,
                                 const std::uint8_t **ReplyData) {
  // Set first, so that the early return already carries its reason.
  Code = errNotConnected;
  if (!FConnected)
    return false;
  std::lock_guard<std::recursive_mutex> lock(FDeviceLock);
  if (!tfdllex::UsbCommandSend(Command, Data, Length)) {
    Code = FailureCode(0);
    return false;
  }
  std::uint32_t reply = 0;
  int error = 0;
  const std::uint8_t *data = nullptr;
  int dataLen = 0;
  const bool sound = ReadReply(ReadSize, reply, error, data, dataLen);
  if (!sound || reply != Expected) {
    // A damaged or empty reply keeps ParsePacket's number, so a wrong CRC gives 0xF0001; a sound
    // reply with another command than Expected gives 0xF0003.
    Code = FailureCode(sound ? 3 : error);
    return false;
  }
  Code = 0;
  if (ReplyData)
    *ReplyData = data;
  return true;
}

bool TTopfieldReceiver::SendMakeDir(const QString &Path, int &Code) {
  // The length word holds the path's length + 1: a longer path cannot be
  // told to the receiver.
  const std::optional<QByteArray> path = ReceiverBytes(Path);
  if (Path.size() >= 0xFFFF || !path) {
    Code = errBadPathName;
    return false;
  }
  // Two bytes of length, the path, and a NUL left by the fill. The three characters "\AB" make 6
  // bytes with a length word of 4, as the NUL is counted.
  QByteArray data(path->size() + 3, '\0');
  tfdllex::Put16bit(data.data(), static_cast<std::uint16_t>(path->size() + 1));
  std::memcpy(data.data() + 2, path->constData(), static_cast<std::size_t>(path->size()));
  return Exchange(cmdMakeDir, data.constData(), static_cast<std::uint32_t>(data.size()), rspSuccess,
                  kShortReply, Code);
}

// Unlike SendMakeDir, this sends the bare path with no length word before it.
bool TTopfieldReceiver::SendDelete(const QString &Path, int &Code) {
  const std::optional<QByteArray> path = ReceiverBytes(Path);
  if (!path) {
    Code = errBadPathName;
    return false;
  }
  // With its terminating NUL.
  return Exchange(cmdDelete, path->constData(), static_cast<std::uint32_t>(path->size() + 1), rspSuccess,
                  kShortReply, Code);
}

// Sends directly, since Exchange would wait for a reply and count its absence as a failure.
void TTopfieldReceiver::ResetReceiver() {
  if (!FConnected)
    return;
  std::lock_guard<std::recursive_mutex> lock(FDeviceLock);
  const std::uint8_t zeros[4] = {0, 0, 0, 0};
  tfdllex::UsbCommandSend(cmdReset, zeros, sizeof zeros);  // the receiver restarts: no reply
}

// Without a connection the wish is only remembered. With one, FTurboMode changes only after the
// receiver has confirmed, so a failed exchange leaves the old value.
void TTopfieldReceiver::SetTurboMode(bool Value) {
  const std::uint8_t data[4] = {0, 0, 0, static_cast<std::uint8_t>(Value ? 1 : 0)};
  if (!FConnected) {
    FTurboMode = Value;
    return;
  }
  int code = 0;
  if (Exchange(cmdTurbo, data, sizeof data, rspSuccess, kShortReply, code))
    FTurboMode = Value;
}

// Both sizes are 0 after a failure, and Code tells why.
bool TTopfieldReceiver::QueryDiskSize(std::uint32_t &Total, std::uint32_t &Free, int &Code) {
  Total = Free = 0;
  const std::uint8_t *data = nullptr;
  if (!Exchange(cmdDiskSize, nullptr, 0, rspDiskSize, kLargeReply, Code, &data))
    return false;
  // Missing bytes read as 0 from the cleared buffer.
  Total = tfdllex::Get32bit(data);
  Free = tfdllex::Get32bit(data + 4);
  return true;
}

bool TTopfieldReceiver::GetDiskSpace(std::uint32_t &Total, std::uint32_t &Free) {
  int code = 0;
  return QueryDiskSize(Total, Free, code);
}
