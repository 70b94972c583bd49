// The zip component `TZipMaster` over libzip: the archive check, the
// archive's directory, and extraction flat into one folder.
#pragma once

#include "WinTypes.h"

#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace plat {

// Answers of TZipMaster::ZipCheck. Only zcSound means the archive can be
// unpacked; the others say what was wrong.
enum TZipCheckResult {
  zcUnreadable = 1,     // the file cannot be opened or read
  zcNoLocalHeader = 2,  // does not begin with a local header: not a zip, or
                        // one behind a self-extracting stub
  zcNoEndRecord = 3,    // no end-of-central-directory record that, with its
                        // comment, ends the file (truncated, or data after it)
  zcMultiPart = 4,      // one part of a spanned or split archive
  zcBadDirectory = 5,   // the central directory or a local header it points
                        // to is missing or does not match
  zcBadEntry = 6,       // an entry cannot be read back whole: damaged data, a
                        // wrong CRC, encryption or an unknown method
  zcSound = 242,        // a sound single-part archive
};

enum TExtrOpt {
  ExtrOverWrite = 0x1,  // replace files that already exist
};
Q_DECLARE_FLAGS(TExtrOpts, TExtrOpt)

// Raised by Extract when the archive cannot be read or an entry cannot be
// written.
class EZipMaster : public Exception {
public:
  using Exception::Exception;
};

// One entry of the archive's directory.
struct ZipDirEntry {
  QString FileName;  // as stored, folders included
  std::int64_t UncompressedSize = 0;
};

class TZipMaster : public QObject {
public:
  explicit TZipMaster(QObject *owner = nullptr);

  // Checks the archive `fileName` (Windows-form): zcSound when it begins
  // with a local header, one end record closes the file and names a single
  // part, the central directory and its local headers agree, and every entry
  // reads back whole with its CRC. A name stored twice is no fault.
  int ZipCheck(const QString &fileName) const;

  // Names the archive (Windows-form) and reads its directory; a file that
  // cannot be read as an archive leaves the directory empty.
  void SetZipFileName(const QString &fileName);
  QString ZipFileName() const { return FZipFileName; }

  int Count() const { return int(FDir.size()); }
  const ZipDirEntry &DirEntry(int index) const { return FDir.at(size_t(index)); }

  QStringList FSpecArgs;   // masks of the entries to extract; empty: all
  QString ExtrBaseDir;     // the folder (Windows-form) that receives them
  TExtrOpts ExtrOptions;

  // Extracts the chosen entries into ExtrBaseDir. Folder names stored in
  // the archive are not used: each entry is written under the last part of
  // its name (after the last "/" or "\"), so nothing lands outside
  // ExtrBaseDir, and a folder entry (a name that ends in "/" or "\") holds
  // nothing to write. An existing file is replaced only with ExtrOverWrite;
  // a replaced file is swapped in whole, never left half written. Names
  // match existing files without regard to case, as on Windows: the entry
  // replaces such a file and keeps its name, so of entries whose names
  // differ only in case (or not at all) the later one stays. Answers the
  // number of files written; raises EZipMaster, after the entries before
  // it, when the archive cannot be read or an entry cannot be written: its
  // name is no file name Windows can create (a last part that is empty,
  // "." or "..", or a control character among the bytes stored), it would
  // replace the running program's file or a read-only file, or the write
  // fails.
  int Extract();

  // The names (as stored) of the entries that the last Extract wrote, in
  // order; after a failure, those written before it.
  const QStringList &Extracted() const { return FExtracted; }

private:
  QString FZipFileName;
  std::vector<ZipDirEntry> FDir;
  QStringList FExtracted;
};

} // namespace plat

Q_DECLARE_OPERATORS_FOR_FLAGS(plat::TExtrOpts)
