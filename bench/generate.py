#!/usr/bin/env python3
"""Deterministic benchmark workloads for fdbutil: the same name and size always give the
same bytes.

  sparse  random bytes: about one block in 32 holds a drive reference
  dense   128-byte catalogue records, most naming files on E:, some descriptions holding
          "NOTE:" or "e:", and a tail that is not a whole block
  worst   every block full of "E:": 512 replacements, so 512 writes, per block

Used as a module by run.py, or on its own: generate.py NAME PATH [--size BYTES].
"""

import argparse
import os
import random

MIB = 1 << 20
CHUNK = MIB
RECORD = 128

DEFAULT_SIZES = {"sparse": 256 * MIB, "dense": 256 * MIB + 700, "worst": 16 * MIB}
SEEDS = {"sparse": 19900101, "dense": 19900102}

FOLDERS = ["GAMES", "UTILS", "DOCS", "MUSIC", "BACKUP", "WORK", "ARCHIVE", "SOURCE", "WORD",
           "LOTUS", "DBASE", "NORTON", "PCTOOLS", "WINDOWS", "PAINT", "FONTS"]
NAMES = ["README", "SETUP", "PLAYER", "NOTES", "REPORT", "INVOICE", "PHOTO", "SCORE", "EDITOR",
         "LEDGER", "LETTER", "INSTALL", "CONFIG", "MENU", "BUDGET", "CHART"]
EXTENSIONS = ["TXT", "EXE", "COM", "DOC", "ZIP", "BAS", "DAT", "WK1", "DBF", "ARC"]
# Plain descriptions hold no colon; the others hold one or two drive references.
DESCRIPTIONS = ["", "", "", "", "Shareware, registered", "Copy of the master disk",
                "Old version, keep", "Letters to the bank", "Tax year 1989",
                "NOTE: registered copy", "NOTE: moved from e:\\OLD", "see e:\\BACKUP\\DISK2",
                "Backup of e:\\WORK, NOTE: incomplete"]
# Drive letters, weighted: most files lie on E:.
DRIVES = ["E"] * 17 + ["e", "C", "A"]
# One pooled record in this many ends in the letter E instead of CR LF, so that now and then
# a block that is being fixed ends in "E" and the note file is rewritten.
E_ENDING_ONE_IN = 100
POOL_SIZE = 8192


def catalogue_record(rng):
    """One record: path, size, date and description in fixed columns, then CR LF."""
    path = (f"{rng.choice(DRIVES)}:\\{rng.choice(FOLDERS)}\\{rng.choice(FOLDERS)}\\"
            f"{rng.choice(NAMES)}{rng.randint(1, 99)}.{rng.choice(EXTENSIONS)}")
    date = f"{rng.randint(1984, 1993)}-{rng.randint(1, 12):02}-{rng.randint(1, 28):02}"
    text = f"{path:<56}{rng.randint(100, 9_999_999):>10} {date} {rng.choice(DESCRIPTIONS)}"
    body = text.encode("ascii").ljust(RECORD - 2, b" ")[: RECORD - 2]
    ending = b" E" if rng.randrange(E_ENDING_ONE_IN) == 0 else b"\r\n"
    return body + ending


def sparse_chunks(size):
    rng = random.Random(SEEDS["sparse"])
    for start in range(0, size, CHUNK):
        yield rng.randbytes(min(CHUNK, size - start))


def dense_chunks(size):
    rng = random.Random(SEEDS["dense"])
    pool = [catalogue_record(rng) for _ in range(POOL_SIZE)]
    per_chunk = CHUNK // RECORD
    for start in range(0, size, CHUNK):
        chunk = b"".join(rng.choices(pool, k=per_chunk))
        yield chunk[: size - start]


def worst_chunks(size):
    chunk = b"E:" * (CHUNK // 2)
    for start in range(0, size, CHUNK):
        yield chunk[: size - start]


GENERATORS = {"sparse": sparse_chunks, "dense": dense_chunks, "worst": worst_chunks}


def write(name, path, size=None):
    """Writes workload `name` of `size` bytes (its default size when None) to `path`."""
    size = DEFAULT_SIZES[name] if size is None else size
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        for chunk in GENERATORS[name](size):
            out.write(chunk)
    os.replace(temporary, path)


def ensure(name, path, size=None):
    """Writes the workload unless `path` already holds it: the bytes depend only on the name
    and size, so a file of the right size is the right file."""
    size = DEFAULT_SIZES[name] if size is None else size
    if os.path.exists(path) and os.path.getsize(path) == size:
        return False
    write(name, path, size)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("name", choices=sorted(GENERATORS))
    parser.add_argument("path")
    parser.add_argument("--size", type=int, help="bytes (default: the workload's own size)")
    args = parser.parse_args()
    write(args.name, args.path, args.size)


if __name__ == "__main__":
    main()
