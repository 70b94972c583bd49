// Download and unpacking of a 100 MB archive from the loopback test server:
// our HTTP client and zip component (the steps a "LoadFiles:" takes: fetch,
// store, check, read the directory, extract with overwrite) side by side
// with curl and unzip. Each round runs both for the same work, each first in
// every other round; the figure is the median of the rounds' ratios with the
// smallest and largest beside it, and every round compares the stored
// archives with the served one and each file we extracted with unzip's.
// Then the peak memory of one such download in a process of its own, beside
// curl's and unzip's, and of a small gzip body that decodes to 500 MB,
// beside curl's.
#include "BenchRounds.h"
#include "HttpClient.h"
#include "HttpTestServer.h"
#include "GzipTestFiles.h"
#include "Paths.h"
#include "ZipMaster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRandomFiles = 20;          // 5 MB each, stored as they are
constexpr int kTextFiles = 4;             // 10 MB each, deflated to about a tenth
constexpr qsizetype kRandomSize = 5 << 20;
constexpr qsizetype kTextSize = 10 << 20;
constexpr int kZeroMegabytes = 500;       // what the gzip body decodes to

// A fast, seeded generator: the archive's contents need not be secret.
QRandomGenerator &Generator() {
  static QRandomGenerator gen(20240501);
  return gen;
}

QByteArray RandomData(qsizetype size) {
  QByteArray b(size, Qt::Uninitialized);
  Generator().fillRange(reinterpret_cast<quint32 *>(b.data()), size / 4);
  return b;
}

QByteArray TextData(qsizetype size) {
  static const char *words[] = {"Ruzor ", "package ", "install ", "firmware ", "folder ",
                                "copy ", "TAP ", "settings ", "channel ", "record\r\n"};
  QByteArray b;
  b.reserve(size);
  while (b.size() < size)
    b += words[Generator().bounded(10)];
  b.truncate(size);
  return b;
}

bool MakeArchive(const QString &path) {
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za)
    return false;
  std::vector<QByteArray> keep;  // libzip reads the buffers at zip_close
  for (int i = 0; i < kRandomFiles + kTextFiles; ++i) {
    const bool random = i < kRandomFiles;
    keep.push_back(random ? RandomData(kRandomSize) : TextData(kTextSize));
    const QByteArray name = QStringLiteral("pack/%1%2.dat").arg(random ? "bin" : "txt").arg(i).toUtf8();
    zip_source_t *src = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
    const zip_int64_t index = zip_file_add(za, name.constData(), src, 0);
    if (index < 0) {
      zip_discard(za);
      return false;
    }
    if (random)
      zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
  }
  return zip_close(za) == 0;
}

// This process's peak resident memory in MB.
double PeakMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
    return -1;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return -1;
}

// The steps of one "LoadFiles:": fetch and store, and for an archive check
// and extract into `folder` (none: the file is stored as received).
bool LoadFiles(plat::TIEHTTP &http, plat::TZipMaster &zip, const QString &url,
               const QString &stored, const QString &folder) {
  http.SetBodyFile(stored);
  if (http.ExecuteURL(url) != "OK" || !http.SaveToFile(stored))
    return false;
  if (folder.isEmpty())
    return true;
  if (zip.ZipCheck(stored) != plat::zcSound)
    return false;
  zip.SetZipFileName(stored);
  zip.FSpecArgs.clear();
  zip.ExtrBaseDir = plat::ToWindows(folder);
  zip.ExtrOptions = plat::ExtrOverWrite;
  return zip.Extract() > 0;
}

// An empty folder at `path`, whatever was there.
void EmptyFolder(const QString &path) {
  QDir(path).removeRecursively();
  bench::Require(QDir().mkpath(path), "cannot make the folder " + path);
}

// What this round wrote: both stored archives are the served one, and we
// extracted the very files unzip did.
void CheckRound(const QString &served, const QString &ours, const QString &theirs) {
  bench::RequireSameBytes(ours + "/pack.zip", served);
  bench::RequireSameBytes(theirs + "/pack.zip", served);
  const QStringList names = QDir(theirs).entryList(QDir::Files, QDir::Name);
  bench::Require(names.size() == kRandomFiles + kTextFiles + 1, "unzip did not extract every entry");
  bench::Require(QDir(ours).entryList(QDir::Files, QDir::Name) == names, "we did not extract the files unzip did");
  for (const QString &name : names)
    bench::RequireSameBytes(ours + "/" + name, theirs + "/" + name);
}

bool Run(const QString &program, const QStringList &args) {
  return QProcess::execute(program, args) == 0;
}

// Peak memory in MB of a program run to its end (GNU time's figure), or of
// this benchmark run as a child that prints its own.
double PeakOf(const QString &program, const QStringList &args) {
  QProcess p;
  if (program == QCoreApplication::applicationFilePath()) {
    p.start(program, args);
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? p.readAllStandardOutput().trimmed().toDouble() : -1;
  }
  p.start(QStringLiteral("/usr/bin/time"), QStringList{"-f", "%M", program} + args);
  p.waitForFinished(-1);
  if (p.exitCode() != 0)
    return -1;
  const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
  return lines.last().toDouble() / 1024.0;
}

