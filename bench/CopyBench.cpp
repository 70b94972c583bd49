// The wrapper's copy engine over FTP against the loopback test server, side
// by side with the curl command line against the same server in the same
// run: one large file up and down, a wildcard set of small files up and down
// against a loop of curl commands, and the cost per file of wildcard
// downloads from folders of 100, 1000 and 10,000 files, which stays flat only
// when no step reads the whole local or remote folder for each file (each
// series makes as many transfers, and starts once the connections of the
// steps before it have drained, so only the folder's size differs).
//
// Each figure is the median of the rounds' paired ratios (our run and curl's
// for the same work in one round, each first in every other round), with the
// smallest and largest beside it; the ratios are curl's time over ours (above
// 1 we are faster). Every file that a transfer wrote, ours and curl's, is
// compared byte for byte with its source before the next step. Each figure's
// rounds run one after the other, and the figure is printed as they end.
//
//   copy_bench [--quick] [rounds] [large-file MB] [small files]
//
// --quick leaves out the folder series, whose 10,000 downloads a round take
// most of the run (about 11 minutes in all with them, under a minute
// without).
#include "My_RuzorWrap.h"

#include "BenchRounds.h"
#include "FtpTestServer.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using bench::PairedRounds;
using bench::Require;
using bench::RequireSameBytes;
using testsupport::FtpTestServer;

constexpr qsizetype kSmallSize = 4096;

void WriteRandom(const QString &path, qsizetype size) {
  static QRandomGenerator gen(20240601);  // seeded: the contents need not be secret
  QFile f(path);
  Require(f.open(QIODevice::WriteOnly), "cannot write the source file " + path);
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (qsizetype left = size; left > 0; left -= chunk.size()) {
    gen.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
    f.write(chunk.constData(), std::min<qsizetype>(left, chunk.size()));
  }
}

class Curl {
public:
  explicit Curl(int port) : FBase(QStringLiteral("ftp://127.0.0.1:%1").arg(port)) {}
  bool Put(const QString &local, const QString &serverPath) const {
    return Run({"-T", local, FBase + serverPath});
  }
  bool Get(const QString &serverPath, const QString &local) const {
    return Run({"-o", local, FBase + serverPath});
  }
  // Each name of `names` from `serverFolder` into the local `folder`.
  bool GetEach(const QStringList &names, const QString &serverFolder, const QString &folder) const {
    return std::all_of(names.begin(), names.end(),
                       [&](const QString &n) { return Get(serverFolder + "/" + n, folder + "/" + n); });
  }

private:
  bool Run(QStringList args) const {
    args.prepend(FtpTestServer::User() + ":" + FtpTestServer::Password());
    args.prepend("-u");
    args.prepend("-sS");
    return QProcess::execute("curl", args) == 0;
  }
  QString FBase;
};

// Each of `names` in `made` holds the bytes of the file of that name in
// `source`.
void RequireSameFiles(const QStringList &names, const QString &made, const QString &source) {
  for (const QString &name : names)
    RequireSameBytes(made + "/" + name, source + "/" + name);
}

// An empty folder at `path`, whatever was there.
void EmptyFolder(const QString &path) {
  QDir(path).removeRecursively();
  Require(QDir().mkpath(path), "cannot make the folder " + path);
}

// Removes a file a round before wrote, so the byte check reads this round's.
void RemoveOld(const QString &path) {
  Require(!QFile::exists(path) || QFile::remove(path), "cannot remove " + path);
}

void PrintTransfer(const QString &what, const PairedRounds &rounds, double megabytes) {
  const double ours = bench::SpreadOf(rounds.Ours()).Median, curl = bench::SpreadOf(rounds.Refs()).Median;
  const bench::Spread r = rounds.Ratios();
  std::printf("%-22s ours %7.3f s (%7.1f MB/s)   curl %7.3f s (%7.1f MB/s)   ratio %5.2f (%.2f .. %.2f)\n",
              qPrintable(what), ours, megabytes / ours, curl, megabytes / curl, r.Median, r.Min, r.Max);
  std::fflush(stdout);
}

