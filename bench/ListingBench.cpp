// How the USB folder listing and search scale with a folder's size: a
// folder of 1 000, 2 000 and 5 000 files on the simulated receiver is
// listed in full, searched for one name and searched with a mask; the
// median of five runs is printed with its cost per entry, which stays flat
// when the time is linear in the folder's size.
#include "TopfieldReceiver.h"

#include "PvrSimControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double MedianMs(const std::function<void()> &run) {
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[2];
}

int CountAll(TTopfieldReceiver &r, const QString &path) {
  int n = 0;
  TTopfieldSearchRec sr;
  for (int c = r.FindFirst(path, 63, sr); c == 0; c = r.FindNext(sr))
    ++n;
  r.FindClose(sr);
  return n;
}

void Report(const char *what, int entries, double ms) {
  std::printf("  %-24s %8.2f ms  %6.2f us per entry\n", what, ms, 1000.0 * ms / entries);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir root;
  const std::string state = root.filePath("pvr.state").toStdString();
  qputenv(pvrsim::kStateFileVariable, QByteArray::fromStdString(state));
  pvrsim::State s;
  s.Disk = root.filePath("disk").toStdString();
  s.Devices = {{"winusb", ""}};
  s.BlockEntries = 574;  // as many as one reply holds
  pvrsim::Save(state, s);
  SetDefaultDllName("TFDLL.DLL");

  int made = 0;
  for (int entries : {1000, 2000, 5000}) {
    QDir().mkpath(root.filePath("disk/Big"));
    for (; made < entries; ++made) {
      QFile f(root.filePath(QString("disk/Big/file%1.tap").arg(made, 5, 10, QChar('0'))));
      if (!f.open(QIODevice::WriteOnly))
        return 1;
    }
    TTopfieldReceiver r;
    r.StartDeviceNotification();
    if (!r.Connected())
      return 1;
    std::printf("%d entries\n", entries);
    int listed = 0;
    Report("list every entry", entries, MedianMs([&] { listed = CountAll(r, "#:\\Big\\*.*"); }));
    const QString last = QString("#:\\Big\\file%1.tap").arg(entries - 1, 5, 10, QChar('0'));
    bool found = false;
    Report("find the last name", entries, MedianMs([&] { found = r.FileExists(last); }));
    int masked = 0;
    Report("search *7.tap", entries, MedianMs([&] { masked = CountAll(r, "#:\\Big\\*7.tap"); }));
    std::printf("  (%d listed with \"..\", %d matched the mask)\n", listed, masked);
    if (listed != entries + 1 || !found || masked == 0) {
      std::printf("wrong results: %d listed, %s, %d matched\n", listed, found ? "found" : "not found", masked);
      return 1;
    }
  }
  return 0;
}
