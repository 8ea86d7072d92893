"""A pass killed in the middle of a note. The note's bytes go over the old ones and the file
is cut afterwards, so a kill at any step leaves the note file holding something: the old
text, or the new line followed by what is left of the old text. The next pass then leaves
exactly the line."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import (BINARY, ONE_PASS, injecting_strace, program_environment, read_bytes,
                         run_batch, scratch_dir, traced_environment, write_bytes)
from reference_pass import DATABASE, NOTE_FILE, NOTE_LINE

LONGER = b"an older and longer note, of 40 bytes.\r\n"
# One block with one drive reference that ends in E: the note runs before and after the fix.
BLOCK = b"E:" + b"." * 1021 + b"E"
FIXED = b"F:" + b"." * 1021 + b"E"

CASES = [
    # (what the note file holds, the call the kill meets, what it holds after the kill)
    ("the line, killed at the write", NOTE_LINE, "write", NOTE_LINE),
    ("a longer text, killed at the write", LONGER, "write", LONGER),
    ("a longer text, killed at the cut", LONGER, "ftruncate", NOTE_LINE + LONGER[len(NOTE_LINE):]),
]


def killed_at_first(call, folder):
    """The pass in `folder` with the first `call` on the note file answered by SIGKILL; the
    call itself is not made."""
    # A killed process runs no leak check; the sanitizer's own threads would stop the tracer.
    return subprocess.run(
        [*injecting_strace(call, "error=EIO:signal=SIGKILL:when=1",
                           os.path.join(folder, NOTE_FILE)), "-f", BINARY],
        input=ONE_PASS, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=folder,
        env=program_environment(traced_environment()), timeout=120)


class NoteInterrupted(unittest.TestCase):

    def test_a_kill_never_leaves_the_note_empty_and_the_next_pass_mends_it(self):
        if shutil.which("strace") is None:
            self.skipTest("needs strace to kill the pass at a chosen call")
        for name, before, call, after_kill in CASES:
            with self.subTest(name):
                folder = os.path.realpath(scratch_dir(self))
                database, note = (os.path.join(folder, n) for n in (DATABASE, NOTE_FILE))
                for path, data in ((database, BLOCK), (note, before)):
                    write_bytes(path, data)

                killed = killed_at_first(call, folder)

                self.assertIn(killed.returncode, (-signal.SIGKILL, 128 + signal.SIGKILL),
                              killed.stderr)
                self.assertEqual(read_bytes(note), after_kill)
                self.assertEqual(read_bytes(database), BLOCK)

                self.assertEqual(run_batch(ONE_PASS, folder).returncode, 0)
                self.assertEqual(read_bytes(note), NOTE_LINE)
                self.assertEqual(read_bytes(database), FIXED)


if __name__ == "__main__":
    e2e_main.main()