// Per file: our wildcard download of the whole folder, curl's loop over
// its first kCurlSample files (curl fetches each file by name, so the
// folder's size does not change its cost).
constexpr int kCurlSample = 100;

// Our downloads in each round of a series number this many files whatever
// the folder's size (a folder of 100 is downloaded 100 times), so that every
// series opens as many data connections and only the folder's size differs.
constexpr int kFilesPerRound = 10000;

struct FolderSeries {
  int Count = 0;
  int Repeats = 1;       // downloads of the whole folder in each round
  QString ServerFolder;  // "/DataFiles/series100"
  QStringList Names;
  PairedRounds Rounds;
  double OursPerFile(size_t round) const { return Rounds.Ours()[round] / (double(Count) * Repeats); }
  double CurlPerFile(size_t round) const { return Rounds.Refs()[round] / kCurlSample; }
};

// A folder of `count` small files on the server, each file's bytes its own.
FolderSeries MakeSeries(const FtpTestServer &server, int count) {
  FolderSeries s;
  s.Count = count;
  s.Repeats = std::max(1, kFilesPerRound / count);
  s.ServerFolder = QStringLiteral("/DataFiles/series%1").arg(count);
  for (int n = 0; n < count; ++n) {
    const QString name = QStringLiteral("f%1.dat").arg(n, 5, 10, QChar('0'));
    s.Names << name;
    server.AddFile(s.ServerFolder + "/" + name,
                   name.toLatin1() + QByteArray(kSmallSize - name.size(), char('a' + n % 26)));
  }
  return s;
}

// The loopback connections waiting out their close (TIME_WAIT, a minute
// long; the server's side of every data connection it closes first).
int ClosingConnections() {
  int closing = 0;
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    f.readLine();  // the heading
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine())
      closing += line.simplified().split(' ').value(3) == "06";
  }
  return closing;
}

// Every data connection leaves one behind for a minute, and with thousands
// of them the kernel takes far longer to give the test server a port for
// the next one: the figure would follow how many transfers ran in the last
// minute, not the folder. So every series starts once the connections of
// the steps before it have drained (two minutes at most); the time waited
// is no part of any figure.
void WaitUntilDrained(int baseline) {
  constexpr int kSlack = 500;
  QElapsedTimer waited;
  waited.start();
  while (ClosingConnections() > baseline + kSlack && waited.elapsed() < 120000)
    QThread::msleep(250);
}

// One round of a series: ours downloads the whole folder (Repeats times),
// curl its first kCurlSample files. Each download writes into a folder of
// its own: deleting the last round's files first would make the file
// system's choice of inodes for the new ones part of the figure.
void SeriesRound(FolderSeries &s, TRuzorWrapper &wrapper, const FtpTestServer &server, const Curl &curl,
                 const QString &into, int drained) {
  QStringList ours;
  for (int k = 0; k < s.Repeats; ++k) {
    ours << into + QStringLiteral("/ours%1").arg(k);
    EmptyFolder(ours.last());
  }
  const QString theirs = into + "/curl";
  EmptyFolder(theirs);
  WaitUntilDrained(drained);
  const QString pattern = "#:" + QString(s.ServerFolder).replace('/', '\\') + "\\*.dat";
  const QStringList sample = s.Names.mid(0, kCurlSample);
  s.Rounds.Run(
      "our wildcard download",
      [&] {
        return std::all_of(ours.begin(), ours.end(), [&](const QString &folder) {
          return wrapper.CopyFiles(pattern, plat::ToWindows(folder) + "\\", false, false);
        });
      },
      "curl's download loop", [&] { return curl.GetEach(sample, s.ServerFolder, theirs); });
  for (const QString &folder : ours) {
    Require(QDir(folder).count() == uint(s.Count) + 2, "our wildcard download left out files");
    RequireSameFiles(s.Names, folder, server.Root() + s.ServerFolder);
  }
  RequireSameFiles(sample, theirs, server.Root() + s.ServerFolder);
}

