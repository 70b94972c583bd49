// Transfer tasks of the simulated receiver: one file copied on a worker
// thread at the state file's rate, its percentage readable at any time, its
// end posted to the host's window as WM_COMMAND. The target is written
// under a temporary name and renamed at the end, so a failed transfer never
// damages a file that was already there.
#include "Driver.h"
#include "Host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include <unistd.h>

namespace pvrsim {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr auto kIdle = std::chrono::milliseconds(5);
// A task that loses its receiver posts its end only after the removal has
// been announced (the watcher looks every 20 ms), as the receiver's driver
// does: the host hears of the removal first.
constexpr auto kAfterRemovalNotice = std::chrono::milliseconds(100);

std::string TempName(const std::string &target) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + ".qvpart";
}

} // namespace

Transfer::~Transfer() {
  Abort = true;
  Join();
}

void Transfer::Join() {
  if (Worker.joinable())
    Worker.join();
}

bool Transfer::Start(const std::string &from, const std::string &to, std::uint32_t hwnd,
                     std::uint32_t id) {
  if (Running)
    return false;
  Join();  // the previous task has ended; collect its thread
  Running = true;
  Abort = false;
  Cancelled = false;
  Unplugged = false;
  PercentDone = 0;
  Worker = std::thread(&Transfer::Run, this, from, to, hwnd, id);
  return true;
}

void Transfer::Cancel() { Cancelled = true; }

void Transfer::Run(std::string from, std::string to, std::uint32_t hwnd, std::uint32_t id) {
  const State s = CurrentState();
  const bool fail = Injected(s, "transfer");
  const bool stall = Injected(s, "stall");
  const bool ok = Copy(from, to, fail, stall);
  for (auto waited = std::chrono::milliseconds(0); Unplugged && !Abort && waited < kAfterRemovalNotice;
       waited += kIdle)
    std::this_thread::sleep_for(kIdle);
  Running = false;  // before the log line: a reader of the log may start the next task
  Log(std::string("transfer ") + (ok ? "done " : "failed ") + from + " -> " + to);
  if (!Abort)
    PostCommand(hwnd, id, ok ? 1 : 0);
}

bool Transfer::Copy(const std::string &from, const std::string &to, bool fail, bool stall) {
  std::ifstream in(from, std::ios::binary);
  if (!in)
    return false;
  in.seekg(0, std::ios::end);
  const std::uint64_t total = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  in.seekg(0);
  const std::string temp = TempName(to);
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out)
    return false;
  const std::int64_t startMs = NowMs();
  std::vector<char> buf(kChunk);
  // A failing or stalling task gets half way first, as a real one would.
  const std::uint64_t stop = (fail || stall) ? total / 2 : total;
  std::uint64_t done = 0;
  bool ok = true;
  while (ok && done < stop) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, stop - done));
    ok = in.read(buf.data(), static_cast<std::streamsize>(n)) &&
         out.write(buf.data(), static_cast<std::streamsize>(n));
    done += n;
    ok = ok && Pace(done, total, startMs, false);
  }
  if (ok && (fail || stall))
    ok = !fail && Pace(done, total, startMs, true);
  out.close();
  ok = ok && out.good() && std::rename(temp.c_str(), to.c_str()) == 0;
  if (!ok)
    std::remove(temp.c_str());
  if (ok)
    PercentDone = 100;
  return ok;
}

// Sets the percentage and waits until the rate allows the next chunk; a
// stalled task waits here for good. False when the task has to end early:
// the library is unloaded, the task cancelled, or the receiver removed.
bool Transfer::Pace(std::uint64_t done, std::uint64_t total, std::int64_t startMs, bool stall) {
  PercentDone = total ? static_cast<int>(done * 100 / total) : 0;
  for (;;) {
    if (Abort || Cancelled)
      return false;
    const State s = CurrentState();
    if (ServedDevices(s).empty()) {
      Unplugged = true;
      return false;
    }
    const std::int64_t due = s.Rate ? startMs + static_cast<std::int64_t>(done * 1000 / s.Rate) : 0;
    if (!stall && NowMs() >= due)
      return true;
    std::this_thread::sleep_for(kIdle);
  }
}

} // namespace pvrsim
