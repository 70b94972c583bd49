// Reading FTP folder listings: MLSD lines, and LIST lines in the Unix
// ("ls -l") and DOS (Windows server) forms; and the name masks of a search.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace plat {

struct FtpEntry {
  QString Name;
  bool IsDir = false;
  bool IsLink = false;  // a LIST line of a link, which does not tell what it names
  // An MLSD entry of a link ("type=OS.unix=slink:target"): what it names is
  // to be looked up; `LinkTarget` is empty where the entry does not tell.
  bool IsSlink = false;
  QString LinkTarget;
  QByteArray LinkTargetBytes;  // as the server sent it
  bool IsOther = false;        // neither a file nor a folder (a link that leads nowhere known)
  std::int64_t Size = 0;
  QDateTime Modified;  // invalid when the line gives no time
  QByteArray Bytes;    // the name as the server sent it (FtpNames.h)
};

// One MLSD line ("type=file;size=3;modify=20210305123456; name"); times are
// UTC as the standard has them. Nothing for the listed folder itself and its
// parent ("type=cdir", "type=pdir") or for a line that is not an entry.
std::optional<FtpEntry> ParseMlsdLine(const QString &line);

// One LIST line in the Unix or the DOS form; nothing for "total" lines, "."
// and "..", and anything else that is not an entry. Unix times are taken as
// UTC, which is what Unix servers send unless set otherwise; a Unix time
// without a year falls in the latest year that does not put it more than a
// day after `nowUtc`. DOS times are the server's local time, taken as ours.
std::optional<FtpEntry> ParseListLine(const QString &line, const QDateTime &nowUtc);

// Whether a line has the shape of an entry line of an MLSD listing (facts,
// a blank and a name) or of a LIST listing (Unix or DOS form), also where
// it is one that is left out ("type=cdir", "." and "..").
bool HasEntryShape(const QString &line, bool mlsd);

// Whether `name` matches `mask`: "*" any run of characters, "?" any one,
// everything else exactly (server names are case-sensitive). An empty mask,
// "*" and "*.*" match every name.
bool FtpNameMatches(const QString &name, const QString &mask);

} // namespace plat
