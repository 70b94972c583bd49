// The names on an FTP server are bytes, in whatever encoding the system
// that wrote them used, and servers pass them on as they are. A name is
// read as UTF-8 when its bytes are valid UTF-8 and as Latin-1 otherwise,
// which takes every byte as one character and loses none; a name read as
// Latin-1 goes back to the server in those same bytes, so every listed
// file can be fetched, tested and deleted.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace plat {

// A line the server sent: UTF-8 when valid, else Latin-1 (`asLatin1` tells).
QString DecodeServerText(const QByteArray &bytes, bool &asLatin1);

// The names one session's listings gave, and the bytes of server paths.
class FtpServerNames {
public:
  // Notes how the latest listing that showed `name` gave it.
  void Listed(const QString &name, bool asLatin1);
  // The bytes of a server path: every part between "/" in the bytes its
  // listing gave it, UTF-8 for a part no listing gave in Latin-1.
  QByteArray Encode(const QString &serverPath) const;
  void Clear() { FLatin1.clear(); }

private:
  QSet<QString> FLatin1;
};

} // namespace plat
