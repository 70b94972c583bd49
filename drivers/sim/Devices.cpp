// Which receivers are attached for this copy of the library, the call log,
// faults, and the thread that posts device arrivals and removals.
#include "Driver.h"
#include "Host.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <dlfcn.h>

namespace pvrsim {

namespace {

// Works out which receivers this copy answers for and tells the host when that set changes. The
// library's own file name picks the kind it serves, and the control file, loaded afresh for each
// query, says what is present. ServedDevices joins the two into a set of interface names. The
// watcher thread compares that set with the previous one and posts the differences; one mutex
// guards the set and the stop flag.
constexpr std::uintptr_t kDeviceArrival = 0x8000;
constexpr std::uintptr_t kDeviceRemoveComplete = 0x8004;
constexpr auto kWatchInterval = std::chrono::milliseconds(20);

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

Identity FindSelf() {
  Dl_info info{};
  Identity id;
  // Asking dladdr about a function of this library yields the file it was loaded from, so
  // "/x/Vista.dll" gives the kind "vista".
  if (::dladdr(reinterpret_cast<void *>(&FindSelf), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    id.FileName = path.substr(path.find_last_of('/') + 1);
  }
  const std::string name = Upper(id.FileName);
  if (name == "XP.DLL")
    id.Kind = "xp";
  else if (name == "VISTA.DLL")
    id.Kind = "vista";
  else if (name == "TFWINUSB.DLL")
    id.Kind = "winusb";
  return id;
}

bool Serves(const std::string &kind) {
  const std::string &mine = Self().Kind;
  if (!mine.empty())
    return kind == mine;
  return kind == "xp" || kind == "vista" || kind == "winusb" || kind == "plain";
}

std::string InterfaceName(const std::string &kind, int ordinal) {
  return "\\\\?\\USB#VID_11DB&PID_1000#" + Upper(kind) + std::to_string(ordinal) +
         "#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
}

// The control file's name, read from the environment once, while the
// library is being loaded: its own threads never read the environment,
// which the host may change while they run.
const std::string kControlFile = StateFile();

} // namespace

const Identity &Self() {
  static const Identity id = FindSelf();
  return id;
}

State CurrentState() {
  State s;
  Load(kControlFile, s);
  return s;
}

std::set<std::string> ServedDevices(const State &s) {
  std::set<std::string> names;
  if (!DevicesPresent(s))
    return names;
  // Counts served devices only: vista, xp, xp seen by the xp copy become XP0 and XP1.
  int ordinal = 0;
  for (const Device &d : s.Devices)
    if (Serves(d.Kind))
      names.insert(InterfaceName(d.Kind, ordinal++));
  return names;
}

void Log(const std::string &line) { AppendLog(kControlFile, Self().FileName + " " + line); }

bool Injected(const State &s, const std::string &what, std::uint32_t command) {
  const bool listed = std::any_of(s.Faults.begin(), s.Faults.end(), [&](const struct Fault &f) {
    return f.What == what && (f.Command == 0 || f.Command == command);
  });
  // The loaded state is only a snapshot, so TakeFault has the last word; unlisted faults never get
  // that far.
  return listed && TakeFault(kControlFile, what, command);
}

Watcher::~Watcher() { Stop(); }

void Watcher::Start(std::uint32_t hwnd) {
  std::lock_guard<std::mutex> lock(Mutex);
  Window = hwnd;
  Known = ServedDevices(CurrentState());  // what the caller takes as present now
  if (Thread.joinable())
    return;
  Stopping = false;
  Thread = std::thread(&Watcher::Run, this);
}

void Watcher::Stop() {
  {
    // The lock has to be released before the join, because Run needs the mutex to wake up and see
    // the flag.
    std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
  }
  Wake.notify_all();
  if (Thread.joinable())
    Thread.join();
  Thread = std::thread();
}

void Watcher::Run() {
  std::unique_lock<std::mutex> lock(Mutex);
  // A timeout yields false and runs one comparison; Stopping yields true and ends the thread. If
  // XP0 gives way to VISTA0, the removal is posted before the arrival.
  while (!Wake.wait_for(lock, kWatchInterval, [this] { return Stopping; })) {
    const std::set<std::string> now = ServedDevices(CurrentState());
    for (const std::string &name : Known)
      if (!now.count(name))
        PostDeviceChange(Window, kDeviceRemoveComplete, name);
    for (const std::string &name : now)
      if (!Known.count(name))
        PostDeviceChange(Window, kDeviceArrival, name);
    Known = now;
  }
}

Driver &TheDriver() {
  static Driver driver;
  return driver;
}

} // namespace pvrsim
