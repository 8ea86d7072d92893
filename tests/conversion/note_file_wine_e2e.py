"""The note of the Windows build under Wine, where every note of a folder after its first takes
the volume's serial number from that first one: the file behind the note is told from the
database and from a file of two names, and its old length is cut, in the first pass of a run as
in a later one. Wine shows a symbolic link of the Linux side as the file it leads to, so the
database behind such a link has the note's one name: only the note's identity tells them apart.
"""

import dataclasses
import os
import subprocess
import sys
import threading
import unittest
from typing import Callable, Optional

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fault_scene import sample_ending_in_e, what_is_at
from fdbutil_e2e import program_command, program_environment, scratch_dir, write_bytes
from reference_pass import DATABASE, NOTE_FILE, NOTE_LINE

TIMEOUT = 120
# The last words of the report, after which the pass has closed the database and the program
# waits for a key.
REPORT_END = b"All done hit any key to continue."
THESIS = "thesis.txt"
THESIS_TEXT = b"a file that the note must not reach\r\n"
ACCESS = 75
TWICE_NAMED = "has a second name (a hard link)"
DATABASE_AGAIN = "is the database under another name"


def database_linked_to_note(folder):
    """allfiles.dat leads to the note, which holds a database that leaves a note at once."""
    write_bytes(os.path.join(folder, NOTE_FILE), sample_ending_in_e())
    os.symlink(NOTE_FILE, os.path.join(folder, DATABASE))


def note_linked_to_database(folder):
    write_bytes(os.path.join(folder, DATABASE), sample_ending_in_e())
    os.link(os.path.join(folder, DATABASE), os.path.join(folder, NOTE_FILE))


def note_linked_to_thesis(folder):
    write_bytes(os.path.join(folder, DATABASE), sample_ending_in_e())
    write_bytes(os.path.join(folder, THESIS), THESIS_TEXT)
    os.link(os.path.join(folder, THESIS), os.path.join(folder, NOTE_FILE))


def long_note(folder):
    write_bytes(os.path.join(folder, DATABASE), sample_ending_in_e())
    write_bytes(os.path.join(folder, NOTE_FILE), b"an older and longer note\r\n" * 4)


def replacing(arrange):
    """The arrangement made between two passes: the first pass's files go first."""
    def between(folder):
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        arrange(folder)
    return between


@dataclasses.dataclass
class Row:
    name: str
    # The folder before the run; a second pass follows when `between` changes it after the
    # first one.
    arrange: Callable[[str], None]
    between: Optional[Callable[[str], None]]
    code: int
    files: dict  # what the folder holds afterwards, by name
    reason: Optional[str] = None  # the note's reason beside the report


ROWS = [
    Row("a note longer than its line, in the first pass", long_note, None, 0,
        {NOTE_FILE: NOTE_LINE}),
    Row("a note longer than its line, in a later pass", long_note, replacing(long_note), 0,
        {NOTE_FILE: NOTE_LINE}),
    Row("the database is a link to the note, in the first pass", database_linked_to_note, None,
        ACCESS, {NOTE_FILE: sample_ending_in_e()}, DATABASE_AGAIN),
    Row("the database is a link to the note, in a later pass", long_note,
        replacing(database_linked_to_note), ACCESS, {NOTE_FILE: sample_ending_in_e()},
        DATABASE_AGAIN),
    Row("the note is a hard link to the database, in a later pass", long_note,
        replacing(note_linked_to_database), ACCESS,
        {DATABASE: sample_ending_in_e(), NOTE_FILE: sample_ending_in_e()}, DATABASE_AGAIN),
    Row("the note has a second name, in the first pass", note_linked_to_thesis, None, ACCESS,
        {THESIS: THESIS_TEXT, NOTE_FILE: THESIS_TEXT}, TWICE_NAMED),
    Row("the note has a second name, in a later pass", long_note,
        replacing(note_linked_to_thesis), ACCESS, {THESIS: THESIS_TEXT, NOTE_FILE: THESIS_TEXT},
        TWICE_NAMED),
]


class OutputWatch:
    """Standard output of a running program, read as it comes, until the program ends."""

    def __init__(self, stream):
        self.data = b""
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.reader.start()

    def _read(self, stream):
        for piece in iter(lambda: stream.read1(4096), b""):
            with self.changed:
                self.data += piece
                self.changed.notify_all()

    def wait_for(self, text, count):
        with self.changed:
            return self.changed.wait_for(lambda: self.data.count(text) >= count, TIMEOUT)


class WindowsNote(unittest.TestCase):

    def test_each_note_is_told_from_the_database_and_from_other_files(self):
        for row in ROWS:
            with self.subTest(row.name):
                self.check(row)

    def check(self, row):
        folder = scratch_dir(self)
        row.arrange(folder)
        with subprocess.Popen(program_command(), cwd=folder, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=program_environment()) as program:
            output = OutputWatch(program.stdout)
            program.stdin.write(b"1")
            program.stdin.flush()
            if row.between:
                self.assertTrue(output.wait_for(REPORT_END, 1), output.data)
                row.between(folder)
                program.stdin.write(b"x1")
            program.stdin.close()
            errors = program.stderr.read()
            program.wait(TIMEOUT)
            output.reader.join(TIMEOUT)
        detail = f"stdout {output.data!r}\nstderr {errors!r}"
        self.assertEqual(program.returncode, row.code, detail)
        passes = 2 if row.between else 1
        self.assertEqual(output.data.count(REPORT_END), passes - (1 if row.reason else 0), detail)
        if row.reason:
            self.assertEqual(errors.splitlines()[-1:],
                             [f"fdbutil: {NOTE_FILE}: {row.reason}".encode()], detail)
        for name, held in row.files.items():
            self.assertEqual(what_is_at(os.path.join(folder, name)), held, name)


if __name__ == "__main__":
    e2e_main.main()
