// The stand-in for ShellExecute.
#pragma once

#include "WinTypes.h"

#include <QString>

namespace plat {

constexpr int SW_SHOWNORMAL = 1;

// "open" on a web or mail address (or any document) runs xdg-open with it as
// one argument. "Open" (or "open") on an executable file starts it directly,
// with `params` split as a Windows command line (quotes group), in folder
// `dir` when given; never through a shell. Answers a value above 32 on
// success, else a ShellExecute error code: 2 file not found, 3 path not
// found, 5 access denied, 8 out of memory, 31 no associated program.
int ShellExecute(HWND owner, const QString &verb, const QString &file,
                 const QString &params, const QString &dir, int showCmd);

// Splits a Windows command line into arguments ("a b" groups, \" escapes).
QStringList SplitCommandLine(const QString &params);

} // namespace plat
