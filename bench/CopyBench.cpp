// The wrapper's copy engine over FTP against the loopback test server, side
// by side with the curl command line against the same server in the same
// run: one large file up and down, and a wildcard set of small files up and
// down against a loop of curl commands, and the cost per file of wildcard
// downloads from folders of growing size (which stays flat only when no
// step lists the whole folder for each file). Best of a few rounds each;
// the ratios are our throughput over curl's (1.0 is as fast as curl).
//
//   copy_bench [rounds] [large-file MB] [small files]
#include "My_RuzorWrap.h"

#include "FtpTestServer.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace {

using testsupport::FtpTestServer;

constexpr qsizetype kSmallSize = 4096;

void Fail(const char *what) {
  std::fprintf(stderr, "%s failed\n", what);
  std::exit(1);
}

void WriteRandom(const QString &path, qsizetype size) {
  static QRandomGenerator gen(20240601);  // seeded: the contents need not be secret
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    Fail("writing a source file");
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (qsizetype left = size; left > 0; left -= chunk.size()) {
    gen.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
    f.write(chunk.constData(), std::min<qsizetype>(left, chunk.size()));
  }
}

double Seconds(const char *what, const std::function<bool()> &run) {
  QElapsedTimer t;
  t.start();
  if (!run())
    Fail(what);
  return t.nsecsElapsed() / 1e9;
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

private:
  bool Run(QStringList args) const {
    args.prepend(FtpTestServer::User() + ":" + FtpTestServer::Password());
    args.prepend("-u");
    args.prepend("-sS");
    return QProcess::execute("curl", args) == 0;
  }
  QString FBase;
};

struct Best {
  double Ours = 1e9, Curls = 1e9;
  void Take(double ours, double curls) {
    Ours = std::min(Ours, ours);
    Curls = std::min(Curls, curls);
  }
};

void Print(const char *what, const Best &b, double megabytes) {
  std::printf("%-28s ours %7.3f s (%7.1f MB/s)   curl %7.3f s (%7.1f MB/s)   ratio %.2f\n", what, b.Ours,
              megabytes / b.Ours, b.Curls, megabytes / b.Curls, b.Curls / b.Ours);
}

// Per file: our wildcard download of the whole folder, curl's loop over
// its first kCurlSample files (curl fetches each file by name, so the
// folder's size does not change its cost).
constexpr int kCurlSample = 100;

void PrintPerFile(int files, const Best &b) {
  std::printf("%4d files in one folder down ours %7.2f ms/file        curl %7.2f ms/file        ratio %.2f\n", files,
              1000 * b.Ours / files, 1000 * b.Curls / kCurlSample, (b.Curls / kCurlSample) / (b.Ours / files));
}

