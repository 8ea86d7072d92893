#!/usr/bin/env python3
"""Writes a synthetic file database: the same kind and length always give the same bytes.
`make demo` writes one to try fdbutil on; bench/ writes its workloads with it.

  demo       80-byte catalogue records that name files on C:, D: and E:, some with
             descriptions that hold a colon after an E (the default kind)
  realistic  records of varying length ending in CR LF: path, size and date of a file on C:,
             D: or E:, about 30 % of them on E:
  dense      128-byte records, 17 in 20 on E: or e:; one in 100 ends in E instead of CR LF,
             so that now and then a block being fixed ends in E
  sparse     random bytes: about one block in 32 holds a drive reference
  worst      E: repeated: 512 replacements in every block

The records are drawn from a pool of distinct ones, so that a large database takes well
under a second a megabyte. Every length of a kind is a prefix of the same stream of bytes.

  sample_database.py [--kind KIND] [--records N | --size BYTES] PATH
"""

import argparse
import os
import random

MIB = 1 << 20
CHUNK = MIB
POOL_SIZE = 8192

FOLDERS = ["GAMES", "UTILS", "DOCS", "MUSIC", "BACKUP", "WORK", "ARCHIVE", "SOURCE", "WORD",
           "LOTUS", "DBASE", "NORTON", "PCTOOLS", "WINDOWS", "PAINT", "FONTS"]
NAMES = ["README", "SETUP", "PLAYER", "NOTES", "REPORT", "INVOICE", "PHOTO", "SCORE", "EDITOR",
         "LEDGER", "LETTER", "INSTALL", "CONFIG", "MENU", "BUDGET", "CHART"]
EXTENSIONS = ["TXT", "EXE", "COM", "DOC", "ZIP", "BAS", "DAT", "WK1", "DBF", "ARC"]
# Plain descriptions hold no colon; the others hold one or two, some after an E or e.
DESCRIPTIONS = ["", "", "", "", "", "LICENCE", "Shareware, registered",
                "Copy of the master disk", "Old version, keep", "Letters to the bank",
                "Tax year 1989", "TYPE: ARCHIVE", "NOTE: registered copy",
                "NOTE: moved from e:\\OLD", "see e:\\BACKUP\\DISK2",
                "Backup of e:\\WORK, NOTE: incomplete"]


class Records:
    """A kind made of catalogue records: the drive letters drawn, weighted by repetition;
    the record length (None: each as long as its text); whether records carry descriptions;
    and how often a record ends in E."""

    def __init__(self, seed, drives, width=None, described=True, e_ending_one_in=None):
        self.seed = seed
        self.drives = drives
        self.width = width
        self.descriptions = DESCRIPTIONS if described else [""]
        self.e_ending_one_in = e_ending_one_in

    def record(self, rng):
        path = (f"{rng.choice(self.drives)}:\\{rng.choice(FOLDERS)}\\{rng.choice(NAMES)}"
                f"{rng.randint(1, 99)}.{rng.choice(EXTENSIONS)}")
        date = f"{rng.randint(1984, 1993)}-{rng.randint(1, 12):02}-{rng.randint(1, 28):02}"
        size = rng.randint(100, 9_999_999)
        description = rng.choice(self.descriptions)
        ending = b"\r\n"
        if self.e_ending_one_in and rng.randrange(self.e_ending_one_in) == 0:
            ending = b" E"
        if self.width is None:
            return f"{path} {size} {date} {description}".rstrip().encode("ascii") + ending
        text = f"{path:<40}{size:>8} {date} {description}".encode("ascii")
        return text.ljust(self.width - 2)[: self.width - 2] + ending

    def chunks(self):
        rng = random.Random(self.seed)
        pool = [self.record(rng) for _ in range(POOL_SIZE)]
        while True:
            yield b"".join(rng.choices(pool, k=CHUNK // 64))


def sparse_chunks():
    rng = random.Random(19900101)
    while True:
        yield rng.randbytes(CHUNK)


def worst_chunks():
    while True:
        yield b"E:" * (CHUNK // 2)


KINDS = {
    "demo": Records(1990, "CDEEE", width=80).chunks,
    "realistic": Records(19900104, "CCCCDDDEEE", described=False).chunks,
    "dense": Records(19900102, "E" * 17 + "eCA", width=128, e_ending_one_in=100).chunks,
    "sparse": sparse_chunks,
    "worst": worst_chunks,
}
RECORD_WIDTHS = {"demo": 80, "dense": 128}


def write(kind, path, size):
    """Writes `size` bytes of `kind` to `path`, whole or not at all, and makes them durable,
    so that their writeback falls into no later measurement."""
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        left = size
        for chunk in KINDS[kind]():
            if left <= 0:
                break
            out.write(chunk[:left])
            left -= len(chunk)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temporary, path)
    folder = os.open(os.path.dirname(os.path.abspath(path)), os.O_RDONLY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


def ensure(kind, path, size):
    """Writes the database unless `path` holds it already: the bytes depend only on the kind
    and the length, so a file of the right length is the right file. True when written."""
    if os.path.exists(path) and os.path.getsize(path) == size:
        return False
    write(kind, path, size)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("path")
    parser.add_argument("--kind", choices=sorted(KINDS), default="demo")
    length = parser.add_mutually_exclusive_group()
    length.add_argument("--records", type=int, help="records of a kind of fixed length")
    length.add_argument("--size", type=int, help="bytes")
    args = parser.parse_args()
    if args.size is not None:
        size = args.size
    elif args.kind in RECORD_WIDTHS:
        size = (2000 if args.records is None else args.records) * RECORD_WIDTHS[args.kind]
    else:
        parser.error(f"--size is needed for {args.kind}")
    os.makedirs(os.path.dirname(os.path.abspath(args.path)), exist_ok=True)
    write(args.kind, args.path, size)


if __name__ == "__main__":
    main()
