// ShellExecute over xdg-open and direct process starts (never a shell).
#include "Shell.h"

#include "FileSys.h"
#include "Paths.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace plat {
namespace {

// Must stay above 32, because callers read a value up to 32 as an error code.
constexpr int kStarted = 42;

bool IsAddress(const QString &file) {
  static const QStringList prefixes{"http://", "https://", "ftp://", "mailto:", "www.", "file://"};
  for (const QString &p : prefixes)
    if (file.startsWith(p, Qt::CaseInsensitive))
      return true;
  return false;
}

// Success means only that xdg-open was started; what it then makes of the target is not seen here.
int OpenWithDesktop(const QString &target) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty())
    return 31;
  return QProcess::startDetached(opener, {target}) ? kStarted : 31;
}

} // namespace

// For example, x "b c" "" gives three arguments: x, b c and an empty one. A quote left open runs
// to the end of the text.
QStringList SplitCommandLine(const QString &params) {
  QStringList args;
  QString current;
  bool inQuotes = false;
  // Tells an argument that has begun from a mere gap: an empty pair of quotes sets it, a run of
  // blanks does not.
  bool any = false;
  for (qsizetype i = 0; i < params.size(); ++i) {
    const QChar c = params[i];
    // Only a backslash right before a quote is dropped, so C:\dir passes unchanged.
    if (c == '\\' && i + 1 < params.size() && params[i + 1] == '"') {
      current += '"';
      any = true;
      ++i;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any)
        args << current;
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any)
    args << current;
  return args;
}

int ShellExecute(HWND, const QString &verb, const QString &file, const QString &params,
                 const QString &dir, int) {
  if (verb.compare(QStringLiteral("open"), Qt::CaseInsensitive) != 0)
    return 31;
  if (file.isEmpty())
    return 2;
  if (IsAddress(file))
    return OpenWithDesktop(file);
  const QString base = dir.isEmpty() ? QString() : IncludeTrailingBackslash(dir);
  const bool absolute = file.size() >= 2 && (file[1] == ':' || file[0] == '\\' || file[0] == '/');
  const QString posix = ToPosix(absolute || base.isEmpty() ? file : base + file);
  const QFileInfo info(posix);
  // With the folder there and only the last part missing the answer is 2, otherwise 3.
  if (!info.exists())
    return QFileInfo(info.absolutePath()).isDir() ? 2 : 3;
  // A folder can carry the execute bit too, so it is told apart first and never started as a
  // program.
  if (info.isDir() || !info.isExecutable())
    return OpenWithDesktop(posix);
  const QString workDir = dir.isEmpty() ? QString() : ToPosix(dir);
  qint64 pid = 0;
  if (!QProcess::startDetached(posix, SplitCommandLine(params), workDir, &pid))
    return 5;
  return kStarted;
}

} // namespace plat
