// Helpers that pick numbers, colours and positions out of script text, and
// the installer's waits. Texts are short strings: only their first 255
// characters count.
#pragma once

#include <QString>

// The digits of S in order, with the first "." kept in its place.
QString KeepDigitsAndPoint(const QString &S);

// The decimal number S holds: negative when S has a "-" anywhere, at most
// nine fraction digits. An integer part beyond 32 bits gives 0.
double StrToReal(const QString &S);

// True when S has 1 to MaxLen characters, each a digit, "+" or "-".
bool IsSignedDigits(const QString &S, int MaxLen);

// True when S, trimmed, is digits with at most one "."; blank counts.
bool IsNumericStr(const QString &S);

// "r,g,b)" as red + green*256 + blue*65536; 0 for a malformed text.
int RGBStrToColor(const QString &S);

// The sum of the positions of Pattern's successive occurrences in S.
int LastPos(const QString &Pattern, const QString &S);

// Waits until more than Seconds have passed (measured from midnight when the
// wait would cross it), handling window messages when asked. A wait of a
// day or more ends after a day less a second.
void Pause(double Seconds, bool ProcessMessages);

// True as soon as FileName exists; false once more than Seconds have passed.
bool WaitForFile(const QString &FileName, double Seconds);
