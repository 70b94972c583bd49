// Tests of the settings-file class: profile-format reading, in-place
// editing, the layout of a new file and the atomic save.
#include "IniFile.h"

#include "Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

using plat::TIniFile;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The fixture names the settings file but does not create it, so a test that writes none starts
// from a missing file. WinPath goes to TIniFile, PosixPath to the Qt file helpers; both lead to
// the same place.
class IniFileTest : public ::testing::Test {
protected:
  QString PosixPath() const { return Dir.filePath("Quorvale.ini"); }
  QString WinPath() const { return plat::ToWindows(PosixPath()); }
  QTemporaryDir Dir;
};

TEST_F(IniFileTest, ReadsValuesByProfileRules) {
  // Mixed line ends on purpose: files edited by hand carry both.
  WriteFile(PosixPath(),
            "; settings by hand\r\n"
            "Orphan=before any section\n"
            "[ Comms Settings ]\r\n"
            "Mode = 1 \r\n"
            "  Spaced  =   padded value   \n"
            "Quoted=\"  inside quotes  \"\r\n"
            "Single='single'\r\n"
            "Twice=\"\"twice\"\"\n"
            "Unmatched=\"open\r\n"
            "Empty=\r\n"
            ";Commented=yes\r\n"
            "[FTP Settings]\r\n"
            "Server Name=host.example\r\n"
            "[comms settings]\r\n"
            "Late=second section of the same name\r\n");
  const TIniFile ini(WinPath());
  // A file with stray lines and mixed line ends is still a readable one.
  ASSERT_FALSE(ini.ReadFailed());

  // "<default>" marks a key that was not found, which keeps it apart from "Empty", a key that is
  // there with no text. Blanks around names and values are dropped, then one matching pair of
  // quotes: \"\"twice\"\" keeps its inner pair, and an unmatched quote stays. With two sections of
  // the same name the first one answers, so "Late" is not found.
  const struct {
    const char *section, *key, *expected;
  } cases[] = {
      {"Comms Settings", "Mode", "1"},
      {"COMMS SETTINGS", "mode", "1"},
      {"Comms Settings", "Spaced", "padded value"},
      {"Comms Settings", "Quoted", "  inside quotes  "},
      {"Comms Settings", "Single", "single"},
      {"Comms Settings", "Twice", "\"twice\""},
      {"Comms Settings", "Unmatched", "\"open"},
      {"Comms Settings", "Empty", ""},
      {"Comms Settings", "Commented", "<default>"},
      {"Comms Settings", "Orphan", "<default>"},
      {"Comms Settings", "Late", "<default>"},
      {"FTP Settings", "Server Name", "host.example"},
      {"FTP Settings", "Mode", "<default>"},
      {"Missing", "Mode", "<default>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), QString(c.expected));
  }
}

TEST_F(IniFileTest, ReadsIntegersAndBooleans) {
  // The whole text must be a number, so "12abc", "1 2" and a bare "0x" give the default.
  // Hexadecimal takes 0x or $ and fills 32 bits, so $FFFFFFFF reads as -1, whereas the decimal
  // 2147483648 is one above INT_MAX and gives the default. A boolean is true for a number other
  // than 0, and text that is no number gives the default there too.
  const struct {
    const char *value;
    int integer;  // read with the default 7
    bool boolean; // read with the default True
  } cases[] = {
      {"12", 12, true},
      {"0", 0, false},
      {"-7", -7, true},
      {"+3", 3, true},
      {" 42 ", 42, true},
      {"\"5\"", 5, true},
      {"0x1F", 31, true},
      {"0X1f", 31, true},
      {"$ff", 255, true},
      {"$FFFFFFFF", -1, true},
      {"-2147483648", INT_MIN, true},
      {"2147483648", 7, true},
      {"0x", 7, true},
      {"12abc", 7, true},
      {"1 2", 7, true},
      {"abc", 7, true},
      {"", 7, true},
  };
  // There is no file and UpdateFile is not called, so the reads are answered from what WriteString
  // holds in memory. The quoted \"5\" still loses its quotes on the way out.
  TIniFile ini(WinPath());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    ini.WriteString("S", "K", c.value);
    EXPECT_EQ(ini.ReadInteger("S", "K", 7), c.integer);
    EXPECT_EQ(ini.ReadBool("S", "K", true), c.boolean);
  }
}