void PrintSeries(const FolderSeries &s) {
  std::vector<double> ours, curl, ratios;
  for (size_t i = 0; i < s.Rounds.Ours().size(); ++i) {
    ours.push_back(s.OursPerFile(i));
    curl.push_back(s.CurlPerFile(i));
    ratios.push_back(curl.back() / ours.back());
  }
  const bench::Spread r = bench::SpreadOf(ratios);
  std::printf("%5d files in one folder down ours %6.2f ms/file   curl %6.2f ms/file   ratio %5.2f (%.2f .. %.2f)\n",
              s.Count, 1000 * bench::SpreadOf(ours).Median, 1000 * bench::SpreadOf(curl).Median, r.Median, r.Min,
              r.Max);
  std::fflush(stdout);
}

// Our cost per file in the largest folder over that in the smallest, per
// round.
void PrintGrowth(const FolderSeries &small, const FolderSeries &large, double goal) {
  std::vector<double> growth;
  for (size_t i = 0; i < small.Rounds.Ours().size(); ++i)
    growth.push_back(large.OursPerFile(i) / small.OursPerFile(i));
  const bench::Spread g = bench::SpreadOf(growth);
  std::printf("our cost per file, %d files over %d: %.2f (%.2f .. %.2f), goal at most %.2f: %s\n", large.Count,
              small.Count, g.Median, g.Min, g.Max, goal, g.Median <= goal ? "met" : "NOT MET");
}

// The run's settings: "--quick" anywhere, then the numbers in their order.
struct Settings {
  bool Quick = false;
  int Rounds = 3, LargeMb = 200, SmallCount = 500;
};

