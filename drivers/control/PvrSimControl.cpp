// Reading and writing the simulated receiver's control file and its call log.
#include "PvrSimControl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pvrsim {

namespace {

// Holds the exclusive lock of "<file>.lock" while it lives. The control
// file itself is replaced by rename, so it cannot carry the lock.
class FileLock {
public:
  // flock belongs to the open descriptor, so two FileLocks in one process exclude each other too.
  // Code that already holds one for a file must not create a second for it: the inner flock would
  // wait for the outer forever.
  explicit FileLock(const std::string &file)
      : Fd(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (Fd >= 0)
      ::flock(Fd, LOCK_EX);
  }
  ~FileLock() {
    if (Fd >= 0)
      ::close(Fd);  // closing releases the lock
  }
  // A copy would close the same descriptor a second time and drop the lock while the other object
  // still counts on it.
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

private:
  int Fd;
};

// Base 0 takes "256" and "0x100" alike, and reads a leading zero as octal, so "010" is 8. The
// fallback serves only text that starts with no number; trailing text is ignored, so "12abc" gives
// 12.
std::int64_t ToInt(const std::string &s, std::int64_t fallback) {
  char *end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 0);
  return (end && end != s.c_str()) ? v : fallback;
}

// "what[@command][*count]", command in hexadecimal.
Fault ParseFault(const std::string &text) {
  // The count is cut off first because it stands last. "crc@1000*2" loses "*2" (Remaining 2), then
  // "@1000" (Command 0x1000), which leaves What "crc". Parts left out keep the defaults: every
  // command, no limit.
  Fault f;
  std::string rest = text;
  std::size_t star = rest.find('*');
  if (star != std::string::npos) {
    f.Remaining = static_cast<int>(ToInt(rest.substr(star + 1), -1));
    rest.resize(star);
  }
  std::size_t at = rest.find('@');
  if (at != std::string::npos) {
    f.Command = static_cast<std::uint32_t>(std::strtoul(rest.c_str() + at + 1, nullptr, 16));
    rest.resize(at);
  }
  f.What = rest;
  return f;
}

// The inverse of ParseFault: a part is left out where its default would be read back. Remaining 0
// is still written, as "*0", because leaving it out would turn a used-up fault into an endless
// one.
std::string FormatFault(const Fault &f) {
  std::ostringstream out;
  out << f.What;
  // std::hex stays in force on the stream, so std::dec has to follow: a count of 16 would
  // otherwise be written as "10" and read back as ten.
  if (f.Command != 0)
    out << '@' << std::hex << f.Command << std::dec;
  if (f.Remaining >= 0)
    out << '*' << f.Remaining;
  return out.str();
}

// For a single-valued key the last line wins, while device, bad_time and fault lines add up in
// file order. Unknown keys are skipped. The fallback numbers repeat the defaults of State, so an
// unreadable value acts like a missing line.
void ApplyLine(State &s, const std::string &key, const std::string &value) {
  if (key == "disk") {
    s.Disk = value;
  } else if (key == "device") {
    // Only the first colon separates, so a description may itself contain colons. With no colon it
    // stays empty and DescriptionOf supplies the text.
    std::size_t colon = value.find(':');
    if (colon == std::string::npos)
      s.Devices.push_back({value, {}});
    else
      s.Devices.push_back({value.substr(0, colon), value.substr(colon + 1)});
  } else if (key == "arrive_at") {
    s.ArriveAtMs = ToInt(value, 0);
  } else if (key == "notify") {
    s.Notify = ToInt(value, 1) != 0;
  } else if (key == "rate") {
    s.Rate = static_cast<std::uint64_t>(ToInt(value, 0));
  } else if (key == "version") {
    s.Version = static_cast<std::uint16_t>(ToInt(value, 0x0100));
  } else if (key == "block_entries") {
    s.BlockEntries = static_cast<int>(ToInt(value, 64));
  } else if (key == "disk_total") {
    s.DiskTotal = ToInt(value, -1);
  } else if (key == "disk_free") {
    s.DiskFree = ToInt(value, -1);
  } else if (key == "class_set") {
    s.ClassSet = ToInt(value, 1) != 0;
  } else if (key == "desc_fail_at") {
    s.DescFailAt = static_cast<int>(ToInt(value, -1));
  } else if (key == "attr") {
    // The last '=' separates, because a path may contain one: "\a=b.tap=2" sets the bits of
    // "\a=b.tap" to 2.
    std::size_t eq = value.rfind('=');
    if (eq != std::string::npos)
      s.Attributes[value.substr(0, eq)] = static_cast<int>(ToInt(value.substr(eq + 1), 0));
  } else if (key == "bad_time") {
    s.BadTimes.push_back(value);
  } else if (key == "pad_byte") {
    s.PadByte = static_cast<int>(ToInt(value, -1));
  } else if (key == "odd_name") {
    s.OddName = value;
  } else if (key == "fault") {
    s.Faults.push_back(ParseFault(value));
  }
}

