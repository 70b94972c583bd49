// The FTP client's searches: folder listings read from the server, and one
// file looked up alone where the server can tell it without a listing.
#include "FtpClient.h"

#include "FtpClient_p.h"

#include "DosDateTime.h"
#include "FileSys.h"
#include "FtpListing.h"

#include <QDateTime>

#include <curl/curl.h>

#include <algorithm>

namespace plat {

struct FtpFindState {
  std::vector<FtpEntry> Entries;
  QByteArray Folder;  // the listed folder's path as sent, empty for the current one
  std::size_t Next = 0;
  QString Mask;
  QByteArray Name;  // a mask without wildcards: the bytes of the name it stands for
  bool Folders = false;

  // A name matches by its bytes, as a look-up of that one name finds it
  // (FindFile), also by a text whose entry reads otherwise by now.
  bool Matches(const FtpEntry &e) const { return Name.isEmpty() ? FtpNameMatches(e.Name, Mask) : e.Bytes == Name; }
};

namespace {

// The entries of a listing, each with the bytes of its name and its text
// (FtpNames.h). libcurl reads a listing as text and ends a line at a
// carriage return too, so a name that holds one (or a line feed) arrives in
// pieces: a line right after an entry that has no entry's shape continues
// its name, after a line feed in the break's place. The name then holds a
// line break, and is refused wherever a name is sent, never taken for the
// shorter name of its first piece.
std::vector<FtpEntry> ParseListing(const QByteArray &body, bool mlsd) {
  std::vector<FtpEntry> entries;
  const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
  const QList<QByteArray> lines = body.split('\n');
  bool afterEntry = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r'))
      line.chop(1);
    bool asLatin1 = false;
    const QString text = DecodeServerText(line, asLatin1);
    const bool last = i + 1 == lines.size();  // after the final line break
    if (afterEntry && !last && !HasEntryShape(text, mlsd)) {
      entries.back().Name += '\n' + text;
      entries.back().Bytes += '\n' + line;
      continue;
    }
    std::optional<FtpEntry> e = mlsd ? ParseMlsdLine(text) : ParseListLine(text, nowUtc);
    afterEntry = e.has_value();
    if (!e)
      continue;
    e->Bytes = asLatin1 ? e->Name.toLatin1() : e->Name.toUtf8();
    e->LinkTargetBytes = asLatin1 ? e->LinkTarget.toLatin1() : e->LinkTarget.toUtf8();
    entries.push_back(*e);
  }
  NameEntries(entries);
  return entries;
}

void Fill(FtpSearchRec &rec, const FtpEntry &e) {
  rec.Name = e.Name;
  rec.Size = e.Size;
  rec.Attr = e.IsDir ? faDirectory : faArchive;
  rec.Time = e.Modified.isValid() ? DateTimeToFileDate(e.Modified.toLocalTime()) : 0;
  if (rec.Time == -1)
    rec.Time = 0;
}

void Clear(FtpSearchRec &rec) {
  rec.Name.clear();
  rec.Time = 0;
  rec.Size = 0;
  rec.Attr = 0;
}

// A name every server reads alike when it stands alone as a command's
// argument: no mask to expand, no blank to trim, nothing that looks like an
// option of LIST.
bool IsPlainName(const QString &name) {
  static const QString special = QStringLiteral("*?[]{}");
  if (name.isEmpty() || name.startsWith('-') || name.trimmed() != name)
    return false;
  return std::none_of(name.begin(), name.end(), [](QChar c) { return special.contains(c); });
}

// The entry of a one-name look-up, by the bytes of the name that was sent:
// a listing may name it by its path.
bool NamesEntry(const FtpEntry &e, const QByteArray &name) {
  return !e.IsDir && e.Bytes.mid(e.Bytes.lastIndexOf('/') + 1) == name;
}

// The fact lines of MLST's reply, as MLSD lines. A fact line names the
// entry by its path, whose parts may each be in an encoding of their own:
// the name alone is read, as a listing of its folder would give it.
QByteArray FactLines(const std::vector<QByteArray> &replies) {
  QByteArray facts;
  for (const QByteArray &line : replies) {
    const qsizetype blank = line.indexOf(' ', 1);
    if (line.startsWith(' ') && blank > 0)
      facts += line.mid(1, blank) + line.mid(std::max(blank, line.lastIndexOf('/')) + 1) + '\n';
  }
  return facts;
}

// The folder part of a path's bytes: "" for a bare name, "/" for one in
// the root.
QByteArray FolderOf(const QByteArray &path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray() : slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray InFolder(const QByteArray &folder, const QByteArray &name) {
  if (folder.isEmpty())
    return name;
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

int FtpClient::FindFirst(const QString &searchPath, int attr, FtpSearchRec &rec) {
  FindClose(rec);
  Clear(rec);
  QString path = searchPath;
  path.replace('\\', '/');
  const qsizetype slash = path.lastIndexOf('/');
  const QString folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
  if (!NeedConnection() || BadArgument(path))
    return static_cast<int>(FLastError);
  auto state = std::make_shared<FtpFindState>();
  state->Folder = ServerBytes(folder);
  if (!ListFolder(state->Folder, FromLogOnFolder(folder, FCurrentFolder), state->Entries))
    return static_cast<int>(FLastError);
  state->Mask = path.mid(slash + 1);
  if (!state->Mask.isEmpty() && !state->Mask.contains('*') && !state->Mask.contains('?')) {
    const QByteArray bytes = ServerBytes(path);
    state->Name = bytes.mid(bytes.lastIndexOf('/') + 1);
  }
  state->Folders = (attr & faDirectory) != 0;
  rec.Handle = std::move(state);
  return FindNext(rec);
}

int FtpClient::FindNext(FtpSearchRec &rec) {
  FtpFindState *s = rec.Handle.get();
  while (s && s->Next < s->Entries.size()) {
    FtpEntry &e = s->Entries[s->Next++];
    // An upload's temporary file is no file of anyone's yet.
    if (!s->Matches(e) || IsUploadTemporaryName(e.Name))
      continue;
    if (e.IsLink)
      SeeThroughLink(s->Folder, e);
    if (e.IsSlink)
      FollowSlink(s->Folder, e);
    if (e.IsOther || (e.IsDir && !s->Folders))
      continue;
    Fill(rec, e);
    if (!s->Name.isEmpty())
      rec.Name = s->Mask;  // the name as asked for
    FLastError = 0;
    return 0;
  }
  Clear(rec);
  FLastError = ERROR_NO_MORE_FILES;
  return static_cast<int>(FLastError);
}

void FtpClient::FindClose(FtpSearchRec &rec) { rec.Handle.reset(); }

int FtpClient::FindFile(const QString &searchPath, FtpSearchRec &rec) {
  QString path = searchPath;
  path.replace('\\', '/');
  const QString name = path.mid(path.lastIndexOf('/') + 1);
  if (!IsPlainName(name))
    return FindFirst(searchPath, 0, rec);
  FindClose(rec);
  Clear(rec);
  if (!NeedConnection() || BadArgument(path))
    return static_cast<int>(FLastError);
  if (IsUploadTemporaryName(name)) {  // as the folder's search leaves it out
    FLastError = ERROR_NO_MORE_FILES;
    return static_cast<int>(FLastError);
  }
  const QByteArray bytes = ServerBytes(path);
  std::vector<FtpEntry> entries;
  switch (LookUpOne(bytes, entries)) {
  case LookUp::Failed:
    return static_cast<int>(FLastError);
  case LookUp::Unclear:
    return FindFirst(searchPath, 0, rec);
  case LookUp::Answered:
    break;
  }
  const QByteArray nameBytes = bytes.mid(bytes.lastIndexOf('/') + 1);
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const FtpEntry &e) { return NamesEntry(e, nameBytes); });
  if (found != entries.end() && found->IsSlink)
    FollowSlink(FolderOf(bytes), *found);
  if (found == entries.end() || found->IsOther || found->IsDir) {
    FLastError = ERROR_NO_MORE_FILES;
    return static_cast<int>(FLastError);
  }
  Fill(rec, *found);
  rec.Name = name;
  FLastError = 0;
  return 0;
}

// A folder's entries, from the server; what it holds is noted for the
// bytes of its names. `folder` is the folder's path from the log-on folder.
bool FtpClient::ListFolder(const QByteArray &folderBytes, const QString &folder, std::vector<FtpEntry> &entries) {
  QByteArray body;
  if (!ReadListing(folderBytes, body))
    return false;
  entries = ParseListing(body, FOffersMlsd);
  FNames.Listed(folder, entries);
  return true;
}

// A LIST line does not tell what a link names. One that MDTM cannot take
// for a file names a folder (or nothing), and counts as a folder, as MLSD
// lists a link to one; without MDTM it stays a file.
void FtpClient::SeeThroughLink(const QByteArray &folder, FtpEntry &e) {
  e.IsLink = false;
  if (FOffersMdtm && ReplyTo("MDTM " + InFolder(folder, e.Bytes)) == Reply::Refused)
    e.IsDir = true;
}

// An MLSD entry of a link that names its target is what the target is, by
// MLST of the target (relative to the link's folder); a link to a link is
// followed no further. One that names no target, or whose target the
// server cannot look up, is neither a file nor a folder.
void FtpClient::FollowSlink(const QByteArray &folder, FtpEntry &e) {
  e.IsSlink = false;
  e.IsOther = true;
  if (e.LinkTargetBytes.isEmpty() || !FOffersMlst)
    return;
  const QByteArray &target = e.LinkTargetBytes;
  if (ReplyTo("MLST " + (target.startsWith('/') ? target : InFolder(folder, target))) != Reply::Accepted)
    return;
  const std::vector<FtpEntry> facts = ParseListing(FactLines(FReplies), true);
  if (facts.size() != 1 || facts.front().IsSlink)
    return;
  e.IsOther = false;
  e.IsDir = facts.front().IsDir;
  e.Size = facts.front().Size;
  e.Modified = facts.front().Modified;
}

// The folder's listing, MLSD where the server offers it; an empty folder
// is the server's current one.
bool FtpClient::ReadListing(const QByteArray &folder, QByteArray &body) {
  const QByteArray urlPath = folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
  const int rc = PerformAt(urlPath, [&](void *h) {
    if (FOffersMlsd)
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
    KeepBody(h, body);
  });
  return Finish(rc);
}

// The entries that a look-up of one path (its bytes) gives: MLST's fact
// line, on the control connection. Without MLST a listing of that one name
// shows a folder's content in the folder's place, which can look just like
// a file, and servers list a link in ways of their own; so MDTM first tells
// whether the name is a file at all (a folder, a link to one and nothing
// are not), and then the listing of the name gives its details. When that
// listing holds no entry of the name (a link, on some servers), or the
// server offers no MDTM, the look-up cannot tell.
FtpClient::LookUp FtpClient::LookUpOne(const QByteArray &path, std::vector<FtpEntry> &entries) {
  if (FOffersMlst) {
    const Reply reply = ReplyTo("MLST " + path);
    if (reply != Reply::Accepted)
      return reply == Reply::Refused ? LookUp::Answered : LookUp::Failed;
    entries = ParseListing(FactLines(FReplies), true);
    return LookUp::Answered;
  }
  if (!FOffersMdtm)
    return LookUp::Unclear;
  const Reply fileTime = ReplyTo("MDTM " + path);
  if (fileTime != Reply::Accepted)
    return fileTime == Reply::Refused ? LookUp::Answered : LookUp::Failed;
  QByteArray body;
  const QByteArray request = "LIST " + path;
  const int rc = PerformAt(QByteArray(), [&](void *h) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.constData());
    KeepBody(h, body);
  });
  if (!Finish(rc))
    return LookUp::Failed;
  entries = ParseListing(body, false);
  const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
  const bool listed =
      std::any_of(entries.begin(), entries.end(), [&](const FtpEntry &e) { return NamesEntry(e, name); });
  return listed ? LookUp::Answered : LookUp::Unclear;
}

} // namespace plat
