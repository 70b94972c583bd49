// The receiver's disk: a local folder. Receiver paths map onto it, and
// folders list as the receiver's 114-byte directory entries.
#include "Bytes.h"
#include "Driver.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <sys/stat.h>

namespace pvrsim {

namespace {

// Turns receiver paths into local ones and packs a folder's contents into fixed-size records.
// ListFolder gets its local folder from DiskPath, which refuses a path before anything on disk is
// touched, then has PutEntry write one record per item into a buffer sized beforehand. The State
// passed in supplies the disk folder, attribute overrides and simulated oddities, and nothing is
// kept between calls.
constexpr std::size_t kNameBytes = 94;
constexpr std::uint8_t kTypeFolder = 1;
constexpr std::uint8_t kTypeFile = 2;
constexpr int kReadOnly = 0x01;

// The parts of a canonical receiver path; false for one the receiver never
// sends (no leading "\", "." or ".." parts, "/" or an empty part inside).
bool SplitReceiverPath(const std::string &path, std::vector<std::string> &parts) {
  // A lone "\" passes with no parts and means the root; "\a\" gives just "a", while "\a\\b" fails
  // on its empty part.
  if (path.empty() || path[0] != '\\')
    return false;
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos)
      return false;
    parts.push_back(part);
    start = end + 1;
  }
  return true;
}

void PutEntry(std::uint8_t *e, const std::string &name, const struct stat &st, int attr,
              bool badTime) {
  // Clearing first pads short names with zeros and keeps bytes 108 and 109 zero, so even a name of
  // the full 94 bytes is followed by a zero.
  std::memset(e, 0, kEntrySize);
  struct tm local{};
  time_t mtime = st.st_mtime;
  localtime_r(&mtime, &local);
  Put16(e, static_cast<std::uint16_t>(ToMjd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)));
  // Hour 24 lies outside 0 to 23, which makes the time invalid on purpose.
  e[2] = static_cast<std::uint8_t>(badTime ? 24 : local.tm_hour);
  e[3] = static_cast<std::uint8_t>(local.tm_min);
  // tm_sec can be 60 in a leap second.
  e[4] = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));
  const bool folder = S_ISDIR(st.st_mode);
  e[5] = folder ? kTypeFolder : kTypeFile;
  const std::uint64_t size = folder ? 0 : static_cast<std::uint64_t>(st.st_size);
  // The size is split into two 32-bit halves: 5 GiB is stored as 1 and 0x40000000.
  Put32(e + 6, static_cast<std::uint32_t>(size >> 32));
  Put32(e + 10, static_cast<std::uint32_t>(size));
  std::memcpy(e + 14, name.data(), std::min(name.size(), kNameBytes));
  Put32(e + 110, static_cast<std::uint32_t>(attr) << 24);
}

int AttributesOf(const State &s, const std::string &receiverPath, const struct stat &st) {
  auto it = s.Attributes.find(receiverPath);
  // A listed attribute wins even when it is 0; the local write permission counts only without one.
  if (it != s.Attributes.end())
    return it->second;
  return (!S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) ? kReadOnly : 0;
}

std::vector<std::string> SortedNames(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir)
    return names;
  while (const dirent *d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order, so sorting keeps listings repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

std::optional<std::string> DiskPath(const State &s, const std::string &receiverPath) {
  std::vector<std::string> parts;
  if (s.Disk.empty() || !SplitReceiverPath(receiverPath, parts))
    return std::nullopt;
  std::string local = s.Disk;
  for (const std::string &part : parts)
    local += "/" + part;
  return local;
}

std::optional<std::vector<std::uint8_t>> ListFolder(const State &s, const std::string &receiverDir) {
  std::optional<std::string> folder = DiskPath(s, receiverDir);
  struct stat st{};
  if (!folder || ::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  const std::vector<std::string> names = SortedNames(*folder);
  std::string prefix = receiverDir;
  // back() needs a non-empty path, which DiskPath has ensured. The closing "\" makes prefix + name
  // the key looked up in Attributes and BadTimes.
  if (prefix.back() != '\\')
    prefix += '\\';
  const bool root = prefix == "\\";
  // Leaves room for ".." and the odd name below the root. Three names reserve 5 entries, 570
  // bytes; without an odd name the final resize cuts that to 456.
  std::vector<std::uint8_t> entries((names.size() + (root ? 0 : 2)) * kEntrySize);
  std::uint8_t *e = entries.data();
  if (!root) {
    PutEntry(e, "..", st, AttributesOf(s, prefix + "..", st), false);
    e += kEntrySize;
  }
  if (!root && !s.OddName.empty()) {
    // A name no disk holds, as an empty file dated as its folder.
    struct stat odd = st;
    odd.st_mode = S_IFREG | S_IRUSR | S_IWUSR;
    odd.st_size = 0;
    PutEntry(e, s.OddName, odd, 0, false);
    e += kEntrySize;
  }
  for (const std::string &name : names) {
    struct stat item{};
    // An item that is gone by now, or a link leading nowhere, is skipped without leaving a gap,
    // since e has not moved.
    if (::stat((*folder + "/" + name).c_str(), &item) != 0)
      continue;
    const std::string path = prefix + name;
    const bool badTime = std::find(s.BadTimes.begin(), s.BadTimes.end(), path) != s.BadTimes.end();
    PutEntry(e, name, item, AttributesOf(s, path, item), badTime);
    e += kEntrySize;
  }
  entries.resize(static_cast<std::size_t>(e - entries.data()));
  return entries;
}

} // namespace pvrsim
