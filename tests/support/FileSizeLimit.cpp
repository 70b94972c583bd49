// The file-size limit, through setrlimit on this process.
#include "FileSizeLimit.h"

#include <csignal>

#include <sys/resource.h>

namespace testsupport {

// Ignores SIGXFSZ and lowers the soft RLIMIT_FSIZE for the whole process, then undoes both, so
// overlapping objects must end in reverse order.
FileSizeLimit::FileSizeLimit(qint64 bytes) : FPrevious(std::signal(SIGXFSZ, SIG_IGN)) {
  rlimit limit{};
  // Cast to rlim_t, -1 would become RLIM_INFINITY, no limit at all.
  if (bytes < 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0)
    return;
  FSoftBefore = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  FSet = limit.rlim_cur <= limit.rlim_max && setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  if (FSoftBefore && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    limit.rlim_cur = static_cast<rlim_t>(*FSoftBefore);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::signal(SIGXFSZ, FPrevious);
}

} // namespace testsupport
