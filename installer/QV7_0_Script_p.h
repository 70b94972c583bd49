// Internals of the script machinery shared by the reader, the preparation,
// the interpreter and the appearance and setting statements.
#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// ConnMode of the demonstration, in which no PVR is used (the wrapper's
// cmDemo).
constexpr int kDemoMode = 0;

// The sum of the 1-based positions at which each word first occurs in Text,
// 0 for a word that does not occur. It is 1 exactly when Text begins with
// one of the words and holds none of the others anywhere.
int PositionSum(const QString &Text, std::span<const QStringView> Words);

// The value of Text when it is 1 to MaxLen digits and signs forming a whole
// number ("7", "+7", "-7"); nothing otherwise, also for texts that pass the
// digit-and-sign test but are no number ("-", "1-2", "+-").
std::optional<int> SignedDigitsValue(const QString &Text, int MaxLen);

// A colour of the scripts' RGB( form: red in the lowest byte, then green,
// then blue.
QColor ScriptColour(int Colour);

// One statement while the interpreter runs it.
struct StatementStep {
  QString Text;       // the working text: the statement as the handlers so far left it
  int Slot = 0;       // the statement's slot in Statements
  int Next = 0;       // the slot that runs next
  bool Stop = false;  // the script ends after this statement
};

// The appearance and setting statements. Each reads Step.Text, which begins
// with Keyword (or, for the run settings that take the text after their
// keyword, is that text).
void ColourStatement(StatementStep &Step, QStringView Keyword);
void FontSizeStatement(StatementStep &Step, QStringView Keyword);
void WidthStatement(StatementStep &Step, QStringView Keyword);
void TitleStatement(StatementStep &Step, QStringView Keyword);
void ModeStatement(StatementStep &Step, QStringView Keyword);
void TextSetting(StatementStep &Step, QStringView Keyword);
void MsgTimeStatement(StatementStep &Step, QStringView Keyword);
void AllowExtraCfgStatement(StatementStep &Step, QStringView Keyword);
void ExtraCfgHelpStatement(StatementStep &Step, QStringView Keyword);
void FinalCleanUpStatement(StatementStep &Step, QStringView Keyword);
