// The stand-in for the receiver maker's firmware tool "TFDN_USB.exe": it
// takes the firmware file as its one argument, hands it to the simulated
// receiver (a copy in the "firmware" folder of its disk; names are looked
// up as the installer looks them up, see Locate) and records what
// it got in the control file's call log:
//   TFDN_USB.exe <firmware file as given> <bytes>
// or, when it cannot, the reason instead of the size. Exit code 0 when the
// firmware reached the receiver.
#include "PvrSimControl.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char *kTool = "TFDN_USB.exe";

// The installer passes Windows-form paths: "Z:" is the root, "C:" the home
// folder, "\" separates; a relative path is taken from the working folder.
std::string ToPosix(std::string path) {
  for (char &c : path)
    if (c == '\\')
      c = '/';
  if (path.size() >= 2 && path[1] == ':') {
    const char drive = static_cast<char>(path[0] & ~0x20);
    const char *home = std::getenv("HOME");
    if (drive == 'Z')
      path = path.substr(2);
    else if (drive == 'C' && home)
      path = home + path.substr(2);
  }
  return path;
}

// As the installer compares names: both read as the file system's names
// are, then compared by Unicode's case folding with the same Qt call, so a
// letter beyond ASCII matches its other case too.
bool SameIgnoringCase(const std::string &a, const std::string &b) {
  return QFile::decodeName(QByteArray::fromStdString(a))
             .compare(QFile::decodeName(QByteArray::fromStdString(b)), Qt::CaseInsensitive) == 0;
}

// The entry of `folder` named `name`: exactly, else without regard to
// case, as the installer looks names up; `name` itself when there is none.
std::string MatchEntry(const fs::path &folder, const std::string &name) {
  std::error_code error;
  if (fs::exists(folder / name, error))
    return name;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, name))
      return entry;
  }
  return name;
}

// The file a POSIX path names, each part matched as the installer does,
// with "." and ".." taken away as written.
fs::path Locate(const std::string &path) {
  std::vector<std::string> parts;
  std::istringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::error_code error;
  fs::path found = !path.empty() && path[0] == '/' ? fs::path("/") : fs::current_path(error);
  for (const std::string &part : parts)
    found /= MatchEntry(found, part);
  return found;
}

int Record(const std::string &control, const std::string &given, const std::string &outcome, int code) {
  pvrsim::AppendLog(control, std::string(kTool) + " " + given + " " + outcome);
  return code;
}

} // namespace

int main(int argc, char **argv) {
  const std::string control = pvrsim::StateFile();
  if (argc != 2)
    return Record(control, "", "needs the firmware file as its one argument", 2);
  const std::string given = argv[1];
  pvrsim::State state;
  if (control.empty() || !pvrsim::Load(control, state) || state.Disk.empty())
    return Record(control, given, "finds no receiver", 3);
  if (state.Devices.empty() || !pvrsim::DevicesPresent(state))
    return Record(control, given, "finds no receiver attached", 3);
  const fs::path firmware = Locate(ToPosix(given));
  std::error_code error;
  const std::uintmax_t size = fs::file_size(firmware, error);
  if (error)
    return Record(control, given, "cannot read the file", 4);
  const fs::path folder = fs::path(state.Disk) / "firmware";
  fs::create_directories(folder, error);
  fs::copy_file(firmware, folder / firmware.filename(), fs::copy_options::overwrite_existing, error);
  if (error)
    return Record(control, given, "cannot hand it over", 5);
  return Record(control, given, std::to_string(size), 0);
}
