#!/usr/bin/python3
"""The test FTP server: serves a folder as the receiver's disk on 127.0.0.1.

Run with Debian's /usr/bin/python3 (python3-pyftpdlib):

    ftp_server.py --root DIR --user NAME --password PW
                  [--control FILE] [--log FILE] [--no-mlsd] [--max-port N]
                  [--rights PERMS]

It listens on a free port (with --max-port, a free one from 1024 to N, for
clients whose port field is short) and prints that port, alone on one line,
once it is ready. It stops when its standard input closes (the test that
started it has ended) or when it is terminated. The user has every right
unless --rights names fewer, in pyftpdlib's letters ("elrw": enter, list,
read and store, but neither rename, delete nor make folders; each refusal
is "550 Not enough privileges.").

The control file, a JSON object re-read for every command, says how the
receiver's own commands are answered, so a test can change them mid-session:

    "turbo_on", "turbo_off": "accept", "refuse" or "remap"  (SITE TURBO ON /
                             OFF; remap: accepted, and the session then sees
                             the disk's "/turbo" folder as its "/" while
                             turbo is on, the whole disk again once it is
                             off, and is put back at its "/" either way)
    "reboot":                "accept" or "refuse"  (SITE REBOOT)
    "rest0":     "accept", "refuse", "drop" or "close"  (REST 0; drop closes
                                the connection unanswered, close after the
                                answer)
    "extra_name":            a name every listing shows besides the folder's
                             own, with the details of the path it makes
                             (a name such as "../x.dat", which no disk holds)
    "stor":      "accept", "abort" or "stall"  (an upload ends midway as on
                                a full disk: "426 No space left on device",
                                the session goes on; stall: the server reads
                                nothing more of it and never answers)
    "rnto":      "accept" or "refuse"  (RNTO refused, nothing renamed)
    "cwd":       "accept" or "drop"  (drop: CWD closes the connection
                                unanswered)
    "retr":      "accept", "abort" or "drop"  (a download ends midway: abort
                                as a read error, with a 426 reply, the
                                session going on; drop closes the session)
    "greeting":  "accept", "refuse" or "wait"  (refuse: "421 Too many
                                users." and the connection closed, before
                                any log-on; wait: "120 ..." and closed)
    "mlsd_links": "follow", "slink" or "bare"  (how MLSD and MLST tell a
                                link: follow: as what it names, pyftpdlib's
                                way; slink: as a link, "type=OS.unix=slink:"
                                and its target as the link holds it, as
                                ProFTPD can; bare: "type=OS.unix=slink"
                                with no target)
    "listing":   "accept", "refuse" or "endless"  (refuse: every folder
                                listing fails as on a disk error, with a 550
                                reply, while the folder can still be
                                selected; endless: LIST and MLSD send lines
                                without end, and so does the reply to MLST)

Missing keys mean: turbo and reboot refused, everything else accepted. A
transfer ends midway once 64 KB have passed.
The log file gets every command line as received, one per line, the
password masked, written before the command is answered.

Names are bytes on the served disk: one that is no UTF-8 (written by a
Latin-1 system) is listed and answered in its own bytes, and commands are
taken in the bytes they came in, as servers that do not translate names do.
"""

import argparse
import errno
import io
import json
import logging
import os
import random
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import BufferedIteratorProducer, FTPHandler, proto_cmds
from pyftpdlib.ioloop import AsyncChat
from pyftpdlib.servers import FTPServer

DEFAULTS = {"turbo_on": "refuse", "turbo_off": "refuse",
            "reboot": "refuse", "rest0": "accept", "extra_name": "",
            "stor": "accept", "retr": "accept", "rnto": "accept",
            "greeting": "accept", "listing": "accept", "cwd": "accept",
            "mlsd_links": "follow"}

MIDWAY = 64 * 1024  # bytes a transfer that ends midway gets through


