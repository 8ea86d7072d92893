#!/usr/bin/env python3
"""Writes the sample database of `make demo` into a folder, and only where it takes nobody's
data: into a folder that holds no database, in any case of its name (the program would find
ALLFILES.DAT as well), or one whose database is the sample that an earlier make demo wrote
there. The demo leaves a mark beside its sample, .fdbutil-demo, that names the sample's file
and length, so that a database put in its place later is not taken for it. Anything else
stops it before anything is written, with one line on standard error that names the file,
and exit status 1.

  demo_database.py [--records N] FOLDER
"""

import argparse
import json
import os
import stat
import sys

import sample_database

DATABASE = "allfiles.dat"
MARK = ".fdbutil-demo"


def databases_in(folder):
    """The entries of the folder that the program would take for its database."""
    if not os.path.isdir(folder):
        return []
    return sorted(name for name in os.listdir(folder)
                  if name.isascii() and name.lower() == DATABASE)


def identity(path):
    """What tells the file at path from any other: its file system, its inode and its length."""
    status = os.lstat(path)
    if not stat.S_ISREG(status.st_mode):
        return None
    return {"device": status.st_dev, "inode": status.st_ino, "bytes": status.st_size}


def marked_identity(folder):
    try:
        with open(os.path.join(folder, MARK)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def foreign_database(folder):
    """The first database of the folder that is not the demo's own sample, or None."""
    marked = marked_identity(folder)
    for name in databases_in(folder):
        path = os.path.join(folder, name)
        if name != DATABASE or marked is None or identity(path) != marked:
            return path
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("--records", type=int, default=2000)
    args = parser.parse_args()
    foreign = foreign_database(args.folder)
    if foreign:
        sys.exit(f"make demo: {foreign} is not a sample of make demo and stays as it is; "
                 "give DEMO_DIR a folder without a database")
    try:
        os.makedirs(args.folder, exist_ok=True)
    except OSError as error:
        sys.exit(f"make demo: {args.folder}: {error.strerror}")
    path = os.path.join(args.folder, DATABASE)
    sample_database.write("demo", path, args.records * sample_database.RECORD_WIDTHS["demo"])
    with open(os.path.join(args.folder, MARK), "w") as f:
        json.dump(identity(path), f)
        f.write("\n")


if __name__ == "__main__":
    main()
