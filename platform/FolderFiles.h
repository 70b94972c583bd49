// The files directly in one local folder, listed and deleted as entries of
// that very folder, through its open descriptor, never by a path made anew
// from a name: a name here may hold "\" or "..", which the drive-letter
// view would read as a path to somewhere else, and needs not be valid in
// the system's encoding.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace plat {

class TFolderFiles {
public:
  struct Entry {
    QByteArray Bytes;  // the name as the folder holds it
    QString Name;      // as shown
  };

  // Opens the Windows-form `folder`; nothing is listed when it cannot be.
  explicit TFolderFiles(const QString &folder);
  ~TFolderFiles();
  TFolderFiles(const TFolderFiles &) = delete;
  TFolderFiles &operator=(const TFolderFiles &) = delete;

  // Every entry that is no folder, hidden ones too, in the order of their
  // names: a link to a folder counts as a folder, a link to a file or one
  // whose target is gone as a file.
  std::vector<Entry> Files() const;

  // Deletes `entry` itself (a link as itself); false for a folder, a
  // read-only file (the owner's write bit of what it leads to), or an entry
  // that is gone.
  bool Delete(const Entry &entry) const;

private:
  int FFd = -1;
};

} // namespace plat
