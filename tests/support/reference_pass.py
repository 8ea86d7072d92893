"""An account of what a pass does to a database, made without the program, for the tests
that check its files and counters and for the benchmarks that check each pass they time.
Block by block, every E: or e: that lies wholly inside
one 1024-byte block becomes F:. A pair cut by a block boundary, E or e as the last byte of a
whole block and : as the first byte of the next, becomes F: too: its letter is converted
once the next block is read, before that block is searched."""

import dataclasses
import hashlib
import itertools
import re

BLOCK = 1024
DATABASE = "allfiles.dat"
NOTE_FILE = "problem"
NOTE_LINE = b"found an e at end\r\n"
DRIVE_REFERENCE = re.compile(rb"[Ee]:")
LETTERS_E = (b"E", b"e")

# The two kinds of change, as the report counts them.
NORMAL, ADJUST = "normal", "adjust"


def block(head=b"", tail=b"", filler=b"-"):
    """One whole block that begins with `head` and ends with `tail`, for a database made of
    blocks."""
    return head + filler * (BLOCK - len(head) - len(tail)) + tail


def changes_made(data):
    """Every change of a pass, in the order in which it makes them, as the offset of the
    letter that becomes F and its kind: NORMAL for a pair inside a block, ADJUST for a pair
    cut by the boundary before the block being read."""
    letter_before = False  # the block before was whole and ends in E or e, once fixed
    for start in range(0, len(data), BLOCK):
        old = data[start:start + BLOCK]
        if letter_before and old.startswith(b":"):
            yield start - 1, ADJUST
        for match in DRIVE_REFERENCE.finditer(old):
            yield start + match.start(), NORMAL
        fixed = DRIVE_REFERENCE.sub(b"F:", old)
        letter_before = len(old) == BLOCK and fixed[-1:] in LETTERS_E


def converted(data, changes=None):
    """The database after a pass, or after its first `changes` changes of either kind, as a
    pass that fails or is killed then leaves it."""
    result = bytearray(data)
    for offset, _ in itertools.islice(changes_made(data), changes):
        result[offset] = ord("F")
    return bytes(result)


def changes_done(data, now):
    """How many changes of a pass over `data` the bytes `now` hold, when they hold exactly
    its first changes, as a pass that is cut off leaves the database; None when they hold
    anything else."""
    done = 0
    for offset, _ in changes_made(data):
        if now[offset:offset + 1] != b"F":
            break
        done += 1
    return done if converted(data, done) == now else None


def total_blocks(data):
    """TOTAL BLOCKS of a pass: one read for every whole block and one that finds the end,
    plus one more when the short last block was written back."""
    tail = data[len(data) - len(data) % BLOCK:]
    return len(data) // BLOCK + 2 + (DRIVE_REFERENCE.search(tail) is not None)


def note_writes(data):
    """How often a pass writes the note: k + 1 times for each whole block that ends in E and
    is fixed with k replacements."""
    return sum(len(DRIVE_REFERENCE.findall(old)) + 1
               for old in (data[start:start + BLOCK] for start in range(0, len(data), BLOCK))
               if len(old) == BLOCK and old.endswith(b"E") and DRIVE_REFERENCE.search(old))


def noted(data):
    """Whether a pass writes the note: a whole block that ends in E is fixed."""
    return note_writes(data) > 0


@dataclasses.dataclass
class Pass:
    """What one pass over a database makes of it."""
    digest: str  # SHA-256 of the database afterwards, in hex
    blocks: int  # TOTAL BLOCKS
    changes: int  # TOTAL CHANGES NORMAL
    adjusts: int  # TOTAL CHANGE WITH ADJUST
    noted: bool  # whether a block that ends in E was fixed, so that the note was written
    notes: int  # writes of the note: k + 1 for each fixed block of k replacements ending in E


def reference_pass(data):
    """One pass over `data`, as the report and the files must show it afterwards; the
    database's bytes only as their digest, so that a large one is not held twice."""
    digest = hashlib.sha256()
    counts = {NORMAL: 0, ADJUST: 0}
    view = memoryview(data)
    done = 0
    for offset, kind in changes_made(data):
        digest.update(view[done:offset])
        digest.update(b"F")
        done = offset + 1
        counts[kind] += 1
    digest.update(view[done:])
    notes = note_writes(data)
    return Pass(digest.hexdigest(), total_blocks(data), counts[NORMAL], counts[ADJUST],
                notes > 0, notes)


def file_digest(path):
    """SHA-256 of a file's bytes in hex, as Pass.digest gives it, read a piece at a time."""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()
