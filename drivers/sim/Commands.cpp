// Command packets of the simulated receiver: each command sent gets at most
// one framed reply, which the next UsbRead delivers; faults from the state
// file spoil or withhold it.
#include "Bytes.h"
#include "Driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pvrsim {

namespace {

// The packet's length field has 16 bits and includes the 8 header bytes, which caps the whole
// entries one block can hold.
constexpr std::size_t kMaxBlockEntries = (0xFFFF - 8) / kEntrySize;

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", v);
  return text;
}

// Stops at the first NUL or at len, so the packet's text need not be terminated.
std::string Text(const std::uint8_t *data, std::uint32_t len) {
  if (!data)
    return {};
  const char *p = reinterpret_cast<const char *>(data);
  return std::string(p, strnlen(p, len));
}

// Sizes too large for the 32-bit field are reported as 0xFFFFFFFF, and a size still unknown (-1)
// as 0.
std::uint32_t Clamp32(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFF));
}

// Total and free fall back to the file system independently, so a test can fix one and leave the
// other real. The factors are widened first so that the product is formed in 64 bits.
std::vector<std::uint8_t> DiskSize(const State &s) {
  std::int64_t total = s.DiskTotal, free = s.DiskFree;
  struct statvfs fs{};
  if ((total < 0 || free < 0) && ::statvfs(s.Disk.c_str(), &fs) == 0) {
    if (total < 0)
      total = static_cast<std::int64_t>(fs.f_blocks) * static_cast<std::int64_t>(fs.f_frsize);
    if (free < 0)
      free = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
  }
  std::vector<std::uint8_t> data(8);
  Put32(data.data(), Clamp32(total));
  Put32(data.data() + 4, Clamp32(free));
  return data;
}

// lstat does not follow a symbolic link, so the link itself is removed and not its target. A
// folder goes only when it is empty.
bool Delete(const State &s, const std::string &path) {
  std::optional<std::string> local = DiskPath(s, path);
  struct stat st{};
  if (!local || ::lstat(local->c_str(), &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) ? ::rmdir(local->c_str()) == 0 : ::unlink(local->c_str()) == 0;
}

bool MakeDir(const State &s, const std::string &path) {
  std::optional<std::string> local = DiskPath(s, path);
  return local && ::mkdir(local->c_str(), 0755) == 0;
}

// The argument a command carries, for the call log.
std::string Argument(std::uint32_t cmd, const std::uint8_t *data, std::uint32_t len) {
  // The name starts after two leading bytes, the same offset Handle uses when it makes the folder.
  if (cmd == kCmdMakeDir)
    return len > 2 ? Text(data + 2, len - 2) : std::string();
  if (cmd == kCmdListDir || cmd == kCmdDelete)
    return Text(data, len);
  if (cmd == kCmdTurbo || cmd == kCmdReset)
    return len >= 4 && data ? std::to_string(Get32(data)) : std::string();
  return {};
}

} // namespace

// Logs before anything can fail, so the log also shows commands that were not accepted. A reply
// nobody read is dropped. False means the command was not sent; a reply withheld by "noreply"
// still answers true.
bool Exchange::Send(std::uint32_t cmd, const std::uint8_t *data, std::uint32_t len) {
  Log("UsbCommandSend " + Hex(cmd) + " " + Argument(cmd, data, len));
  const State s = CurrentState();
  Pending.clear();
  if (ServedDevices(s).empty() || Injected(s, "send", cmd))
    return false;
  Handle(s, cmd, data, len);
  return true;
}