Settings ReadSettings(const QStringList &args) {
  Settings s;
  QStringList numbers = args.mid(1);
  s.Quick = numbers.removeAll(QStringLiteral("--quick")) > 0;
  const auto number = [&](int i, int fallback) { return i < numbers.size() ? std::max(1, numbers[i].toInt()) : fallback; };
  s.Rounds = number(0, s.Rounds);
  s.LargeMb = number(1, s.LargeMb);
  s.SmallCount = number(2, s.SmallCount);
  return s;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const Settings settings = ReadSettings(app.arguments());
  const int rounds = settings.Rounds, largeMb = settings.LargeMb, smallCount = settings.SmallCount;

  QTemporaryDir work;
  const QString local = work.filePath("local"), fetched = work.filePath("fetched"), small = work.filePath("small");
  for (const QString &dir : {local, fetched, small})
    QDir().mkpath(dir);
  WriteRandom(local + "/large.bin", qsizetype(largeMb) << 20);
  for (int i = 0; i < smallCount; ++i)
    WriteRandom(small + QStringLiteral("/s%1.dat").arg(i, 4, 10, QChar('0')), kSmallSize);
  const QStringList smallNames = QDir(small).entryList(QDir::Files, QDir::Name);

  FtpTestServer server;
  Require(server.Started(), "the test FTP server did not start");
  for (const char *folder : {"/ProgramFiles", "/DataFiles"})
    server.AddFolder(folder);
  std::vector<FolderSeries> series;
  if (!settings.Quick)
    series = {MakeSeries(server, 100), MakeSeries(server, 1000), MakeSeries(server, 10000)};
  QObject owner;
  TRuzorWrapper wrapper(&owner);
  // A step that fails says why before the benchmark ends.
  wrapper.SetProgressReportFilter(mlError);
  wrapper.ShowProgressMsg = [&](QObject *) {
    if (wrapper.ProgressMsg().startsWith(QString::number(mlError) + ':'))
      std::fprintf(stderr, "%s\n", qPrintable(wrapper.ProgressMsg()));
  };
  Require(wrapper.OpenRuzorConnection(cmFTP, false, "127.0.0.1", FtpTestServer::User(), FtpTestServer::Password(),
                                      server.Port(), dll_Automatic, 30),
          "the wrapper's log-on failed");
  const Curl curl(server.Port());
  const int drained = ClosingConnections();  // before any transfer of ours
  const QString root = server.Root();
  const QString localWin = plat::ToWindows(local) + "\\", fetchedWin = plat::ToWindows(fetched) + "\\";
  const auto eachRound = [&](const std::function<void(int round)> &run) {
    for (int r = 0; r < rounds; ++r)
      run(r);
  };

  std::printf("loopback FTP (test server), %d rounds, every file checked byte for byte; times are medians,\n"
              "ratio = curl's time / ours in each round: median (min .. max), above 1 we are faster\n",
              rounds);
  std::fflush(stdout);

  PairedRounds up, down, smallUp, smallDown;
  eachRound([&](int) {
    RemoveOld(root + "/ProgramFiles/large.bin");
    RemoveOld(root + "/DataFiles/large.bin");
    up.Run("our upload", [&] { return wrapper.CopyFiles(localWin + "large.bin", "#:\\ProgramFiles\\", false, false); },
           "curl's upload", [&] { return curl.Put(local + "/large.bin", "/DataFiles/large.bin"); });
    RequireSameBytes(root + "/ProgramFiles/large.bin", local + "/large.bin");
    RequireSameBytes(root + "/DataFiles/large.bin", local + "/large.bin");
  });
  PrintTransfer(QStringLiteral("%1 MB file up").arg(largeMb), up, largeMb);

  eachRound([&](int) {
    RemoveOld(fetched + "/large.bin");
    RemoveOld(fetched + "/curl.bin");
    down.Run("our download", [&] { return wrapper.CopyFiles("#:\\ProgramFiles\\large.bin", fetchedWin, false, false); },
             "curl's download", [&] { return curl.Get("/DataFiles/large.bin", fetched + "/curl.bin"); });
    RequireSameBytes(fetched + "/large.bin", local + "/large.bin");
    RequireSameBytes(fetched + "/curl.bin", local + "/large.bin");
  });
  PrintTransfer(QStringLiteral("%1 MB file down").arg(largeMb), down, largeMb);

  const double smallMb = smallCount * double(kSmallSize) / 1048576.0;
  eachRound([&](int) {
    EmptyFolder(root + "/ProgramFiles/small");
    EmptyFolder(root + "/DataFiles/small");
    smallUp.Run("our wildcard upload",
                [&] { return wrapper.CopyFiles(plat::ToWindows(small) + "\\*.dat", "#:\\ProgramFiles\\small\\", false, false); },
                "curl's upload loop", [&] {
                  return std::all_of(smallNames.begin(), smallNames.end(),
                                     [&](const QString &n) { return curl.Put(small + "/" + n, "/DataFiles/small/" + n); });
                });
    RequireSameFiles(smallNames, root + "/ProgramFiles/small", small);
    RequireSameFiles(smallNames, root + "/DataFiles/small", small);
  });
  PrintTransfer(QStringLiteral("%1 small files up").arg(smallCount), smallUp, smallMb);

  eachRound([&](int) {
    EmptyFolder(fetched + "/ours");
    EmptyFolder(fetched + "/curl");
    smallDown.Run(
        "our wildcard download",
        [&] { return wrapper.CopyFiles("#:\\ProgramFiles\\small\\*.dat", fetchedWin + "ours\\", false, false); },
        "curl's download loop", [&] { return curl.GetEach(smallNames, "/DataFiles/small", fetched + "/curl"); });
    RequireSameFiles(smallNames, fetched + "/ours", small);
    RequireSameFiles(smallNames, fetched + "/curl", small);
  });
  PrintTransfer(QStringLiteral("%1 small files down").arg(smallCount), smallDown, smallMb);

  for (FolderSeries &s : series) {
    eachRound([&](int r) {
      SeriesRound(s, wrapper, server, curl, work.filePath(QStringLiteral("series%1-%2").arg(s.Count).arg(r)),
                  drained);
    });
    PrintSeries(s);
  }
  if (!series.empty())
    PrintGrowth(series.front(), series.back(), 1.25);
  wrapper.CloseRuzorConnection();
  return 0;
}
