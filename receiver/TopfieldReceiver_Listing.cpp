// Directory listing and file search on the receiver: the listing in blocks
// of 114-byte entries, the walk over it with masks and attribute filters,
// and the search records.
#include "TopfieldReceiver.h"

#include "TopfieldReceiver_p.h"
#include "tfdllex.h"

#include "Clock.h"
#include "ConvertError.h"
#include "DosDateTime.h"
#include "FileSys.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

using namespace topfield;

namespace {

constexpr int kNameOffset = 14;
constexpr int kNameBytes = 94;
constexpr int kAttrOffset = 110;
constexpr std::uint8_t kTypeFolder = 1;
constexpr int kNoMatch = 2;       // the Windows error number for a file not found
constexpr int kNoFolder = 3;      // ... and for a path not found

void ClearSearchRec(TTopfieldSearchRec &SR) {
  SR.Time = 0;
  SR.WeekDay = 0;
  SR.Size = 0;
  SR.Attr = 0;
  SR.Name.clear();
  SR.ExcludeAttr = -1;
  SR.Node = nullptr;
  SR.Listing.reset();
}

// The MS-DOS form, 0 outside the years it can hold.
std::int32_t DosDateTime(const QDateTime &dt) { return std::max(plat::DateTimeToFileDate(dt), 0); }

// The entry's date and time, as the class library encodes them.
QDateTime EntryDateTime(const std::uint8_t *e, int &weekDay) {
  std::uint16_t year = 0;
  std::uint8_t month = 0, day = 0, fifth = 0;
  tfdllex::ExtractMjd(tfdllex::Get16bit(e), &year, &month, &day, &fifth);
  weekDay = fifth + 1;
  if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
    throw plat::EConvertError("Invalid argument to date encode");
  if (!QTime::isValid(e[2], e[3], e[4]))
    throw plat::EConvertError("Invalid argument to time encode");
  return QDateTime(QDate(year, month, day), QTime(e[2], e[3], e[4]));
}

} // namespace

TDirEntryNode::~TDirEntryNode() {
  // Unlinks the rest of the chain one node at a time, so that a long
  // listing is not freed by a recursion as deep as it is long.
  std::unique_ptr<TDirEntryNode> rest = std::move(Next);
  while (rest)
    rest = std::move(rest->Next);
}

void TTopfieldReceiver::FreeEntryNodes(TEntryChain &Head) { Head.reset(); }

// The search info is shared by the listing's nodes and goes with the last.
void TTopfieldReceiver::FreeEntryList(TEntryChain &Node) { FreeEntryNodes(Node); }

void TTopfieldReceiver::AppendNodes(TEntryChain &Head, TDirEntryNode *&Tail, const std::uint8_t *Data,
                                    int DataLen, const std::shared_ptr<const TFileSearchInfo> &Info) {
  for (int offset = 0; offset < DataLen; offset += TDirEntryNode::EntrySize) {
    auto node = std::make_unique<TDirEntryNode>();
    const int n = std::min(TDirEntryNode::EntrySize, DataLen - offset);
    std::memcpy(node->Entry.data(), Data + offset, static_cast<std::size_t>(n));
    // Data that ends inside an entry: the rest is the block's last byte.
    std::fill(node->Entry.begin() + n, node->Entry.end(), Data[DataLen - 1]);
    node->Info = Info;
    TDirEntryNode *added = node.get();
    node->Head = Head ? Head.get() : added;
    if (Tail)
      Tail->Next = std::move(node);
    else
      Head = std::move(node);
    Tail = added;
  }
}

