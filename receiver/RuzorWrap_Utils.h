// Small routines the receiver wrapper and the FTP access class share:
// releasing a held object, splitting a path, a pause that keeps the window
// alive, clearing a local file's read-only bit and starting a program.
#pragma once

#include "WinTypes.h"

#include <QString>

#include <memory>

// Clears the holder before the object is freed, so nothing can reach a
// half-destroyed object through it. A null holder stays null.
template <class T> void FreeAndNilObj(T *&obj) {
  T *doomed = obj;
  obj = nullptr;
  delete doomed;
}

template <class T> void FreeAndNilObj(std::unique_ptr<T> &obj) {
  std::unique_ptr<T> doomed = std::move(obj);  // obj is null from here on
  doomed.reset();
}

// Splits Path at its last "\" (a "/" counts as "\"): Dir keeps the trailing
// separator, Name is what follows it. "#:/a/x.dat" gives "#:\a\" and "x.dat".
void SplitPath(const QString &Path, QString &Dir, QString &Name);

// Waits Seconds (at least one 5 ms step) while handling window messages;
// ends early once the application is terminating.
void Delay(double Seconds);

// Clears the read-only attribute of a local file; receiver paths ("#...")
// and failures are ignored.
void ClearReadOnlyAttr(const QString &Path);

// Sets ResultText for a shell result: "OK" above 32, the shell's text for a
// known error code, unchanged for any other value.
void ShellResultToText(int Result, QString &ResultText);

// Starts File through the shell with the verb "Open" and sets ResultText to
// "OK" or the shell's error text; an unknown error code leaves it unchanged.
void ShellExecuteMsg(const QString &File, const QString &Params, const QString &Dir,
                     plat::HWND Wnd, QString &ResultText);
void ExecuteFile(const QString &File, const QString &Params, const QString &Dir,
                 plat::HWND Wnd, QString &ResultText);
