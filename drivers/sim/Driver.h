// The simulated receiver as one copy of the driver library sees it: the
// internals that the library's source files share.
#pragma once

#include "PvrSimControl.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pvrsim {

// Command and reply codes of the receiver's protocol.
constexpr std::uint32_t kRspFail = 0x0001;
constexpr std::uint32_t kRspSuccess = 0x0002;
constexpr std::uint32_t kRspUnknown = 0x0003;  // what the "code" fault answers
constexpr std::uint32_t kCmdReset = 0x0101;
constexpr std::uint32_t kCmdTurbo = 0x0102;
constexpr std::uint32_t kCmdDiskSize = 0x1000;
constexpr std::uint32_t kRspDiskSize = 0x1001;
constexpr std::uint32_t kCmdListDir = 0x1002;
constexpr std::uint32_t kRspDirData = 0x1003;
constexpr std::uint32_t kRspDirEnd = 0x1004;
constexpr std::uint32_t kCmdDelete = 0x1005;
constexpr std::uint32_t kCmdMakeDir = 0x1007;

constexpr std::size_t kEntrySize = 114;
constexpr std::uint32_t kVendorId = 0x11DB;
constexpr std::uint32_t kProductId = 0x1000;

// This copy's file name and the device kinds it serves.
struct Identity {
  std::string FileName;  // "XP.DLL", ...
  std::string Kind;      // "xp", "vista", "winusb"; empty: every receiver
};
const Identity &Self();

// The state file's content now (a default State when there is none).
State CurrentState();
// Interface names of the present receivers that this copy serves.
std::set<std::string> ServedDevices(const State &s);
// Logs one call, prefixed with this copy's file name.
void Log(const std::string &line);
// A fault of `s` that matches, used up in the state file. Cheap when `s`
// holds no faults.
bool Injected(const State &s, const std::string &what, std::uint32_t command = 0);

// Receiver path ("\a\b.tap") -> local path on the disk; nullopt for a path
// that is not canonical or would leave the disk.
std::optional<std::string> DiskPath(const State &s, const std::string &receiverPath);

// The listing of a folder as 114-byte entries; nullopt when it is no folder.
std::optional<std::vector<std::uint8_t>> ListFolder(const State &s, const std::string &receiverDir);

// Command exchange: a command in, at most one reply packet waiting.
class Exchange {
public:
  bool Send(std::uint32_t cmd, const std::uint8_t *data, std::uint32_t len);
  int Read(std::uint8_t *buf, std::uint32_t max);
  void Reset();

private:
  void Handle(const State &s, std::uint32_t cmd, const std::uint8_t *data, std::uint32_t len);
  void Answer(const State &s, std::uint32_t answered, std::uint32_t code,
              std::vector<std::uint8_t> data);
  void Succeed(const State &s, std::uint32_t answered, bool ok);
  void NextBlock(const State &s, std::uint32_t answered);
  std::vector<std::uint8_t> Pending;   // the framed reply UsbRead delivers next
  std::vector<std::uint8_t> Listing;   // entries of the listing under way
  std::size_t ListingPos = 0;
  bool InListing = false;
  int BlockEntries = 64;
  int PadByte = -1;
};

// Device notifications: a thread that watches the state file and posts
// arrivals and removals to the window that StartPnpNotice named.
class Watcher {
public:
  ~Watcher();
  void Start(std::uint32_t hwnd);
  void Stop();

private:
  void Run();
  std::atomic<std::uint32_t> Window{0};
  std::thread Thread;
  std::mutex Mutex;
  std::condition_variable Wake;
  bool Stopping = false;
  std::set<std::string> Known;
};

// One transfer task at a time on a worker thread.
class Transfer {
public:
  ~Transfer();
  // Starts copying `from` to `to` (local paths); false when a task runs.
  bool Start(const std::string &from, const std::string &to, std::uint32_t hwnd, std::uint32_t id);
  int Percent() const { return PercentDone.load(); }
  void Cancel();

private:
  void Run(std::string from, std::string to, std::uint32_t hwnd, std::uint32_t id);
  bool Copy(const std::string &from, const std::string &to, bool fail, bool stall);
  bool Pace(std::uint64_t done, std::uint64_t total, std::int64_t startMs, bool stall);
  void Join();
  std::thread Worker;
  std::atomic<bool> Running{false};
  std::atomic<bool> Abort{false};
  std::atomic<bool> Cancelled{false};
  std::atomic<bool> Unplugged{false};  // the task ended because its receiver went
  std::atomic<int> PercentDone{0};
};

// Everything one copy of the library holds; destroyed when it is unloaded,
// which stops and joins its threads first.
struct Driver {
  Exchange Commands;
  Watcher Notices;
  Transfer Task;
};
Driver &TheDriver();

} // namespace pvrsim
