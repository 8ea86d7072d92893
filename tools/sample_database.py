#!/usr/bin/env python3
"""Writes a synthetic file database for trying fdbutil: fixed 80-byte records that name files
on drives C:, D: and E:, some with descriptions that hold a colon after an E. With
--variable-length each record is only as long as its text, then CR LF, so that the records
lie across the block boundaries at every place, and now and then a drive reference is cut by
one. The records are drawn from a pool of distinct ones, so that a large sample takes well
under a second."""

import argparse
import os
import random

RECORD = 80
POOL = 4096
FOLDERS = ["GAMES", "UTILS", "DOCS", "MUSIC", "BACKUP", "WORK", "ARCHIVE", "SOURCE"]
NAMES = ["README", "SETUP", "PLAYER", "NOTES", "REPORT", "INVOICE", "PHOTO", "SCORE", "EDITOR"]
EXTENSIONS = ["TXT", "EXE", "COM", "DOC", "ZIP", "BAS", "DAT"]
REMARKS = ["", "", "", "NOTE: CHECK", "see e:\\OLD", "LICENCE", "TYPE: ARCHIVE"]


def record(rng, variable_length=False):
    drive = rng.choice("CDEEE")
    path = f"{drive}:\\{rng.choice(FOLDERS)}\\{rng.choice(NAMES)}{rng.randint(1, 99)}"
    path += "." + rng.choice(EXTENSIONS)
    size = rng.randint(100, 900000)
    if variable_length:
        return f"{path} {size} {rng.choice(REMARKS)}".rstrip().encode("ascii") + b"\r\n"
    text = f"{path:<40}{size:>8} {rng.choice(REMARKS)}"
    return text.encode("ascii").ljust(RECORD - 2, b" ") + b"\r\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("path")
    parser.add_argument("--records", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1990)
    parser.add_argument("--variable-length", action="store_true",
                        help="records only as long as their text, instead of 80 bytes")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    pool = [record(rng, args.variable_length) for _ in range(min(POOL, args.records))]
    os.makedirs(os.path.dirname(os.path.abspath(args.path)), exist_ok=True)
    with open(args.path, "wb") as out:
        out.write(b"".join(rng.choices(pool, k=args.records)))


if __name__ == "__main__":
    main()
