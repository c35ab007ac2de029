#!/usr/bin/env python3
"""Writes a realistic BBS file list, the same bytes for the same options.

Head lines hold the file name in columns 1 to 13, the size right-aligned in
columns 14 to 21, the date in columns 24 to 31 and the description from
column 34. PCBoard entries continue on lines that carry a "|" in column 32,
WildCat entries on lines that begin with spaces and end with a blank line.
About a tenth of the entries hold the no-description phrase at column 34,
and a few hold near misses of it (one column off, small letter, no final
dot), which count as described.

    python3 bench/genlist.py --entries 1000000 --seed 1 -o files.bbs
"""
import argparse
import random
import sys

PHRASE = "Description is unknown at this time."

WORDS = (
    "archive utility door game offline mail reader QWK packet sorts lists by "
    "date size name ascending descending order shareware freeware registered "
    "version update patch fixes bugs adds support for modem fossil driver "
    "terminal program ANSI graphics editor text viewer GIF JPEG converter "
    "BBS sysop tool nodelist FidoNet echomail netmail tosser scanner packer "
    "virus checker disk cache memory manager EMS XMS DOS Windows OS/2 hard "
    "drive floppy backup restore compression LZH ARJ ZIP ZOO PAK format "
    "source code Pascal C assembler library routines screen keyboard sound "
    "Blaster music player MOD files demo intro scene party trading space "
    "adventure strategy role playing multi-node users online time bank "
    "bulletin menus colour monochrome EGA VGA SVGA driver printer fonts "
    "spreadsheet database accounting tax calendar planner address book"
).split()

EXTS = ["ZIP", "ZIP", "ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ZOO", "RAR", "PAK", "COM", "DOC"]
NAME_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
EXTRA = ["\t", "\x82", "\x8a", "\x9b", "\xc4\xc4", "\xb3", "\xfe", "(c)", "v2.1", "1994"]
EOLS = {"crlf": "\r\n", "lf": "\n", "cr": "\r"}


def words(rng, low, high):
    text = rng.choice(WORDS).capitalize()
    target = rng.randint(low, high)
    while len(text) < target:
        w = rng.choice(WORDS)
        if rng.random() < 0.02:
            w = rng.choice(EXTRA)
        text += " " + w
    return text[:high]


def head(rng, desc):
    name = "".join(rng.choice(NAME_CHARS) for _ in range(rng.randint(3, 8)))
    name += "." + rng.choice(EXTS)
    size = str(rng.randint(900, 9_999_999))
    date = "%02d-%02d-%02d" % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(88, 99))
    return name.ljust(13) + size.rjust(8) + "  " + date + "  " + desc


def description(rng, args):
    r = rng.random()
    if r < args.nodesc:
        # Missing: the phrase alone, or with more text after it.
        return PHRASE if rng.random() < 0.8 else PHRASE + " " + words(rng, 4, 20), True
    r -= args.nodesc
    if r < args.near:
        kind = rng.randrange(5)
        if kind == 0:
            return " " + PHRASE, False            # one column to the right
        if kind == 1:
            return PHRASE[0].lower() + PHRASE[1:], False
        if kind == 2:
            return PHRASE[:-1], False              # no final dot
        if kind == 3:
            return PHRASE[:-1] + " (beta)", False
        return "", False                           # nothing: described in phrase mode
    return words(rng, 12, 46), False


def generate(args, out):
    rng = random.Random(args.seed)
    eol = EOLS[args.eol]
    eol_choices = list(EOLS.values())
    pcb_share = {"pcb": 1.0, "wc": 0.0, "mixed": 0.5}[args.layout]
    filler = "".join(words(rng, 60, 70) + " " for _ in range(2000))
    huge_at = args.entries // 2 if args.huge_line > 0 else -1
    buf = []
    size = 0
    counts = {"entries": 0, "nodesc": 0, "lines": 0}

    def emit(line):
        nonlocal size
        end = rng.choice(eol_choices) if args.eol == "mixed" else eol
        buf.append(line + end)
        counts["lines"] += 1
        if len(buf) >= 4096:
            flush()

    def flush():
        data = "".join(buf).encode("latin-1")
        out.write(data)
        buf.clear()

    def long_text(length):
        parts = []
        have = 0
        while have < length:
            start = rng.randrange(len(filler) // 2)
            piece = filler[start:start + min(length - have, len(filler) // 2)]
            parts.append(piece)
            have += len(piece)
        return "".join(parts)

    for i in range(args.entries):
        if args.headers and i % 500 == 0:
            # Area titles and rulers between groups of files: plain lines,
            # each an entry of its own.
            emit("=" * 20 + " Area %d: %s " % (i // 500 + 1, words(rng, 8, 24)) + "=" * 20)
            emit("")
        desc, missing = description(rng, args)
        if rng.random() < 0.002:
            desc = desc + " | " + words(rng, 4, 12)  # a bar in a head line
        counts["entries"] += 1
        counts["nodesc"] += missing
        emit(head(rng, desc))
        pcb = rng.random() < pcb_share
        more = rng.choice((0, 0, 0, 1, 1, 1, 2))
        if i == huge_at:
            emit(" " * 31 + "| " + long_text(args.huge_line))
        if args.long_every and i % args.long_every == 0:
            emit(" " * 31 + "| " + long_text(args.long_len))
        for _ in range(more):
            text = words(rng, 10, 46)
            emit((" " * 31 + "| " + text) if pcb else (" " * 33 + text))
        if not pcb:
            emit("")
    if args.ctrlz:
        buf.append("\x1a")
    flush()
    return counts


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--entries", type=int, default=1000, help="file entries (default 1000)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--layout", choices=("mixed", "pcb", "wc"), default="mixed",
                   help="PCBoard, WildCat or a mixture of both (default)")
    p.add_argument("--eol", choices=("crlf", "lf", "cr", "mixed"), default="crlf",
                   help="line ends (default crlf)")
    p.add_argument("--nodesc", type=float, default=0.10, help="share without description (0.10)")
    p.add_argument("--near", type=float, default=0.02, help="share of near misses (0.02)")
    p.add_argument("--long-every", type=int, default=0,
                   help="every Nth entry gets one continuation line of --long-len bytes")
    p.add_argument("--long-len", type=int, default=10240)
    p.add_argument("--huge-line", type=int, default=0,
                   help="one continuation line of this many bytes in the middle entry")
    p.add_argument("--no-headers", dest="headers", action="store_false",
                   help="no area title lines")
    p.add_argument("--ctrlz", action="store_true", help="end the text with a Ctrl-Z")
    p.add_argument("-o", "--output", default="-")
    args = p.parse_args(argv)
    if args.output == "-":
        counts = generate(args, sys.stdout.buffer)
    else:
        with open(args.output, "wb") as f:
            counts = generate(args, f)
    print("entries %(entries)d nodesc %(nodesc)d lines %(lines)d" % counts, file=sys.stderr)


if __name__ == "__main__":
    main()
