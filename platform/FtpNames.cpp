// Server names as bytes: reading them, and writing server paths back.
#include "FtpNames.h"

#include <QList>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace plat {

namespace {

constexpr char16_t kKeptApart = 0xDC00;  // + a byte beyond ASCII

bool IsAscii(const QString &s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// For names whose Latin-1 text is already taken by a UTF-8 name in the same folder. ASCII bytes
// stay readable: the bytes 63 61 66 E9 become "caf" followed by U+DCE9, and OwnBytes turns that
// back into the same four bytes.
QString KeptApart(const QByteArray &bytes) {
  QString text;
  for (char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    text += byte < 0x80 ? QChar(byte) : QChar(static_cast<char16_t>(kKeptApart + byte));
  }
  return text;
}

// The texts of one folder's names, in their order.
QStringList TextsOf(const QList<QByteArray> &names) {
  // Two passes are needed, because the UTF-8 name that a Latin-1 one collides with may come later
  // in the list. Only the Latin-1 name is rewritten; the UTF-8 one keeps its plain text.
  QStringList texts;
  QList<bool> latin1;
  QSet<QString> utf8;
  for (const QByteArray &name : names) {
    bool asLatin1 = false;
    texts << DecodeServerText(name, asLatin1);
    latin1 << asLatin1;
    if (!asLatin1)
      utf8.insert(texts.back());
  }
  for (qsizetype i = 0; i < names.size(); ++i)
    if (latin1[i] && utf8.contains(texts[i]))
      texts[i] = KeptApart(names[i]);
  return texts;
}

// The bytes a name stands for by itself: each byte kept apart as that byte,
// everything else as UTF-8.
QByteArray OwnBytes(const QString &name) {
  QByteArray bytes;
  QString run;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    // A low surrogate right after a high one is half of an ordinary character, not a kept byte:
    // U+1F480 is stored as D83D DC80, and its second half must not become the byte 80.
    const bool kept =
        c >= kKeptApart + 0x80 && c <= kKeptApart + 0xFF && !(i > 0 && name[i - 1].isHighSurrogate());
    if (!kept) {
      run += name[i];
      continue;
    }
    // The pending run is converted as a whole, so surrogate pairs stay together, and before the
    // kept byte is added, so the order holds.
    bytes += run.toUtf8();
    run.clear();
    bytes += static_cast<char>(c - kKeptApart);
  }
  return bytes + run.toUtf8();
}

// Empty parts add nothing, so doubled and trailing slashes vanish from folder keys: "/a//b/" is
// known as "/a/b".
QString Join(const QString &folder, const QString &part) {
  if (part.isEmpty())
    return folder;
  if (folder.isEmpty())
    return part;
  return folder.endsWith('/') ? folder + part : folder + '/' + part;
}

} // namespace

QString DecodeServerText(const QByteArray &bytes, bool &asLatin1) {
  // Stateless makes a sequence cut off at the end an error instead of input held for a later call.
  // Decoding happens when the result becomes a QString, so hasError is asked only after that.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  asLatin1 = utf8.hasError();
  return asLatin1 ? QString::fromLatin1(bytes) : text;
}

void NameEntries(std::vector<FtpEntry> &entries) {
  QList<QByteArray> names;
  for (const FtpEntry &e : entries)
    names << e.Bytes;
  const QStringList texts = TextsOf(names);
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i].Name = texts[static_cast<qsizetype>(i)];
}

QString FromLogOnFolder(const QString &path, const QString &base) {
  const bool absolute = path.startsWith('/');
  QString folder = absolute ? QStringLiteral("/") : base;
  for (const QString &part : path.split('/'))
    folder = Join(folder, part);
  return folder;
}

// The entries need their texts from NameEntries first, since the text is the key. An empty listing
// still makes the folder known, so Encode does not list it again.
void FtpServerNames::Listed(const QString &folder, const std::vector<FtpEntry> &entries) {
  QHash<QString, QByteArray> &names = FFolders[folder];
  names.clear();
  for (const FtpEntry &e : entries)
    names.insert(e.Name, e.Bytes);
}

void FtpServerNames::Removed(const QString &path, const QString &base) {
  const QString gone = FromLogOnFolder(path, base);
  // The added "/" limits the match to real subfolders: removing "/a" forgets "/a" and "/a/b" but
  // keeps "/ab".
  for (auto it = FFolders.begin(); it != FFolders.end();)
    it = it.key() == gone || it.key().startsWith(gone + '/') ? FFolders.erase(it) : std::next(it);
  const qsizetype slash = gone.lastIndexOf('/');
  const auto folder = FFolders.find(slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : gone.left(slash));
  if (folder == FFolders.end() || !folder->remove(gone.mid(slash + 1)))
    return;
  // What is left reads as a listing would give it now: a Latin-1 name kept
  // apart from the one removed reads plainly again.
  const QList<QByteArray> bytes = folder->values();
  const QStringList texts = TextsOf(bytes);
  folder->clear();
  for (qsizetype i = 0; i < bytes.size(); ++i)
    folder->insert(texts[i], bytes[i]);
}

// Two paths grow side by side: `bytes`, which goes to the server with its slashes as given, and
// `folder`, the normalized key for FFolders.
QByteArray FtpServerNames::Encode(const QString &path, const QString &base, const Lister &list) {
  const bool absolute = path.startsWith('/');
  QString folder = absolute ? QStringLiteral("/") : base;
  QByteArray bytes = absolute ? QByteArrayLiteral("/") : QByteArray();
  const QStringList parts = path.mid(absolute ? 1 : 0).split('/');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0)
      bytes += '/';
    if (IsAscii(parts[i])) {
      bytes += parts[i].toLatin1();
    } else {
      // The callback may change FFolders through Listed, so no iterator or reference into it is
      // held across the call. If it notes nothing, Bytes falls back to OwnBytes.
      if (!FFolders.contains(folder))
        list(bytes, folder);
      bytes += Bytes(folder, parts[i]);
    }
    folder = Join(folder, parts[i]);
  }
  return bytes;
}

QByteArray FtpServerNames::Bytes(const QString &folder, const QString &name) const {
  const auto names = FFolders.constFind(folder);
  if (names != FFolders.constEnd()) {
    const auto found = names->constFind(name);
    if (found != names->constEnd())
      return *found;
  }
  return OwnBytes(name);
}

} // namespace plat
