// How much CPU the program's waits cost while nothing happens: each wait
// runs for the given seconds (default 10) and its share of one core is
// printed beside a plain thread sleep, the floor any wait can reach.
#include "EventLoop.h"
#include "RuzorWrap_Utils.h"
#include "ShortStrUtils.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void Measure(const char *name, double seconds, const std::function<void()> &wait) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  wait();
  const double cpu = CpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  std::printf("%-28s wall %6.2f s  cpu %7.4f s  %5.2f %% of one core\n", name, wall, cpu, 100.0 * cpu / wall);
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  Measure("thread sleep (reference)", seconds, [&] { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
  Measure("WaitUntil (flag never set)", seconds, [&] { plat::WaitUntil([] { return false; }, seconds * 1000); });
  Measure("Delay", seconds, [&] { Delay(seconds); });
  Measure("Pause", seconds, [&] { Pause(seconds, true); });
  Measure("WaitForFile (never appears)", seconds, [&] { WaitForFile("Z:\\nonexistent\\file", seconds); });
  return 0;
}
