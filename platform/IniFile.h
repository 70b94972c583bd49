// The settings-file class: the Windows profile (INI) text format, read and
// written with the profile functions' rules, kept in memory and saved whole.
//
// Rules, as the Windows profile functions apply them:
// - "[name]" lines open sections; "key=value" lines inside them are keys.
//   Section and key names are matched without regard to case, blanks around
//   them ignored; the first of two equal sections or keys is the one used.
// - A value is read without blanks at either end and without one pair of
//   enclosing single or double quotation marks.
// - Lines that are not keys (comments, blank lines, text before the first
//   section) and keys nobody writes are kept as they are.
// - A written key replaces its old line in place, keeping the file's
//   spelling of its name; a new key goes after the last line of its section
//   that is not blank; a new section goes at the end of the file.
// - A value is written up to its first CR, LF or NUL: what follows is not
//   written, so a value never spills onto lines of its own.
// - Integers are written in decimal and read as decimal with an optional
//   sign, or as hexadecimal after "0x" or "$"; anything else gives the
//   caller's default. Booleans are written as 1 or 0; any non-zero reads True.
// The file is written with CR LF line ends, through a temporary file that
// is then renamed over it (TReplacingFile), so a crash, a full disk or any
// other failed write never leaves half a settings file.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace plat {

class TIniFile {
public:
  // Reads `fileName` (Windows form) when it exists. A missing file is an
  // empty one; a file that exists but cannot be read is empty too, and
  // ReadFailed() tells so.
  explicit TIniFile(const QString &fileName);

  QString FileName() const { return FFileName; }
  bool ReadFailed() const { return FReadFailed; }

  QString ReadString(const QString &section, const QString &ident,
                     const QString &defaultValue) const;
  int ReadInteger(const QString &section, const QString &ident,
                  int defaultValue) const;
  bool ReadBool(const QString &section, const QString &ident,
                bool defaultValue) const;

  void WriteString(const QString &section, const QString &ident,
                   const QString &value);
  void WriteInteger(const QString &section, const QString &ident, int value);
  void WriteBool(const QString &section, const QString &ident, bool value);

  // Writes the whole file, creating it when missing. False when it could
  // not be written; the file on disk is then as it was before.
  bool UpdateFile();

  // The text of a profile integer: decimal with an optional sign, or
  // hexadecimal after "0x" or "$" (up to 8 digits, as a 32-bit pattern).
  static std::optional<int> ParseInteger(const QString &text);

private:
  struct Range {
    int Header = -1;  // line index of the section's header
    int End = 0;      // one past its last line
  };
  std::optional<Range> FindSection(const QString &section) const;
  int FindKey(const Range &range, const QString &ident) const;

  QString FFileName;
  QStringList FLines;
  bool FReadFailed = false;
};

} // namespace plat