// Must write every key that ApplyLine reads. TakeFault loads and rewrites the whole file, so a
// field missing here would fall back to its default after the first counted fault. Comment lines
// in a handwritten file do not survive such a rewrite.
std::string Format(const State &s) {
  std::ostringstream out;
  out << "disk=" << s.Disk << '\n';
  for (const Device &d : s.Devices)
    out << "device=" << d.Kind << (d.Description.empty() ? "" : ":") << d.Description << '\n';
  out << "arrive_at=" << s.ArriveAtMs << '\n'
      << "notify=" << (s.Notify ? 1 : 0) << '\n'
      << "rate=" << s.Rate << '\n'
      << "version=" << s.Version << '\n'
      << "block_entries=" << s.BlockEntries << '\n'
      << "disk_total=" << s.DiskTotal << '\n'
      << "disk_free=" << s.DiskFree << '\n'
      << "class_set=" << (s.ClassSet ? 1 : 0) << '\n'
      << "desc_fail_at=" << s.DescFailAt << '\n'
      << "pad_byte=" << s.PadByte << '\n';
  if (!s.OddName.empty())
    out << "odd_name=" << s.OddName << '\n';
  for (const auto &[path, bits] : s.Attributes)
    out << "attr=" << path << '=' << bits << '\n';
  for (const std::string &path : s.BadTimes)
    out << "bad_time=" << path << '\n';
  for (const Fault &f : s.Faults)
    out << "fault=" << FormatFault(f) << '\n';
  return out.str();
}

// The caller holds the FileLock, since all writers share the one ".new" name. The inner block
// closes the stream before the rename.
bool SaveUnlocked(const std::string &file, const State &state) {
  std::string temp = file + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out)
      return false;
    out << Format(state);
    // Flushing here brings a write error, such as a full disk, to light before the rename, so the
    // previous control file stays in place.
    if (!out.flush())
      return false;
  }
  return std::rename(temp.c_str(), file.c_str()) == 0;
}

} // namespace

const std::vector<std::string> &TopFolders() {
  static const std::vector<std::string> folders = {"ProgramFiles", "DataFiles", "firmware"};
  return folders;
}

bool MakeNewDisk(const std::string &disk) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (disk.empty())
    return false;
  if (fs::exists(disk, error))
    return fs::is_directory(disk, error);
  for (const std::string &folder : TopFolders())
    fs::create_directories(fs::path(disk) / folder, error);
  return fs::is_directory(disk, error);
}

std::string StateFile() {
  const char *v = std::getenv(kStateFileVariable);
  return v ? std::string(v) : std::string();
}

// Takes no lock: the rename in SaveUnlocked leaves either the old or the new file to open, and
// TakeFault calls this with the lock already held. The reset comes first so that lists in a reused
// State do not grow with each load.
bool Load(const std::string &file, State &state) {
  state = State();
  std::ifstream in(file);
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    // The first '=' ends the key, so the value keeps any later ones, as attr lines need. Spaces
    // are not trimmed.
    std::size_t eq = line.find('=');
    if (eq != std::string::npos)
      ApplyLine(state, line.substr(0, eq), line.substr(eq + 1));
  }
  return true;
}

bool Save(const std::string &file, const State &state) {
  FileLock lock(file);
  return SaveUnlocked(file, state);
}

std::string DescriptionOf(const Device &device) {
  if (!device.Description.empty())
    return device.Description;
  if (device.Kind == "xp")
    return "Topfield TF5000 PVR (TfBulk driver)";
  if (device.Kind == "vista")
    return "Topfield TF5000 PVR (LibUsb Win32 driver)";
  if (device.Kind == "winusb")
    return "Topfield TF5000 PVR (winusb)";
  if (device.Kind == "plain")
    return "Topfield USB PVR";
  return "USB Mass Storage Device";
}

// The wall clock, not a steady one, because ArriveAtMs is written by one process and compared in
// another.
std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool DevicesPresent(const State &state) { return NowMs() >= state.ArriveAtMs; }

// The lock spans reading, counting down and writing back, so two processes cannot both use the
// last count of a fault. The first matching entry in file order is the one used.
bool TakeFault(const std::string &file, const std::string &what, std::uint32_t command) {
  if (file.empty())
    return false;
  FileLock lock(file);
  State s;
  if (!Load(file, s))
    return false;
  for (std::size_t i = 0; i < s.Faults.size(); ++i) {
    Fault &f = s.Faults[i];
    if (f.What != what || (f.Command != 0 && f.Command != command) || f.Remaining == 0)
      continue;
    // An endless fault needs no countdown, so the file is left untouched.
    if (f.Remaining < 0)
      return true;
    // With "crc*2" the first call saves "crc*1" and the second removes the entry. The erase
    // invalidates f and i, which is harmless only because the function returns without using them
    // again.
    if (--f.Remaining == 0)
      s.Faults.erase(s.Faults.begin() + static_cast<std::ptrdiff_t>(i));
    // Save would wait here for the lock this function holds.
    SaveUnlocked(file, s);
    return true;
  }
  return false;
}

void AppendLog(const std::string &file, const std::string &line) {
  if (file.empty())
    return;
  int fd = ::open((file + ".log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  // Line and newline go out in one write on an O_APPEND descriptor, so lines from several
  // processes do not interleave.
  std::string text = line + '\n';
  ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;  // a lost log line only weakens a test's view, never the receiver
  ::close(fd);
}

// A log that does not exist yet reads as no lines.
std::vector<std::string> ReadLog(const std::string &file) {
  std::vector<std::string> lines;
  std::ifstream in(file + ".log");
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

void ClearLog(const std::string &file) { std::remove((file + ".log").c_str()); }

} // namespace pvrsim
