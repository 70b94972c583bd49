// A whole file written anew beside the one it replaces and put in its place
// only once every byte is on disk.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace plat {

// Writes a file whole, so that its name holds either the old file, byte for
// byte, or every byte of the new one:
// - Open creates a private temporary file with a hidden name in the
//   target's folder (never through a link of that name).
// - Write goes straight to the descriptor, so a short or failed write (a
//   full disk, a file-size limit) is seen at once; after the first failure
//   every further call fails too.
// - Commit syncs the file when it replaces an existing one (whose bytes a
//   crash right after the rename could otherwise cost), closes it, gives it
//   its mode and renames it over the target. The rename replaces a symbolic
//   link of the target's name as itself; nothing is ever written through one.
//   The running program's own file is never replaced (Error() ETXTBSY),
//   nor a read-only file (Error() EACCES; read-only is the owner's write bit
//   of what the name leads to, as the file's attribute reads), which Open
//   already refuses and Commit judges again.
// - A file system that keeps no modes (FAT) refuses every mode change: the
//   file then has the mode that file system gives all its files.
// A file that fails, is cancelled or goes uncommitted is removed; the target
// is then as it was. Error() holds the errno of the first failure.
class TReplacingFile {
public:
  // `target` is a POSIX path; nothing happens before Open.
  explicit TReplacingFile(const QString &target);
  ~TReplacingFile();  // cancels a file that was not committed
  TReplacingFile(const TReplacingFile &) = delete;
  TReplacingFile &operator=(const TReplacingFile &) = delete;

  bool Open();
  bool Write(const char *data, std::int64_t size);
  bool Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }

  // What the committed file gets instead of the defaults: permission bits
  // (by default a replaced file's own, else 0666 less the umask) and the
  // modification time in seconds since the epoch (by default the commit's).
  void SetPermissions(unsigned mode) { FMode = mode; }
  void SetModificationTime(std::int64_t seconds) { FModified = seconds; }

  // Puts the file in place of the target.
  bool Commit();
  // Puts the file in place only when nothing has the target's name yet
  // (Error() is then EEXIST), also not a file that appears meanwhile;
  // always synced. Where the file system cannot rename so in one step
  // (FAT through FUSE), the name is first taken by an empty file of its
  // own, which the rename then replaces.
  bool CommitNew();
  // Removes the temporary file; the target stays as it was.
  void Cancel();

  // The temporary file's path (POSIX) while it is open and holds every
  // byte written; empty before Open and after a failure, Cancel or Commit.
  QString TemporaryPath() const;

  bool Failed() const { return FError != 0; }
  int Error() const { return FError; }
  QString ErrorString() const;  // the system's text for Error()

private:
  bool Fail(int error);
  bool TargetIsReadOnly() const;
  bool Close(bool sync, unsigned mode);
  std::optional<unsigned> ExistingMode() const;

  QByteArray FTargetBytes;  // the target in the file system's encoding
  QByteArray FTemp;         // the temporary file's path, while it exists
  int FFd = -1;
  int FError = 0;
  unsigned FDefaultMode = 0644;
  std::optional<unsigned> FMode;
  std::optional<std::int64_t> FModified;
};

} // namespace plat
