// Server names as bytes: reading them, and writing server paths back.
#include "FtpNames.h"

#include <QStringDecoder>
#include <QStringList>

namespace plat {

QString DecodeServerText(const QByteArray &bytes, bool &asLatin1) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  asLatin1 = utf8.hasError();
  return asLatin1 ? QString::fromLatin1(bytes) : text;
}

void FtpServerNames::Listed(const QString &name, bool asLatin1) {
  if (asLatin1)
    FLatin1.insert(name);
  else
    FLatin1.remove(name);
}

QByteArray FtpServerNames::Encode(const QString &serverPath) const {
  QByteArray bytes;
  const QStringList parts = serverPath.split('/');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0)
      bytes += '/';
    bytes += FLatin1.contains(parts[i]) ? parts[i].toLatin1() : parts[i].toUtf8();
  }
  return bytes;
}

} // namespace plat
