// The zip component over libzip, with the structural archive check done on
// the file's own bytes.
#include "ZipMaster.h"

#include "FileSys.h"
#include "Paths.h"
#include "ReplacingFile.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace plat {

namespace {

constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kZip64LocatorSize = 20;
constexpr qint64 kMaxComment = 0xFFFF;
constexpr qint64 kChunk = 256 * 1024;

struct ArchiveDiscard {
  void operator()(zip_t *za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

struct EntryClose {
  void operator()(zip_file_t *zf) const { zip_fclose(zf); }
};
using Entry = std::unique_ptr<zip_file_t, EntryClose>;

Archive OpenArchive(const QString &posixPath, int flags, int *error = nullptr) {
  int ignored = 0;
  return Archive(zip_open(QFile::encodeName(posixPath).constData(), flags | ZIP_RDONLY,
                          error ? error : &ignored));
}

// Opens the archive under libzip's consistency check of the central
// directory against the local headers. That check also refuses a name that
// an earlier entry has, as its very last step once everything else has
// passed; such an archive is sound (its later entry is the one that stays),
// so it is opened again without the check.
Archive OpenConsistent(const QString &posixPath) {
  int error = 0;
  Archive za = OpenArchive(posixPath, ZIP_CHECKCONS, &error);
  if (za || error != ZIP_ER_EXISTS)
    return za;
  return OpenArchive(posixPath, 0);
}

std::uint32_t Le(const QByteArray &b, qsizetype at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}

bool HasSignature(const QByteArray &b, qsizetype at, char third, char fourth) {
  return at >= 0 && at + 4 <= b.size() && b[at] == 'P' && b[at + 1] == 'K' &&
         b[at + 2] == third && b[at + 3] == fourth;
}

// The end record's offset in `tail` (the file's last bytes): the last one
// whose comment reaches exactly to the end of the file; -1 when none does.
qsizetype FindEndRecord(const QByteArray &tail) {
  for (qsizetype p = tail.size() - kEndRecordSize; p >= 0; --p) {
    if (HasSignature(tail, p, 5, 6) && p + kEndRecordSize + Le(tail, p + 20, 2) == tail.size())
      return p;
  }
  return -1;
}

// The checks made on the bytes themselves: a local header first, an end
// record last, one part.
int CheckLayout(QFile &file) {
  if (file.read(4) != QByteArray("PK\x03\x04", 4))
    return zcNoLocalHeader;
  const qint64 tailSize = std::min(file.size(), kEndRecordSize + kMaxComment + kZip64LocatorSize);
  if (!file.seek(file.size() - tailSize))
    return zcUnreadable;
  const QByteArray tail = file.read(tailSize);
  if (tail.size() != tailSize)
    return zcUnreadable;
  const qsizetype end = FindEndRecord(tail);
  if (end < 0)
    return zcNoEndRecord;
  const std::uint32_t disk = Le(tail, end + 4, 2), dirDisk = Le(tail, end + 6, 2);
  const std::uint32_t here = Le(tail, end + 8, 2), total = Le(tail, end + 10, 2);
  const bool zip64 = disk == 0xFFFF || dirDisk == 0xFFFF || here == 0xFFFF || total == 0xFFFF ||
                     Le(tail, end + 12, 4) == 0xFFFFFFFF || Le(tail, end + 16, 4) == 0xFFFFFFFF;
  if (zip64) {
    // The numbers that do not fit are in the zip64 end record, whose
    // locator stands right before this one and gives the number of parts.
    const qsizetype locator = end - kZip64LocatorSize;
    if (!HasSignature(tail, locator, 6, 7))
      return zcBadDirectory;
    return Le(tail, locator + 4, 4) == 0 && Le(tail, locator + 16, 4) == 1 ? zcSound : zcMultiPart;
  }
  return disk == 0 && dirDisk == 0 && here == total ? zcSound : zcMultiPart;
}

bool ReadsBackWhole(zip_t *za, zip_uint64_t index, QByteArray &buffer) {
  Entry entry(zip_fopen_index(za, index, 0));
  if (!entry)
    return false;
  zip_int64_t got;
  while ((got = zip_fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
  }
  return got == 0 && zip_fclose(entry.release()) == 0;
}

// The central directory against the local headers, and every entry's data
// against its size and CRC.
int CheckEntries(const QString &posixPath) {
  Archive za = OpenConsistent(posixPath);
  if (!za)
    return zcBadDirectory;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  if (count <= 0)
    return zcBadDirectory;
  QByteArray buffer(kChunk, Qt::Uninitialized);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (!ReadsBackWhole(za.get(), zip_uint64_t(i), buffer))
      return zcBadEntry;
  }
  return zcSound;
}

// The part of an entry's name after its last "/" or "\".
template <class Text> Text LastPart(const Text &name) {
  const qsizetype cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  return name.mid(cut + 1);
}

// What the entry's name is to flat extraction, judged by the bytes stored:
// libzip's reading of a name not marked UTF-8 turns control bytes into the
// code page 437 glyphs they stand for, so only the raw bytes show them.
enum class EntryKind {
  File,
  Folder,  // the name ends in "/" or "\": nothing to write
  NoFile,  // no name Windows can create as a file
};

EntryKind KindOf(const QByteArray &raw) {
  const QByteArray last = LastPart(raw);
  if (last.isEmpty() && !raw.isEmpty())
    return EntryKind::Folder;
  // Windows creates no file whose name holds a control character (a line
  // break, a tab, an escape...), nor one named as a folder.
  const bool control = std::any_of(last.begin(), last.end(), [](char c) { return uchar(c) < 32; });
  if (control || last.isEmpty() || last == "." || last == "..")
    return EntryKind::NoFile;
  return EntryKind::File;
}

bool MatchesAny(const QString &name, const QStringList &masks) {
  return std::any_of(masks.begin(), masks.end(),
                     [&](const QString &mask) { return MatchesMask(name, mask); });
}

// Writes entry `index` to a temporary file beside `target` and swaps it in,
// so a failure leaves any earlier file of that name as it was.
void WriteEntry(zip_t *za, zip_uint64_t index, const QString &target) {
  const QString shownName = QString::fromUtf8(zip_get_name(za, index, ZIP_FL_ENC_GUESS));
  Entry entry(zip_fopen_index(za, index, 0));
  if (!entry)
    throw EZipMaster(QStringLiteral("Cannot read \"%1\" from the archive").arg(shownName));
  TReplacingFile temp(target);
  if (!temp.Open())
    throw EZipMaster(QStringLiteral("Cannot create \"%1\"").arg(target));
  QByteArray buffer(kChunk, Qt::Uninitialized);
  zip_int64_t got;
  while ((got = zip_fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
    if (!temp.Write(buffer.constData(), got))
      throw EZipMaster(QStringLiteral("Cannot write \"%1\"").arg(target));
  }
  if (got < 0 || zip_fclose(entry.release()) != 0)
    throw EZipMaster(QStringLiteral("\"%1\" is damaged in the archive").arg(shownName));

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
    temp.SetModificationTime(st.mtime);
  temp.SetPermissions(0644);
  if (!temp.Commit())
    throw EZipMaster(QStringLiteral("Cannot write \"%1\"").arg(target));
}

} // namespace

TZipMaster::TZipMaster(QObject *owner) : QObject(owner) {}

int TZipMaster::ZipCheck(const QString &fileName) const {
  const QString posix = ToPosix(fileName);
  QFile file(posix);
  if (posix.isEmpty() || !file.open(QIODevice::ReadOnly))
    return zcUnreadable;
  const int layout = CheckLayout(file);
  if (layout != zcSound)
    return layout;
  return CheckEntries(posix);
}

void TZipMaster::SetZipFileName(const QString &fileName) {
  FZipFileName = fileName;
  FDir.clear();
  const Archive za = OpenArchive(ToPosix(fileName), 0);
  if (!za)
    return;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    ZipDirEntry e;
    e.FileName = QString::fromUtf8(zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS));
    if (zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
      e.UncompressedSize = std::int64_t(st.size);
    FDir.push_back(e);
  }
}

int TZipMaster::Extract() {
  FExtracted.clear();
  const QString folder = ToPosix(ExtrBaseDir);
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    throw EZipMaster(QStringLiteral("The folder \"%1\" does not exist").arg(ExtrBaseDir));
  const Archive za = OpenArchive(ToPosix(FZipFileName), 0);
  if (!za)
    throw EZipMaster(QStringLiteral("Cannot open the archive \"%1\"").arg(FZipFileName));

  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const EntryKind kind = KindOf(QByteArray(zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW)));
    if (kind == EntryKind::Folder)
      continue;
    const QString stored = QString::fromUtf8(zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS));
    const QString name = LastPart(stored);
    if (!FSpecArgs.isEmpty() && !MatchesAny(name, FSpecArgs))
      continue;
    if (kind == EntryKind::NoFile)
      throw EZipMaster(QStringLiteral("An entry's name is no file name"));
    // The drive-letter view finds an existing file whose name differs only
    // in case, and the entry replaces it under that file's name.
    const QString target = ToPosix(IncludeTrailingBackslash(ExtrBaseDir) + name);
    const QFileInfo existing(target);
    if ((existing.exists() || existing.isSymLink()) && !ExtrOptions.testFlag(ExtrOverWrite))
      continue;
    WriteEntry(za.get(), zip_uint64_t(i), target);
    FExtracted << stored;
  }
  return int(FExtracted.size());
}

} // namespace plat
