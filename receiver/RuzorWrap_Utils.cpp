// Wrapper utilities.
#include "RuzorWrap_Utils.h"

#include "Clock.h"
#include "EventLoop.h"
#include "FileSys.h"
#include "Shell.h"

#include <algorithm>
#include <cmath>
#include <map>

// Helpers for paths, waiting, file attributes and program starts, none of which keeps state
// between calls beyond a constant text table. A program start runs from ExecuteFile through
// ShellExecuteMsg to ShellResultToText, so its caller gets words rather than a number.
void SplitPath(const QString &Path, QString &Dir, QString &Name) {
  Dir = Path;
  Dir.replace('/', '\\');
  const qsizetype last = Dir.lastIndexOf('\\');
  // Dir keeps its final backslash: "#:\DataFiles\x.rec" gives "#:\DataFiles\" and "x.rec". With no
  // separator, last is -1, so the whole path becomes Name and Dir ends up empty.
  Name = Dir.mid(last + 1);
  if (!Name.isEmpty())
    Dir.chop(Name.size());
}

// Waits while messages are handled, so event handlers may run before it returns. Fractions of a
// millisecond are dropped; 0.6 waits 600 ms.
void Delay(double Seconds) {
  const auto span = static_cast<std::int64_t>(std::trunc(Seconds * 1000.0));
  const std::uint32_t deadline = plat::GetTickCount() + static_cast<std::uint32_t>(span);
  // The first step always runs. Later steps block for the next message, at
  // most until the deadline: messages are still handled the moment they
  // arrive, without waking every 5 ms for nothing.
  double step = 5;
  for (;;) {
    plat::WaitForMessages(step);
    const std::uint32_t now = plat::GetTickCount();
    if (now >= deadline)
      return;
    // Ends the wait early once the application is terminating.
    if (plat::Terminated())
      return;
    // now is below deadline here, so the unsigned subtraction cannot wrap. The 50 ms cap bounds
    // the time between termination checks.
    step = std::min<double>(deadline - now, 50);
  }
}

void ClearReadOnlyAttr(const QString &Path) {
  // Paths starting with '#' lie on the receiver and have no local attributes.
  if (Path.isEmpty() || Path.startsWith('#'))
    return;
  const int attr = plat::FileGetAttr(Path);
  // The sign is tested first, as a negative value would otherwise pass for set attribute bits.
  if (attr < 0 || !(attr & plat::faReadOnly))
    return;
  plat::FileSetAttr(Path, attr & ~plat::faReadOnly);
}

void ShellResultToText(int Result, QString &ResultText) {
  static const std::map<int, const char *> texts{
      {0, "The operating system is out of memory or resources."},
      {2, "The specified file was not found."},
      {3, "The specified path was not found."},
      {5, "The operating system denied access to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The .exe file is invalid (non-Microsoft Win32\u00AE .exe or error in .exe image)."},
      {26, "A sharing violation occurred."},
      {27, "The file name association is incomplete or invalid."},
      {28, "The DDE transaction could not be completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30, "The Dynamic Data Exchange (DDE) transaction could not be completed because other DDE transactions were being processed."},
      {31, "There is no application associated with the given file name extension. This error will also be returned if you attempt to print a file that is not printable."},
      {32, "The specified dynamic-link library (DLL) was not found."},
  };
  if (Result > 32) {
    ResultText = QStringLiteral("OK");
    return;
  }
  // A code without an entry, such as 1, leaves ResultText as the caller passed it.
  const auto it = texts.find(Result);
  if (it != texts.end())
    ResultText = QString::fromUtf8(it->second);
}

void ShellExecuteMsg(const QString &File, const QString &Params, const QString &Dir,
                     plat::HWND Wnd, QString &ResultText) {
  ShellResultToText(plat::ShellExecute(Wnd, QStringLiteral("Open"), File, Params, Dir, plat::SW_SHOWNORMAL),
                    ResultText);
}

void ExecuteFile(const QString &File, const QString &Params, const QString &Dir,
                 plat::HWND Wnd, QString &ResultText) {
  ShellExecuteMsg(File, Params, Dir, Wnd, ResultText);
}
