"""An account of what a pass does to a database, made without the program, for the tests
that check its files and counters and for the benchmarks that check each pass they time:
block by block, every E: or e: that lies wholly inside one 1024-byte block becomes F:, and a
pair cut by a block boundary is none."""

import dataclasses
import hashlib
import re

BLOCK = 1024
DATABASE = "allfiles.dat"
NOTE_FILE = "problem"
NOTE_LINE = b"found an e at end\r\n"
DRIVE_REFERENCE = re.compile(rb"[Ee]:")


def block(head=b"", tail=b"", filler=b"-"):
    """One whole block that begins with `head` and ends with `tail`, for a database made of
    blocks."""
    return head + filler * (BLOCK - len(head) - len(tail)) + tail


def _blocks(data, changes=None):
    """Each block as it was and as the pass leaves it, with the replacements in it; with
    `changes`, the pass stops replacing after that many, in the order in which it makes them."""
    left = changes
    for start in range(0, len(data), BLOCK):
        old = data[start:start + BLOCK]
        if left is None:
            new, count = DRIVE_REFERENCE.subn(b"F:", old)
        elif left > 0:
            new, count = DRIVE_REFERENCE.subn(b"F:", old, count=left)
            left -= count
        else:
            new, count = old, 0
        yield old, new, count


def converted(data, changes=None):
    """The database after a pass, or after its first `changes` replacements, as a pass that
    fails then leaves it."""
    return b"".join(new for _, new, _ in _blocks(data, changes))


def total_blocks(data):
    """TOTAL BLOCKS of a pass: one read for every whole block and one that finds the end,
    plus one more when the short last block was written back."""
    tail = data[len(data) - len(data) % BLOCK:]
    return len(data) // BLOCK + 2 + (DRIVE_REFERENCE.search(tail) is not None)


@dataclasses.dataclass
class Pass:
    """What one pass over a database makes of it."""
    digest: str  # SHA-256 of the database afterwards, in hex
    blocks: int  # TOTAL BLOCKS
    changes: int  # TOTAL CHANGES NORMAL
    noted: bool  # whether a block that ends in E was fixed, so that the note was written
    notes: int  # writes of the note: k + 1 for each fixed block of k replacements ending in E


def reference_pass(data):
    """One pass over `data`, as the report and the files must show it afterwards; the
    database's bytes only as their digest, so that a large one is not held twice."""
    digest = hashlib.sha256()
    changes = notes = 0
    for old, new, count in _blocks(data):
        digest.update(new)
        changes += count
        if count > 0 and len(old) == BLOCK and old.endswith(b"E"):
            notes += count + 1
    return Pass(digest.hexdigest(), total_blocks(data), changes, notes > 0, notes)


def file_digest(path):
    """SHA-256 of a file's bytes in hex, as Pass.digest gives it, read a piece at a time."""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()
