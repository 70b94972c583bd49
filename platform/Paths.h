// The drive-letter view: local paths inside the program are Windows-form
// ("Z:\home\me\pkg\x.dat", "\ProgramFiles", bare names) and are mapped onto
// the POSIX file system here.
//
// "Z:" is the POSIX root; "C:" is the user's home folder unless mapped
// otherwise; other letters exist only once mapped. A path whose second
// character is ":", or whose first part ends in ":", names a drive ("1:",
// "_:", "ab:" and "#:" too), and a drive that is no mapped letter names
// nothing, so its ".." parts lead nowhere. "\" and "/" both separate. A
// name that does not exist exactly is matched without regard to case, as
// Windows does, so packages made on Windows work.
#pragma once

#include <QChar>
#include <QString>

namespace plat {

// The POSIX path for a Windows-form path (relative paths against the current
// folder, a drive-relative one such as "C:x" from the drive's root; empty
// parts dropped before ".." takes the part before it, as POSIX reads "a//..");
// empty for a path on a drive the view does not map. Existing names are
// matched without regard to case; the rest is kept as written.
QString ToPosix(const QString &winPath);

// The Windows form ("Z:\...") of an absolute POSIX path.
QString ToWindows(const QString &posixPath);

// A command-line path in either form, turned into the Windows form.
QString ArgToWindows(const QString &arg);

// Maps drive `letter` onto a POSIX folder; an empty folder unmaps it.
void MapDrive(QChar letter, const QString &posixRoot);

// Where a path with a drive ("X:\...", "X:...") leads, written so that it
// can be judged by its text: read as ToPosix reads it ("/" made "\", empty
// parts dropped, "." and ".." resolved, a drive-relative path from the
// drive's root), the links of its deepest existing folder followed as the
// kernel will follow them, and a place that lies in the folder drive C: maps
// to written on C:, whatever letter wrote it ("Z:\home\me\x" is "C:\x"
// while C: is /home/me). Elsewhere the path is given resolved on its own
// letter. A trailing "\" stays. A path without a drive ("\x", "#:\x", bare
// names) is returned as given.
QString DriveCForm(const QString &path);

// The class library's path text helpers, on "\" (and ":") as Windows does.
QString IncludeTrailingBackslash(const QString &path);
QString ExcludeTrailingBackslash(const QString &path);
QString ExtractFilePath(const QString &path);   // up to and including the last "\" or ":"
QString ExtractFileName(const QString &path);   // after the last "\" or ":"
QString ExtractFileExt(const QString &path);    // from the last "." of the name on, "" when none
QString ExpandFileName(const QString &path);    // absolute, resolved as ToPosix reads it, no case matched

} // namespace plat
