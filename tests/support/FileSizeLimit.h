// A file-size limit on the test process, so that a write fails as on a
// full disk.
#pragma once

#include <QtGlobal>

#include <optional>

namespace testsupport {

// While it lives, this process cannot make a file longer than `bytes`: a
// write beyond that fails with EFBIG, as on a disk that is full, instead of
// raising the signal that would end the process. Set on the process's own
// soft limit (the hard one stays), and set back to what it was.
class FileSizeLimit {
public:
  explicit FileSizeLimit(qint64 bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  bool Set() const { return FSet; }

private:
  void (*FPrevious)(int);
  std::optional<unsigned long long> FSoftBefore;
  bool FSet = false;
};

} // namespace testsupport