TEST_F(IniFileTest, ReadsAnsiAndUtf8Text) {
  // Both files spell the same word. C3 A9 is the UTF-8 form of the accented letter; a lone E9
  // before a line end is not valid UTF-8, so that file has to be read as ANSI, where E9 is the
  // same letter.
  const struct {
    const char *bytes;
  } cases[] = {{"[S]\r\nK=Caf\xC3\xA9\r\n"}, {"[S]\r\nK=Caf\xE9\r\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteFile(PosixPath(), c.bytes);
    // A new TIniFile is made for each case, so that the bytes just written are the ones read.
    EXPECT_EQ(TIniFile(WinPath()).ReadString("S", "K", ""), QString::fromUtf8("Caf\xC3\xA9"));
  }
}

TEST_F(IniFileTest, EditsAnExistingFileInPlace) {
  WriteFile(PosixPath(),
            "; written by hand\n"
            "[Intro]\n"
            "Aim=old aim\n"
            "\n"
            "[FTP Settings]\n"
            "  port = 23\n"
            "Unknown=kept\n"
            "; note\n"
            "\n"
            "[Extra]\n"
            "Kept=yes\n");
  TIniFile ini(WinPath());
  // Section and key are found without regard to case, and the file keeps its own spelling.
  // Everything up to the equals sign stays and all after it is replaced, so "  port = 23" becomes
  // "  port =21".
  ini.WriteString("ftp settings", "PORT", "21");
  // A new key goes below the last line of its section that is not blank: here after "; note" and
  // above the empty line, which goes on separating the sections.
  ini.WriteString("FTP Settings", "Username", "anonymous");
  ini.WriteBool("Intro", "Flag", true);
  // An unknown section is added at the end of the file, with an empty line before it.
  ini.WriteInteger("Main Screen", "Left", -10);
  ASSERT_TRUE(ini.UpdateFile());

  // Comments and unknown keys survive, but the line ends do not: the file came with bare LF and is
  // saved with CRLF throughout, also on lines that no write touched.
  EXPECT_EQ(ReadFile(PosixPath()).toStdString(),
            "; written by hand\r\n"
            "[Intro]\r\n"
            "Aim=old aim\r\n"
            "Flag=1\r\n"
            "\r\n"
            "[FTP Settings]\r\n"
            "  port =21\r\n"
            "Unknown=kept\r\n"
            "; note\r\n"
            "Username=anonymous\r\n"
            "\r\n"
            "[Extra]\r\n"
            "Kept=yes\r\n"
            "\r\n"
            "[Main Screen]\r\n"
            "Left=-10\r\n");
  // A second object has to read from disk, so this shows that the saved file yields the new value,
  // with the key spelled in yet another case.
  EXPECT_EQ(TIniFile(WinPath()).ReadString("FTP Settings", "Port", ""), "21");
}

TEST_F(IniFileTest, NewFileKeepsTheOrderOfFirstWrites) {
  TIniFile ini(WinPath());
  ini.WriteString("Intro", "Aim", "first");
  ini.WriteInteger("Comms Settings", "Mode", 0);
  ini.WriteString("FTP Settings", "Port", "  21");
  // This write comes last but belongs to the first section, so it lands under Intro and not at the
  // end. The key keeps its trailing blank and the value of Port its leading ones, as the expected
  // text shows.
  ini.WriteString("Intro", "Stored: ", "later");
  ASSERT_TRUE(ini.UpdateFile());

  EXPECT_EQ(ReadFile(PosixPath()).toStdString(),
            "[Intro]\r\n"
            "Aim=first\r\n"
            "Stored: =later\r\n"
            "\r\n"
            "[Comms Settings]\r\n"
            "Mode=0\r\n"
            "\r\n"
            "[FTP Settings]\r\n"
            "Port=  21\r\n");
  // The save went through a temporary file that is gone again.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"Quorvale.ini"});
}

// A value is one line of the file: what follows a line break (or a NUL)
// in it is never written, so no value can add keys or sections.
TEST_F(IniFileTest, WritesAValueOnlyUpToItsFirstLineBreakOrNul) {
  // The values are QStrings because one holds a NUL, at which a C string would end. In "\r\nall
  // after" the break comes first, so the key is written with an empty value.
  const struct {
    QString value;
    const char *written;
  } cases[] = {
      {"nas.local\r\n[Application Settings]\r\nNoConfigScreens=1", "nas.local"},
      {"a\nb", "a"},
      {"a\rb", "a"},
      {QString("a") + QChar(0) + "b", "a"},
      {"\r\nall after", ""},
      {"plain", "plain"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.written);
    // Without this the file of the previous round would be read in, and its keys would be changed
    // in place instead of added.
    QFile::remove(PosixPath());
    TIniFile ini(WinPath());
    // This write makes the key exist, so that the next one takes the in-place path. The three
    // writes below put the same value through each way of adding a line.
    ini.WriteString("FTP Settings", "Server Name", "first");
    ini.WriteString("FTP Settings", "Server Name", c.value);  // in place
    ini.WriteString("FTP Settings", "Username", c.value);     // a new key
    ini.WriteString("Application Settings", "Aim", c.value);  // a new section
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadFile(PosixPath()).toStdString(),
              std::string("[FTP Settings]\r\nServer Name=") + c.written + "\r\nUsername=" + c.written +
                  "\r\n\r\n[Application Settings]\r\nAim=" + c.written + "\r\n");
  }
}

TEST_F(IniFileTest, ReportsFilesItCannotReadOrWrite) {
  // A folder where the file should be: neither readable nor replaceable,
  // even for a user whom permissions do not stop.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("Quorvale.ini"));
  TIniFile blocked(WinPath());
  EXPECT_TRUE(blocked.ReadFailed());
  // The object remains usable after a failed read: the write is kept in memory, and it is
  // UpdateFile that reports the failure. The folder must still stand afterwards.
  blocked.WriteString("Intro", "Aim", "x");
  EXPECT_FALSE(blocked.UpdateFile());
  EXPECT_TRUE(QFileInfo(PosixPath()).isDir());

  // An empty folder unmaps the letter, so the path below leads nowhere.
  plat::MapDrive(u'Q', QString());
  TIniFile unmapped("Q:\\Quorvale.ini");
  // A drive that is not there counts as a missing file, not as a failed read. The trouble is
  // reported only when UpdateFile has nowhere to write.
  EXPECT_FALSE(unmapped.ReadFailed());
  unmapped.WriteString("Intro", "Aim", "x");
  EXPECT_FALSE(unmapped.UpdateFile());
}

} // namespace