void Exchange::Handle(const State &s, std::uint32_t cmd, const std::uint8_t *data, std::uint32_t len) {
  // During a listing the host sends kRspSuccess to ask for the next block, so that code alone must
  // leave the listing open.
  if (cmd != kRspSuccess)
    InListing = false;  // any other command ends a listing under way
  switch (cmd) {
  case kCmdReset:
    return;  // the receiver restarts and answers nothing
  case kCmdTurbo:
    Succeed(s, cmd, len >= 4);
    return;
  case kCmdDiskSize:
    Answer(s, cmd, kRspDiskSize, DiskSize(s));
    return;
  case kCmdListDir: {
    std::optional<std::vector<std::uint8_t>> entries = ListFolder(s, Text(data, len));
    if (!entries) {
      Succeed(s, cmd, false);
      return;
    }
    // The entries, block size and pad byte are fixed here for the whole listing, so later changes
    // to the disk or the control file do not shift its blocks.
    Listing = std::move(*entries);
    ListingPos = 0;
    InListing = true;
    // At least one entry per block, or NextBlock would send empty blocks without ever reaching the
    // end.
    BlockEntries = static_cast<int>(std::clamp<std::size_t>(s.BlockEntries, 1, kMaxBlockEntries));
    PadByte = s.PadByte;
    NextBlock(s, cmd);
    return;
  }
  // Without a listing under way an acknowledgement gets no reply.
  case kRspSuccess:
    if (InListing)
      NextBlock(s, cmd);
    return;
  case kCmdDelete:
    Succeed(s, cmd, Delete(s, Text(data, len)));
    return;
  case kCmdMakeDir:
    Succeed(s, cmd, len > 2 && MakeDir(s, Text(data + 2, len - 2)));
    return;
  default:
    Succeed(s, cmd, false);
  }
}

// The end is a reply of its own: 130 entries at 64 per block go out as 64, 64 and 2, then
// kRspDirEnd after one more acknowledgement. An empty listing answers kRspDirEnd at once. Faults
// see the first block as an answer to kCmdListDir and later ones as answers to kRspSuccess.
void Exchange::NextBlock(const State &s, std::uint32_t answered) {
  if (ListingPos >= Listing.size()) {
    InListing = false;
    Listing.clear();
    Answer(s, answered, kRspDirEnd, {});
    return;
  }
  const std::size_t n = std::min(Listing.size() - ListingPos, BlockEntries * kEntrySize);
  std::vector<std::uint8_t> block(Listing.begin() + static_cast<std::ptrdiff_t>(ListingPos),
                                  Listing.begin() + static_cast<std::ptrdiff_t>(ListingPos + n));
  // The extra byte is not counted in ListingPos, so the following blocks still start on an entry
  // boundary.
  if (ListingPos == 0 && PadByte >= 0)
    block.push_back(static_cast<std::uint8_t>(PadByte));
  ListingPos += n;
  Answer(s, answered, kRspDirData, std::move(block));
}

void Exchange::Succeed(const State &s, std::uint32_t answered, bool ok) {
  if (ok) {
    Answer(s, answered, kRspSuccess, {});
    return;
  }
  std::vector<std::uint8_t> error(4);
  Put32(error.data(), 1);
  Answer(s, answered, kRspFail, error);
}

// Builds the packet in Pending: length at 0, CRC at 2, code at 4, data from 8. The "refuse" and
// "code" faults act before the CRC is computed, so their packets still carry a matching checksum.
void Exchange::Answer(const State &s, std::uint32_t answered, std::uint32_t code,
                      std::vector<std::uint8_t> data) {
  if (Injected(s, "noreply", answered))
    return;
  if (Injected(s, "refuse", answered)) {
    code = kRspFail;
    data.assign(4, 0);
  }
  if (Injected(s, "code", answered))
    code = kRspUnknown;
  // The length counts the header too, so a reply without data has length 8. The CRC starts at the
  // code and covers neither itself nor the length.
  const std::size_t length = 8 + data.size();
  Pending.assign(length, 0);
  Put32(Pending.data() + 4, code);
  std::copy(data.begin(), data.end(), Pending.begin() + 8);
  std::uint16_t crc = Crc16(Pending.data() + 4, length - 4);
  if (Injected(s, "crc", answered))
    crc = static_cast<std::uint16_t>(crc ^ 0x5A5A);
  Put16(Pending.data() + 2, crc);
  // The "length" fault alters only the field; the number of bytes delivered and the CRC stay
  // right.
  Put16(Pending.data(), static_cast<std::uint16_t>(Injected(s, "length", answered) ? length + 1 : length));
}

// A reply is delivered once: what exceeds max is lost, not kept for the next call. While no served
// device is present the answer is 0, but the reply stays pending.
int Exchange::Read(std::uint8_t *buf, std::uint32_t max) {
  if (!buf || Pending.empty() || ServedDevices(CurrentState()).empty())
    return 0;
  const std::size_t n = std::min<std::size_t>(max, Pending.size());
  std::memcpy(buf, Pending.data(), n);
  Pending.clear();
  return static_cast<int>(n);
}

void Exchange::Reset() {
  Pending.clear();
  Listing.clear();
  InListing = false;
}

} // namespace pvrsim
