// The test FTP server (tests/servers/ftp_server.py) run for one test: it
// serves a fresh temporary folder as the receiver's disk on 127.0.0.1 at a
// free port, answers the receiver's own commands as the test sets, and
// records every command it receives.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class FtpTestServer {
public:
  struct Options {
    bool Mlsd = true;  // false: the server offers LIST only
    int MaxPort = 0;   // above 0: a free port no higher than this
    // The user's rights in pyftpdlib's letters ("elrw": no rename, delete
    // or new folder); every right when empty.
    QString Rights = {};
  };

  explicit FtpTestServer(Options options);
  FtpTestServer() : FtpTestServer(Options{}) {}
  ~FtpTestServer();

  bool Started() const { return FPort > 0; }
  int Port() const { return FPort; }
  // The POSIX folder served as "/".
  QString Root() const { return FDir.path() + QStringLiteral("/disk"); }
  static QString User() { return QStringLiteral("pvr"); }
  static QString Password() { return QStringLiteral("Secret-Pvr-Word"); }

  // How the server answers one of the receiver's commands from now on:
  // `key` "turbo_on", "turbo_off", "reboot" or "rest0"; `value` "accept",
  // "refuse", for the turbo keys also "remap" (accept, and the session sees
  // the disk's "/turbo" folder as its "/" while turbo is on, and is put back
  // at "/"), for "rest0" also "drop" (close the connection instead of
  // answering) and "close" (answer, then close it). Transfers and new
  // connections too: "stor" "abort" (an upload ends midway as on a full
  // disk, the session goes on) or "stall" (the server stops reading it and
  // never answers), "rnto" "refuse" (nothing renamed), "retr" "abort" (a
  // download ends midway, the session goes on) or "drop" (the session
  // closes midway), "greeting" "refuse" ("421 Too many users." before any
  // log-on) or "wait" ("120 ..." and the connection closed), "listing"
  // "refuse" (every folder listing fails with a 550 reply) or "endless"
  // (listings and the reply to MLST never end), "cwd" "drop" (the
  // connection closed at CWD); each "accept" again for the normal answer.
  // "mlsd_links" "slink" has MLSD and MLST tell a link as a link with its
  // target ("type=OS.unix=slink:a.dat"), "bare" without it, "follow" (the
  // default) as what it names.
  void SetAnswer(const QString &key, const QString &value);

  // Ends the server at once, as a machine that is switched off: its
  // connections go without a word.
  void Kill();

  // The command lines received since the last ClearCommands (the password
  // masked), in order.
  QStringList Commands() const;
  void ClearCommands();

  // A file or folder on the served disk ("/ProgramFiles/a.dat").
  void AddFile(const QString &serverPath, const QByteArray &bytes) const;
  void AddFolder(const QString &serverPath) const;

private:
  QString ControlFile() const { return FDir.path() + QStringLiteral("/answers.json"); }
  QString LogFile() const { return FDir.path() + QStringLiteral("/commands.log"); }

  QTemporaryDir FDir;
  QProcess FProcess;
  QJsonObject FAnswers;
  int FPort = 0;
};

} // namespace testsupport
