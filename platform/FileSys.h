// Windows-semantics file calls on the drive-letter view (Paths.h): every
// path argument is Windows-form.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace plat {

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;    // a name that begins with "."
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;   // every plain file
constexpr int faAnyFile = 0x3F;

struct FindState;

// The class library's file search record.
struct TSearchRec {
  QString Name;
  std::int32_t Time = 0;   // DOS date-time of the last change
  std::int64_t Size = 0;
  int Attr = 0;
  int ExcludeAttr = 0;
  std::shared_ptr<FindState> Handle;
};

// Searches the folder of `pathMask` for names matching its last part under
// Windows mask rules ("*", "?", "*.*" matching every name), without regard
// to case. Plain files are always candidates; folders, hidden and system
// entries only when `attr` includes them. "." and ".." are reported for a
// folder search as Windows does, and so is a link whose target is gone: a
// plain file of no size, dated by the link. Answers 0 and fills `rec` with
// the first match, else a non-zero error (2 no match or no folder).
int FindFirst(const QString &pathMask, int attr, TSearchRec &rec);
int FindNext(TSearchRec &rec);
void FindClose(TSearchRec &rec);

// Whether `name` matches the Windows mask `mask`, without regard to case.
bool MatchesMask(const QString &name, const QString &mask);

bool FileExists(const QString &path);       // a file, not a folder
bool DirectoryExists(const QString &path);
int FileGetAttr(const QString &path);        // -1 when it does not exist
int FileSetAttr(const QString &path, int attr);  // 0 on success; only faReadOnly changes anything
std::int32_t FileAge(const QString &path);   // DOS date-time, -1 when missing
int FileSetDate(const QString &path, std::int32_t dosTime);  // 0 on success
std::int64_t FileSize(const QString &path);  // -1 when missing

// Win32 CopyFile: false when the source is no regular file (missing, a
// folder, a FIFO, a device), when the target is a folder or read-only, or
// when `failIfExists` is set and a file has the target's name, also one
// that appears while the copy is written. The copy keeps the source's time.
bool CopyFile(const QString &source, const QString &target, bool failIfExists);
// Files only; false for a read-only file. A link is deleted as itself
// (one whose target is gone too); a link to a folder counts as a folder.
bool DeleteFile(const QString &path);
bool CreateDir(const QString &path);         // one level
bool RemoveDir(const QString &path);         // only when empty

QString GetCurrentDir();                     // no trailing "\" (but "Z:\" for the root)
bool SetCurrentDir(const QString &path);
// The user's own temporary folder, with a trailing "\": as the system's is
// shared by every user, a private folder of this user's in it (made when
// missing, checked each time, see PrivateFolder.h); empty when it cannot be
// had.
QString GetTempPath();
QString ExeDir();                            // the program's folder, with a trailing "\"
QString ExeName();                           // the program's own file, Windows-form

} // namespace plat