// The child's part: one download (and extraction), then its peak memory.
int ChildMain(const QStringList &args) {
  plat::TIEHTTP http;
  plat::TZipMaster zip;
  if (!LoadFiles(http, zip, args.value(0), plat::ToWindows(args.value(1)), args.value(2)))
    return 1;
  std::printf("%.1f\n", PeakMegabytes());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (app.arguments().value(1) == "--child")
    return ChildMain(app.arguments().mid(2));
  if (qEnvironmentVariableIsEmpty("QUORVALE_SOURCE_DIR"))
    qputenv("QUORVALE_SOURCE_DIR", QUORVALE_SOURCE_DIR);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir work;
  const QString root = work.filePath("served"), ours = work.filePath("ours"), theirs = work.filePath("theirs");
  QDir().mkpath(root);
  QDir().mkpath(ours);
  QDir().mkpath(theirs);
  if (!MakeArchive(root + "/pack.zip") || !testsupport::WriteGzipOfZeros(root + "/zeros.bin", kZeroMegabytes))
    return std::fprintf(stderr, "cannot make the served files\n"), 1;
  const double archiveMb = QFile(root + "/pack.zip").size() / 1048576.0;

  testsupport::HttpTestServer server(root);
  if (!server.Started())
    return std::fprintf(stderr, "the test server did not start\n"), 1;
  const QString url = server.Url("files/pack.zip");

  plat::TIEHTTP http;
  plat::TZipMaster zip;
  const QString stored = plat::ToWindows(ours + "/pack.zip");
  bench::PairedRounds paired;
  std::vector<double> fetches, checks, extracts;
  for (int r = 0; r < rounds; ++r) {
    EmptyFolder(ours);
    EmptyFolder(theirs);
    paired.Run(
        "our download and extraction",
        [&] {
          fetches.push_back(bench::Seconds("our fetch", [&] { return LoadFiles(http, zip, url, stored, {}); }));
          checks.push_back(bench::Seconds("our check", [&] { return zip.ZipCheck(stored) == plat::zcSound; }));
          extracts.push_back(bench::Seconds("our extraction", [&] {
            zip.SetZipFileName(stored);
            zip.FSpecArgs.clear();
            zip.ExtrBaseDir = plat::ToWindows(ours);
            zip.ExtrOptions = plat::ExtrOverWrite;
            return zip.Extract() == kRandomFiles + kTextFiles;
          }));
          return true;
        },
        "curl and unzip", [&] {
          return Run("curl", {"-s", "-f", "-o", theirs + "/pack.zip", url}) &&
                 Run("unzip", {"-o", "-q", "-j", theirs + "/pack.zip", "-d", theirs});
        });
    CheckRound(root + "/pack.zip", ours, theirs);
  }

  const bench::Spread ratio = paired.Ratios();
  std::printf("archive %.1f MB, %d entries, %d rounds, every file checked against unzip's; times are medians\n",
              archiveMb, kRandomFiles + kTextFiles, rounds);
  std::printf("ours:         %6.3f s  (fetch and store %.3f, check %.3f, extract %.3f)\n",
              bench::SpreadOf(paired.Ours()).Median, bench::SpreadOf(fetches).Median,
              bench::SpreadOf(checks).Median, bench::SpreadOf(extracts).Median);
  std::printf("curl + unzip: %6.3f s\n", bench::SpreadOf(paired.Refs()).Median);
  std::printf("ratio curl+unzip's time / ours in each round: %.2f (%.2f .. %.2f), above 1 we are faster\n",
              ratio.Median, ratio.Min, ratio.Max);

  const QString self = QCoreApplication::applicationFilePath();
  const QString zeros = server.Url("gzipped/zeros.bin");
  const double oursArchive = PeakOf(self, {"--child", url, ours + "/peak.zip", ours});
  const double curlArchive = PeakOf("curl", {"-s", "-f", "-o", theirs + "/peak.zip", url});
  const double unzipArchive = PeakOf("unzip", {"-o", "-q", "-j", theirs + "/peak.zip", "-d", theirs});
  const double oursZeros = PeakOf(self, {"--child", zeros, ours + "/zeros.bin"});
  const double curlZeros = PeakOf("curl", {"-s", "-f", "--compressed", "-o", theirs + "/zeros.bin", zeros});
  std::printf("peak memory, archive:            ours %6.1f MB, curl %.1f MB, unzip %.1f MB\n",
              oursArchive, curlArchive, unzipArchive);
  std::printf("peak memory, gzip body (%d MB): ours %6.1f MB, curl %.1f MB\n", kZeroMegabytes,
              oursZeros, curlZeros);
  return 0;
}