class FailingFile:
    """A served file whose transfer ends once MIDWAY bytes have passed:
    `how` is "abort" (the disk fails: an OSError, which the server answers
    with 426 and the session goes on), "drop" (the whole session is
    closed, the control connection first) or "stall" (the data connection
    is read no more, and the transfer never ends by itself)."""

    def __init__(self, file, how, cmd_channel, error):
        self._file = file
        self._how = how
        self._cmd_channel = cmd_channel
        self._error = error
        self._passed = 0

    def _count(self, n):
        self._passed += n
        if self._passed <= MIDWAY:
            return
        if self._how == "stall":
            self._cmd_channel.data_channel.del_channel()
            return
        if self._how == "drop":
            self._cmd_channel.close()
        raise OSError(self._error, os.strerror(self._error))

    def read(self, size=-1):
        data = self._file.read(size)
        self._count(len(data))
        return data

    def write(self, data):
        self._count(len(data))
        return self._file.write(data)

    def fileno(self):
        # Without a descriptor the server sends by read(), not sendfile().
        raise io.UnsupportedOperation("fileno")

    def __getattr__(self, name):
        return getattr(self._file, name)


def endless(line):
    """The line over and over, in pieces of about 64 KB."""
    piece = line * (65536 // len(line))
    while True:
        yield piece


ENDLESS_LIST = b"-rw-r--r--   1 pvr pvr 1 Jan 01  2020 endless.dat\r\n"
ENDLESS_FACTS = b"type=file;size=1;modify=20200101000000; endless.dat\r\n"


class ReceiverFS(AbstractedFS):
    """The served folder, whose listings may show one name more, fail, or
    go on without end."""

    def listdir(self, path):
        if self.cmd_channel.behaviour("listing") == "refuse":
            raise OSError(errno.EIO, os.strerror(errno.EIO))
        names = super().listdir(path)
        extra = self.cmd_channel.behaviour("extra_name")
        return names + [extra] if extra else names

    def format_list(self, basedir, listing, ignore_err=True):
        if self.cmd_channel.behaviour("listing") == "endless":
            return endless(ENDLESS_LIST)
        return super().format_list(basedir, listing, ignore_err)

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        if self.cmd_channel.behaviour("listing") == "endless":
            return endless(ENDLESS_FACTS)
        links = self.cmd_channel.behaviour("mlsd_links")
        if links == "follow":
            return super().format_mlsx(basedir, listing, perms, facts, ignore_err)
        return self.mlsx_telling_links(basedir, listing, perms, facts, ignore_err,
                                       links == "slink")

    def mlsx_telling_links(self, basedir, listing, perms, facts, ignore_err,
                           with_target):
        """The facts of each name, a link's as a link's own."""
        for name in listing:
            path = os.path.join(basedir, name)
            if not os.path.islink(path):
                yield from super().format_mlsx(basedir, [name], perms, facts,
                                               ignore_err)
                continue
            kind = "OS.unix=slink"
            if with_target:
                kind += ":" + os.readlink(path)
            line = "type=%s;size=%d; %s\r\n" % (kind, os.lstat(path).st_size, name)
            yield line.encode("utf8", self.cmd_channel.unicode_errors)

    def open(self, filename, mode):
        file = super().open(filename, mode)
        reading = "r" in mode
        how = self.cmd_channel.behaviour("retr" if reading else "stor")
        if how == "accept":
            return file
        error = errno.EIO if reading else errno.ENOSPC
        return FailingFile(file, how, self.cmd_channel, error)


class ReceiverHandler(FTPHandler):
    """FTPHandler with the receiver's SITE commands and switchable replies."""

    control_file = None
    log_file = None
    banner = "Quorvale test server ready."
    auth_failed_timeout = 0
    proto_cmds = dict(proto_cmds)
    proto_cmds["SITE TURBO"] = dict(
        perm=None, auth=True, arg=True,
        help="Syntax: SITE TURBO <SP> ON|OFF (switch turbo mode).")
    proto_cmds["SITE REBOOT"] = dict(
        perm=None, auth=True, arg=False,
        help="Syntax: SITE REBOOT (restart the receiver).")

    unicode_errors = "surrogateescape"

    def push(self, s):
        AsyncChat.push(self, s.encode("utf8", self.unicode_errors))

    def behaviour(self, key):
        settings = dict(DEFAULTS)
        if self.control_file and os.path.exists(self.control_file):
            with open(self.control_file, encoding="utf-8") as f:
                settings.update(json.load(f))
        return settings[key]

    def handle(self):
        greeting = self.behaviour("greeting")
        if greeting != "accept":
            self.respond("421 Too many users." if greeting == "refuse"
                         else "120 Service ready in 5 minutes.")
            self.close_when_done()
            return
        super().handle()

    def ftp_MLST(self, path):
        if self.behaviour("listing") != "endless":
            return super().ftp_MLST(path)
        self.push('250-Listing "%s":\r\n' % self.fs.fs2ftp(path))
        self.push_with_producer(
            BufferedIteratorProducer(endless(b" " + ENDLESS_FACTS)))
        return None

    def pre_process_command(self, line, cmd, arg):
        if self.log_file:
            logged = "PASS ******" if cmd == "PASS" else line
            with open(self.log_file, "a", encoding="utf-8",
                      errors=self.unicode_errors) as f:
                f.write(logged + "\n")
        super().pre_process_command(line, cmd, arg)

    def ftp_SITE_TURBO(self, line):
        value = line.strip().upper()
        if value not in ("ON", "OFF"):
            self.respond("501 Syntax error: SITE TURBO ON or OFF.")
            return
        how = self.behaviour("turbo_" + value.lower())
        if how not in ("accept", "remap"):
            self.respond('500 Command "SITE TURBO" not understood.')
            return
        if how == "remap":
            self.remap(value == "ON")
        self.respond("200 Turbo mode %s." % value.lower())

    def remap(self, turbo):
        """The session's "/" becomes the disk's "/turbo" folder, or the
        whole disk again, and the session is back at its "/"."""
        if not hasattr(self, "disk_root"):
            self.disk_root = self.fs.root
        self.fs.root = self.disk_root + "/turbo" if turbo else self.disk_root
        self.fs.cwd = "/"

    def ftp_SITE_REBOOT(self, line):
        if self.behaviour("reboot") == "accept":
            self.respond("200 Rebooting.")
        else:
            self.respond('500 Command "SITE REBOOT" not understood.')

    def ftp_CWD(self, path):
        if self.behaviour("cwd") == "accept":
            return super().ftp_CWD(path)
        self.close()
        return None

    def ftp_RNTO(self, path):
        if self.behaviour("rnto") == "accept":
            return super().ftp_RNTO(path)
        self._rnfr = None
        self.respond("550 Renaming refused.")

    def ftp_REST(self, line):
        if line.strip() == "0":
            how = self.behaviour("rest0")
            if how == "drop":
                self.close()
                return
            if how == "refuse":
                self.respond("502 REST not implemented.")
                return
            # Accepted in either transfer type, as the receiver's servers do.
            self.respond("350 Restarting at position 0.")
            if how == "close":
                self.close_when_done()
            return
        super().ftp_REST(line)


def without_mlsd(cmds):
    cmds = dict(cmds)
    for name in ("MLSD", "MLST"):
        cmds.pop(name, None)
    return cmds


def stop_when_stdin_closes():
    sys.stdin.read()
    os._exit(0)


def listen(handler, max_port):
    """A server on a free port: any, or one from 1024 to max_port."""
    if not max_port:
        return FTPServer(("127.0.0.1", 0), handler)
    candidates = list(range(1024, max_port + 1))
    random.shuffle(candidates)
    for port in candidates:
        try:
            return FTPServer(("127.0.0.1", port), handler)
        except OSError:
            continue
    raise SystemExit("no free port up to %d" % max_port)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--control")
    parser.add_argument("--log")
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--max-port", type=int, default=0)
    parser.add_argument("--rights", default="elradfmwMT")
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm=args.rights)

    handler = ReceiverHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = ReceiverFS
    handler.control_file = args.control
    handler.log_file = args.log
    if args.no_mlsd:
        handler.proto_cmds = without_mlsd(handler.proto_cmds)

    server = listen(handler, args.max_port)
    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    print(server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
