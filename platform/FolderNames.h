// The names of local folders, for matching a name without regard to case.
// A wildcard copy into one folder looks up every new name in it; reading
// the whole folder for each would make the copy's cost per file grow with
// the folder. So a folder's names are read once and kept, on a local file
// system, while an inotify watch on that very folder tells every entry made,
// removed or renamed in it, by this program or any other; elsewhere (NFS,
// SMB, FUSE, where another machine can change the folder unseen) the names
// are read for each look-up. The names kept in all folders together are
// bounded, so the memory they take stays small; a folder whose names do not
// fit is read for each look-up too.
#pragma once

#include <QString>

namespace plat {

// The entry of the POSIX folder `folder` whose name equals `name` without
// regard to case (the first one read when there are several); empty when
// none does or the folder cannot be read. The answer is that of reading the
// folder now: a kept name list is used only while nothing can have changed
// it unseen.
QString CaseInsensitiveEntry(const QString &folder, const QString &name);

// How many names are kept now, in all folders together.
qsizetype KeptFolderNames();

} // namespace plat