bool TTopfieldReceiver::ReadDirectory(const QString &Dir, const QString &Mask, int ExcludeAttr,
                                      TEntryChain &Head, int &Code) {
  Code = errNotConnected;
  Head.reset();
  if (!FConnected)
    return false;
  const std::optional<QByteArray> dir = ReceiverBytes(Dir);
  if (!dir) {
    Code = errBadPathName;
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(FDeviceLock);
  if (!tfdllex::UsbCommandSend(cmdListDir, dir->constData(), static_cast<std::uint32_t>(dir->size() + 1))) {
    Code = FailureCode(0);
    return false;
  }
  auto info = std::make_shared<TFileSearchInfo>();
  info->Mask = Mask;
  info->DirMask = DirectoryMask(Mask);
  info->ExcludeAttr = ExcludeAttr;
  TDirEntryNode *tail = nullptr;
  int error = 0;
  for (;;) {
    std::uint32_t command = 0;
    const std::uint8_t *data = nullptr;
    int dataLen = 0;
    if (!ReadReply(kLargeReply, command, error, data, dataLen))
      break;
    if (command == rspDirEnd) {
      Code = 0;
      return true;
    }
    if (command != rspDirData) {
      error = 3;
      break;
    }
    AppendNodes(Head, tail, data, dataLen, info);
    if (!tfdllex::UsbCommandSend(rspSuccess, nullptr, 0)) {
      error = 0;
      break;
    }
  }
  Code = FailureCode(error);  // the nodes so far stay in Head for the caller
  return false;
}

bool TTopfieldReceiver::NextMatchingEntry(TDirEntryNode *Node, TTopfieldSearchRec &SR, int &Code) {
  Code = kNoMatch;
  for (TDirEntryNode *n = Node; n; n = n->Next.get()) {
    const std::uint8_t *e = n->Entry.data();
    const char *rawName = reinterpret_cast<const char *>(e + kNameOffset);
    const QString name = QString::fromLatin1(rawName, static_cast<qsizetype>(qstrnlen(rawName, kNameBytes)));
    int attr = static_cast<int>(tfdllex::Get32bit(e + kAttrOffset) >> 24);
    const bool dotDot = name == "..";
    if (e[5] == kTypeFolder)
      attr |= plat::faDirectory;
    if (dotDot)
      attr = plat::faDirectory;
    const QString &mask = (e[5] == kTypeFolder || dotDot) ? n->Info->DirMask : n->Info->Mask;
    bool match = false;
    try {
      match = MatchesFileMask(name, mask);
    } catch (const std::exception &) {
      Code = errMaskMatch;
      return false;
    }
    if (!match || (n->Info->ExcludeAttr & attr) != 0)
      continue;

    int weekDay = 1;
    QDateTime when = plat::Now();
    std::int64_t size = 0;
    if (!dotDot) {
      when = EntryDateTime(e, weekDay);
      size = static_cast<std::int64_t>((std::uint64_t(tfdllex::Get32bit(e + 6)) << 32) | tfdllex::Get32bit(e + 10));
    }
    SR.Name = name;
    SR.Attr = attr;
    SR.Node = n;
    SR.WeekDay = weekDay;
    SR.Time = DosDateTime(when);
    SR.ExcludeAttr = n->Info->ExcludeAttr;
    SR.Size = size;
    Code = 0;
    return true;
  }
  return false;
}

int TTopfieldReceiver::FindFirst(const QString &Path, int Attr, TTopfieldSearchRec &SR) {
  const QString full = ToReceiverPath(Path);
  const QString dir = ExtractPath(full);
  const QString name = ExtractName(full);
  ClearSearchRec(SR);
  if (name.isEmpty())
    return kNoMatch;
  if (dir.isEmpty())
    return kNoFolder;
  // Hidden, system, volume-label and folder entries only when asked for.
  const int excludeAttr = ~Attr & 0x1E;
  TEntryChain head;
  int code = errNotConnected;
  const bool listed = RetryWhileConnected(FConnected, FAttemptRetry, [&] {
    const bool ok = ReadDirectory(dir, name, excludeAttr, head, code);
    if (!ok)
      FreeEntryNodes(head);
    return ok;
  });
  if (!listed)
    return code;
  // An invalid entry date leaves here as an exception; `head` frees the listing.
  if (!NextMatchingEntry(head.get(), SR, code)) {
    FreeEntryList(head);
    return code;
  }
  SR.Listing = std::move(head);
  return 0;
}

int TTopfieldReceiver::FindNext(TTopfieldSearchRec &SR) {
  if (!SR.Node)
    return kNoMatch;
  int code = kNoMatch;
  return NextMatchingEntry(SR.Node->Next.get(), SR, code) ? 0 : kNoMatch;
}

void TTopfieldReceiver::FindClose(TTopfieldSearchRec &SR) {
  if (SR.Node)
    FreeEntryList(SR.Listing);
  ClearSearchRec(SR);
}

QString TTopfieldReceiver::DirectoryMask(const QString &Mask) {
  const QString ext = ExtractExt(Mask);
  const bool anyExt = std::all_of(ext.begin() + std::min<qsizetype>(1, ext.size()), ext.end(),
                                  [](QChar c) { return c == '*' || c == '?'; });
  return anyExt ? Mask.left(Mask.size() - ext.size()) : Mask;
}

bool TTopfieldReceiver::MatchesFileMask(const QString &Name, const QString &Mask) {
  const qsizetype nameDot = Name.lastIndexOf('.');
  const qsizetype maskDot = Mask.lastIndexOf('.');
  const QString nameBase = nameDot < 0 ? Name : Name.left(nameDot);
  const QString nameExt = nameDot < 0 ? QString() : Name.mid(nameDot + 1);
  const QString maskBase = maskDot < 0 ? Mask : Mask.left(maskDot);
  const QString maskExt = maskDot < 0 ? QStringLiteral("*") : Mask.mid(maskDot + 1);
  return MatchWildcardPart(nameBase, maskBase) && MatchWildcardPart(nameExt, maskExt);
}

// Positions count from 1 as in the name and mask texts. A '*' looks for the
// segment after it at its first occurrence in the whole name, taken
// literally, and matching goes on from there.
bool TTopfieldReceiver::MatchWildcardPart(const QString &S, const QString &M) {
  const qsizetype lenS = S.size(), lenM = M.size();
  qsizetype j = 1;
  for (qsizetype i = 1; i <= lenM; ++i, ++j) {
    const QChar c = M[i - 1];
    if (c == '*') {
      if (i == lenM)
        return true;
      qsizetype k = i + 1;
      while (k < lenM && M[k] != '*')  // M[k] is the 1-based M[k + 1]
        ++k;
      const qsizetype p = S.indexOf(M.mid(i, k - i)) + 1;
      if (p == 0)
        return false;
      j = p - 1;
      continue;
    }
    if (c == '?')
      continue;
    if (j > lenS || S[j - 1] != c)
      return false;
  }
  return j > lenS;
}
