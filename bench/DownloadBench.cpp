// Download and unpacking of a 100 MB archive from the loopback test server:
// our HTTP client and zip component (the steps a "LoadFiles:" takes: fetch,
// store, check, read the directory, extract with overwrite) side by side
// with curl and unzip, best of a few rounds each, and the ratio.
#include "HttpClient.h"
#include "HttpTestServer.h"
#include "Paths.h"
#include "ZipMaster.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kRandomFiles = 20;          // 5 MB each, stored as they are
constexpr int kTextFiles = 4;             // 10 MB each, deflated to about a tenth
constexpr qsizetype kRandomSize = 5 << 20;
constexpr qsizetype kTextSize = 10 << 20;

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

double Seconds(const std::function<bool()> &run) {
  QElapsedTimer t;
  t.start();
  if (!run()) {
    std::fprintf(stderr, "a step failed\n");
    std::exit(1);
  }
  return t.nsecsElapsed() / 1e9;
}

bool Run(const QString &program, const QStringList &args) {
  return QProcess::execute(program, args) == 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("QUORVALE_SOURCE_DIR"))
    qputenv("QUORVALE_SOURCE_DIR", QUORVALE_SOURCE_DIR);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir work;
  const QString root = work.filePath("served"), ours = work.filePath("ours"), theirs = work.filePath("theirs");
  QDir().mkpath(root);
  QDir().mkpath(ours);
  QDir().mkpath(theirs);
  if (!MakeArchive(root + "/pack.zip"))
    return std::fprintf(stderr, "cannot make the archive\n"), 1;
  const double archiveMb = QFile(root + "/pack.zip").size() / 1048576.0;

  testsupport::HttpTestServer server(root);
  if (!server.Started())
    return std::fprintf(stderr, "the test server did not start\n"), 1;
  const QString url = server.Url("files/pack.zip");

  plat::TIEHTTP http;
  plat::TZipMaster zip;
  const QString stored = plat::ToWindows(ours + "/pack.zip");
  double best = 1e9, bestFetch = 0, bestCheck = 0, bestExtract = 0, bestRef = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const double fetch = Seconds([&] { return http.ExecuteURL(url) == "OK" && http.SaveToFile(stored); });
    const double check = Seconds([&] { return zip.ZipCheck(stored) == plat::zcSound; });
    const double extract = Seconds([&] {
      zip.SetZipFileName(stored);
      zip.FSpecArgs.clear();
      zip.ExtrBaseDir = plat::ToWindows(ours);
      zip.ExtrOptions = plat::ExtrOverWrite;
      return zip.Extract() == kRandomFiles + kTextFiles;
    });
    if (fetch + check + extract < best) {
      best = fetch + check + extract;
      bestFetch = fetch, bestCheck = check, bestExtract = extract;
    }
    const double ref = Seconds([&] {
      return Run("curl", {"-s", "-f", "-o", theirs + "/pack.zip", url}) &&
             Run("unzip", {"-o", "-q", "-j", theirs + "/pack.zip", "-d", theirs});
    });
    bestRef = std::min(bestRef, ref);
  }

  std::printf("archive %.1f MB, %d entries, best of %d rounds\n", archiveMb,
              kRandomFiles + kTextFiles, rounds);
  std::printf("ours:         %6.3f s  (fetch and store %.3f, check %.3f, extract %.3f)\n", best,
              bestFetch, bestCheck, bestExtract);
  std::printf("curl + unzip: %6.3f s\n", bestRef);
  std::printf("ratio ours / curl+unzip: %.2f\n", best / bestRef);
  return 0;
}
