"""An account of what a pass does to a database, made without the program, for the tests
that check its files and counters and for the benchmarks that check each pass they time.
A pass rewrites one drive letter to another, E to F unless the letters say otherwise. Block
by block, every pair of that letter, in either case, and a colon that lies wholly inside one
1024-byte block becomes the new letter, in upper case, and the colon. A pair cut by a block
boundary, the letter as the last byte of a whole block and : as the first byte of the next,
is converted too: its letter is converted once the next block is read, before that block is
searched."""

import dataclasses
import hashlib
import itertools
import re

BLOCK = 1024
DATABASE = "allfiles.dat"
NOTE_FILE = "problem"
NOTE_LINE = b"found an e at end\r\n"
# The letters of a pass without options: every E: or e: becomes F:.
DEFAULT_LETTERS = (b"E", b"F")

# The two kinds of change, as the report counts them.
NORMAL, ADJUST = "normal", "adjust"

# The letters whose spoken name begins with a vowel sound, after which the note says "an".
AFTER_AN = b"AEFHILMNORSX"


def block(head=b"", tail=b"", filler=b"-"):
    """One whole block that begins with `head` and ends with `tail`, for a database made of
    blocks."""
    return head + filler * (BLOCK - len(head) - len(tail)) + tail


def drive_reference(letter):
    """The pattern of a drive reference of the upper-case `letter`: it or its lower case,
    then a colon."""
    return re.compile(b"[" + letter + letter.lower() + b"]:")


def note_line(letter=b"E"):
    """The note's line, CR LF included, for a block that ends in the upper-case `letter`."""
    article = b"an" if letter in AFTER_AN else b"a"
    return b"found " + article + b" " + letter.lower() + b" at end\r\n"


def changes_made(data, letters=DEFAULT_LETTERS):
    """Every change of a pass, in the order in which it makes them, as the offset of the
    letter that becomes the new one and its kind: NORMAL for a pair inside a block, ADJUST for
    a pair cut by the boundary before the block being read."""
    source, target = letters
    reference = drive_reference(source)
    letter_before = False  # the block before was whole and ends in the letter, once fixed
    for start in range(0, len(data), BLOCK):
        old = data[start:start + BLOCK]
        if letter_before and old.startswith(b":"):
            yield start - 1, ADJUST
        for match in reference.finditer(old):
            yield start + match.start(), NORMAL
        fixed = reference.sub(target + b":", old)
        letter_before = len(old) == BLOCK and fixed[-1:] in (source, source.lower())


def converted(data, changes=None, letters=DEFAULT_LETTERS):
    """The database after a pass, or after its first `changes` changes of either kind, as a
    pass that fails or is killed then leaves it."""
    result = bytearray(data)
    for offset, _ in itertools.islice(changes_made(data, letters), changes):
        result[offset] = letters[1][0]
    return bytes(result)


def changes_done(data, now, letters=DEFAULT_LETTERS):
    """How many changes of a pass over `data` the bytes `now` hold, when they hold exactly
    its first changes, as a pass that is cut off leaves the database; None when they hold
    anything else."""
    done = 0
    for offset, _ in changes_made(data, letters):
        if now[offset:offset + 1] != letters[1]:
            break
        done += 1
    return done if converted(data, done, letters) == now else None


def total_blocks(data, letters=DEFAULT_LETTERS):
    """TOTAL BLOCKS of a pass: one read for every whole block and one that finds the end,
    plus one more when the short last block was written back."""
    tail = data[len(data) - len(data) % BLOCK:]
    return len(data) // BLOCK + 2 + (drive_reference(letters[0]).search(tail) is not None)


def note_writes(data, letters=DEFAULT_LETTERS):
    """How often a pass writes the note: k + 1 times for each whole block that ends in the
    upper-case letter and is fixed with k replacements."""
    source = letters[0]
    reference = drive_reference(source)
    return sum(len(reference.findall(old)) + 1
               for old in (data[start:start + BLOCK] for start in range(0, len(data), BLOCK))
               if len(old) == BLOCK and old.endswith(source) and reference.search(old))


def noted(data, letters=DEFAULT_LETTERS):
    """Whether a pass writes the note: a whole block that ends in the upper-case letter is
    fixed."""
    return note_writes(data, letters) > 0


@dataclasses.dataclass
class Pass:
    """What one pass over a database makes of it."""
    digest: str  # SHA-256 of the database afterwards, in hex
    blocks: int  # TOTAL BLOCKS
    changes: int  # TOTAL CHANGES NORMAL
    adjusts: int  # TOTAL CHANGE WITH ADJUST
    noted: bool  # whether a block that ends in the letter was fixed, so that the note was written
    notes: int  # writes of the note: k + 1 for each fixed block of k replacements ending in it


def reference_pass(data, letters=DEFAULT_LETTERS):
    """One pass over `data`, as the report and the files must show it afterwards; the
    database's bytes only as their digest, so that a large one is not held twice."""
    digest = hashlib.sha256()
    counts = {NORMAL: 0, ADJUST: 0}
    view = memoryview(data)
    done = 0
    for offset, kind in changes_made(data, letters):
        digest.update(view[done:offset])
        digest.update(letters[1])
        done = offset + 1
        counts[kind] += 1
    digest.update(view[done:])
    notes = note_writes(data, letters)
    return Pass(digest.hexdigest(), total_blocks(data, letters), counts[NORMAL], counts[ADJUST],
                notes > 0, notes)


def file_digest(path):
    """SHA-256 of a file's bytes in hex, as Pass.digest gives it, read a piece at a time."""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()