// A wildcard download of a folder of `count` small files, ours whole and
// curl's over the first kCurlSample files. Each round writes into folders
// of its own: deleting the last round's files first would make the file
// system's choice of inodes for the new ones part of the figure.
Best FolderDownload(TRuzorWrapper &wrapper, const FtpTestServer &server, const Curl &curl, const QString &fetched,
                    int count, int rounds) {
  const QString folder = QStringLiteral("/DataFiles/series%1").arg(count);
  QStringList names;
  for (int n = 0; n < count; ++n) {
    names << QStringLiteral("f%1.dat").arg(n, 4, 10, QChar('0'));
    server.AddFile(folder + "/" + names.last(), QByteArray(kSmallSize, 'x'));
  }
  names = names.mid(0, kCurlSample);
  const QString pattern = "#:" + QString(folder).replace('/', '\\') + "\\*.dat";
  Best best;
  for (int r = 0; r < rounds; ++r) {
    const QString into = fetched + QStringLiteral("/series%1-%2").arg(count).arg(r);
    QDir().mkpath(into + "/ours");
    QDir().mkpath(into + "/curl");
    const QString ours = plat::ToWindows(into) + "\\ours\\";
    best.Take(Seconds("our wildcard download", [&] { return wrapper.CopyFiles(pattern, ours, false, false); }),
              Seconds("curl's download loop", [&] {
                return std::all_of(names.begin(), names.end(),
                                   [&](const QString &n) { return curl.Get(folder + "/" + n, into + "/curl/" + n); });
              }));
  }
  return best;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int largeMb = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const int smallCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 500;

  QTemporaryDir work;
  const QString local = work.filePath("local"), fetched = work.filePath("fetched"), small = work.filePath("small");
  for (const QString &dir : {local, fetched, small})
    QDir().mkpath(dir);
  WriteRandom(local + "/large.bin", qsizetype(largeMb) << 20);
  for (int i = 0; i < smallCount; ++i)
    WriteRandom(small + QStringLiteral("/s%1.dat").arg(i, 4, 10, QChar('0')), kSmallSize);

  FtpTestServer server;
  if (!server.Started())
    Fail("starting the test FTP server");
  for (const char *folder : {"/ProgramFiles", "/DataFiles", "/ProgramFiles/small", "/DataFiles/small"})
    server.AddFolder(folder);
  QObject owner;
  TRuzorWrapper wrapper(&owner);
  if (!wrapper.OpenRuzorConnection(cmFTP, false, "127.0.0.1", FtpTestServer::User(), FtpTestServer::Password(),
                                   server.Port(), dll_Automatic, 30))
    Fail("the wrapper's log-on");
  const Curl curl(server.Port());
  const QString localWin = plat::ToWindows(local) + "\\", fetchedWin = plat::ToWindows(fetched) + "\\";

  Best up, down, smallUp, smallDown;
  for (int r = 0; r < rounds; ++r) {
    up.Take(Seconds("our upload", [&] { return wrapper.CopyFiles(localWin + "large.bin", "#:\\ProgramFiles\\", false, false); }),
            Seconds("curl's upload", [&] { return curl.Put(local + "/large.bin", "/DataFiles/large.bin"); }));
    down.Take(Seconds("our download", [&] { return wrapper.CopyFiles("#:\\ProgramFiles\\large.bin", fetchedWin, false, false); }),
              Seconds("curl's download", [&] { return curl.Get("/DataFiles/large.bin", fetched + "/curl.bin"); }));

    const QStringList names = QDir(small).entryList(QDir::Files, QDir::Name);
    smallUp.Take(Seconds("our wildcard upload",
                         [&] { return wrapper.CopyFiles(plat::ToWindows(small) + "\\*.dat", "#:\\ProgramFiles\\small\\", false, false); }),
                 Seconds("curl's upload loop", [&] {
                   return std::all_of(names.begin(), names.end(),
                                      [&](const QString &n) { return curl.Put(small + "/" + n, "/DataFiles/small/" + n); });
                 }));
    QDir(fetched).removeRecursively();
    QDir().mkpath(fetched + "/ours");
    QDir().mkpath(fetched + "/curl");
    smallDown.Take(Seconds("our wildcard download",
                           [&] { return wrapper.CopyFiles("#:\\ProgramFiles\\small\\*.dat", fetchedWin + "ours\\", false, false); }),
                   Seconds("curl's download loop", [&] {
                     return std::all_of(names.begin(), names.end(), [&](const QString &n) {
                       return curl.Get("/DataFiles/small/" + n, fetched + "/curl/" + n);
                     });
                   }));
  }

  const int seriesCounts[] = {100, 1000};
  Best series[std::size(seriesCounts)];
  for (std::size_t i = 0; i < std::size(seriesCounts); ++i)
    series[i] = FolderDownload(wrapper, server, curl, fetched, seriesCounts[i], rounds);
  wrapper.CloseRuzorConnection();

  const double smallMb = smallCount * double(kSmallSize) / 1048576.0;
  std::printf("loopback FTP (test server), best of %d rounds; ratio = our throughput / curl's\n", rounds);
  Print(QStringLiteral("%1 MB file up").arg(largeMb).toUtf8().constData(), up, largeMb);
  Print(QStringLiteral("%1 MB file down").arg(largeMb).toUtf8().constData(), down, largeMb);
  Print(QStringLiteral("%1 small files up").arg(smallCount).toUtf8().constData(), smallUp, smallMb);
  Print(QStringLiteral("%1 small files down").arg(smallCount).toUtf8().constData(), smallDown, smallMb);
  for (std::size_t i = 0; i < std::size(seriesCounts); ++i)
    PrintPerFile(seriesCounts[i], series[i]);
  return 0;
}
