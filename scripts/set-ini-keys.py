#!/usr/bin/env python3
"""Sets keys of an INI file in place: set-ini-keys.py FILE "Section/Key=Value"...

Sections and keys are matched without regard to case, as Quorvale reads its
settings file; every other line stays as it is, and a key or section that
is missing is added at the end of its section or of the file. The file is
written with CR LF lines, as Quorvale writes it.
"""
import sys


def main(path, pairs):
    wanted = {}
    for pair in pairs:
        place, value = pair.split("=", 1)
        section, key = place.split("/", 1)
        wanted[(section.lower(), key.lower())] = (section, key, value)
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        lines = []

    out = []

    def add_missing(section):
        for place, (_, key, value) in list(wanted.items()):
            if place[0] == section:
                out.append(key + "=" + value)
                del wanted[place]

    section = None
    for line in lines:
        text = line.strip()
        if text.startswith("[") and text.endswith("]"):
            add_missing(section)
            section = text[1:-1].strip().lower()
        elif "=" in text:
            place = (section, text.split("=", 1)[0].strip().lower())
            if place in wanted:
                _, key, value = wanted.pop(place)
                line = key + "=" + value
        out.append(line)
    add_missing(section)
    for name in dict.fromkeys(section for section, _, _ in wanted.values()):
        out.append("[" + name + "]")
        add_missing(name.lower())

    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
