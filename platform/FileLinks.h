// Symbolic links on the drive-letter view: the one kind of entry that
// Windows-form file calls would silently follow out of a folder.
#pragma once

#include <QString>

namespace plat {

// True when `path` (Windows-form) names a symbolic link itself, whatever it
// points to and whether or not that exists; a trailing "\" is ignored.
bool IsSymLink(const QString &path);

} // namespace plat
