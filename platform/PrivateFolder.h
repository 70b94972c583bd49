// Folders of the user's own, into which no other user can put a file or a
// link: the folder of the user's key and the user's temporary folder.
#pragma once

#include <QString>

namespace plat {

// Makes the folder `posixPath` with mode 0700 when it is missing (its
// parents as usual) and answers whether it is fit for private files: a
// real folder, not a link, that belongs to this user and that nobody else
// may read, write or enter.
bool MakePrivateFolder(const QString &posixPath);

// The same, answering why the folder is not fit, in words the user can act
// on; empty when it is.
QString PrivateFolderProblem(const QString &posixPath);

} // namespace plat
