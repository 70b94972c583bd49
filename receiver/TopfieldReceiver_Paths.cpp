// Receiver paths: "#:" removed, made canonical ("\" the only separator,
// "." and ".." resolved, the root "\"), and split into folder, name and
// extension.
#include "TopfieldReceiver.h"

#include "TopfieldReceiver_p.h"

#include <QStringList>

#include <algorithm>

namespace {

// Replaces every occurrence of `what` by `by`, in repeated passes until
// none is left.
void ReplaceAll(QString &s, const QString &what, const QString &by) {
  while (s.contains(what))
    s.replace(what, by);
}

} // namespace

QString TTopfieldReceiver::ToReceiverPath(const QString &Path) const {
  if (Path.size() >= 2 && Path[0] == QLatin1Char(FDriveChar) && Path[1] == ':')
    return ResolvePath(Path.mid(2));
  return ResolvePath(Path);
}

QString TTopfieldReceiver::ResolvePath(const QString &Path) const {
  if (Path.isEmpty())
    return {};
  QString p = Path;
  if (p[0] != '\\') {
    if (p.startsWith(".\\"))
      p.remove(0, 2);
    p = FCurrentDir + "\\" + p;
  }
  ReplaceAll(p, "\\.\\", "\\");
  const bool appended = !p.endsWith('\\');
  if (appended)
    p += '\\';
  ReplaceAll(p, "\\\\", "\\");

  QStringList parts = p.split('\\');
  parts.removeLast();  // the empty text after the final "\"
  QStringList kept;
  for (const QString &part : parts) {
    if (part != "..")
      kept << part;
    else if (kept.size() > 1)  // the root part stays
      kept.removeLast();
  }
  QString result;
  for (const QString &part : kept)
    result += part + '\\';
  if (appended && result.size() >= 2)
    result.chop(1);
  return result;
}

QString TTopfieldReceiver::ExtractPath(const QString &Path) { return Path.left(Path.lastIndexOf('\\') + 1); }

QString TTopfieldReceiver::ExtractName(const QString &Path) { return Path.mid(Path.lastIndexOf('\\') + 1); }

QString TTopfieldReceiver::ExtractExt(const QString &Path) {
  for (qsizetype i = Path.size() - 1; i >= 0; --i) {
    if (Path[i] == '.')
      return Path.mid(i);
    if (Path[i] == '\\')
      break;
  }
  return {};
}

std::optional<QByteArray> topfield::ReceiverBytes(const QString &Path) {
  const auto Fits = [](QChar c) { return c.unicode() > 0 && c.unicode() <= 0xFF; };
  if (!std::all_of(Path.begin(), Path.end(), Fits))
    return std::nullopt;
  return Path.toLatin1();
}
