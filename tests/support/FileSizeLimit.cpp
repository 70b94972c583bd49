// The file-size limit, through prlimit(1) on this process.
#include "FileSizeLimit.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <csignal>

namespace testsupport {

namespace {

// What prlimit printed for this process; nothing when it failed.
std::optional<QString> Prlimit(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("prlimit"),
          QStringList{"--pid", QString::number(QCoreApplication::applicationPid())} + args);
  if (!p.waitForFinished() || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

FileSizeLimit::FileSizeLimit(qint64 bytes)
    : FPrevious(std::signal(SIGXFSZ, SIG_IGN)),
      FSoftBefore(Prlimit({"--fsize", "--output=SOFT", "--noheadings", "--raw"})) {
  FSet = FSoftBefore && Prlimit({"--fsize=" + QString::number(bytes) + u':'});
}

FileSizeLimit::~FileSizeLimit() {
  if (FSoftBefore)
    Prlimit({"--fsize=" + *FSoftBefore + u':'});
  std::signal(SIGXFSZ, FPrevious);
}

} // namespace testsupport
