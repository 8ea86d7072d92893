"""A pass killed in the middle of a note. The note's bytes go over the old ones and the file
is cut afterwards, so a kill at any step leaves the note file holding something: the old
text, or the new line followed by what is left of the old text. The next pass then leaves
exactly the line."""

import os
import shutil
import signal
import subprocess
import unittest

from fdbutil_e2e import BINARY, run_batch, scratch_dir

KEYS = b"1x2"
LINE = b"found an e at end\r\n"
LONGER = b"an older and longer note, of 40 bytes.\r\n"
# One block with one drive reference that ends in E: the note runs before and after the fix.
BLOCK = b"E:" + b"." * 1021 + b"E"
FIXED = b"F:" + b"." * 1021 + b"E"

CASES = [
    # (what the note file holds, the call the kill meets, what it holds after the kill)
    ("the line, killed at the write", LINE, "write", LINE),
    ("a longer text, killed at the write", LONGER, "write", LONGER),
    ("a longer text, killed at the cut", LONGER, "ftruncate", LINE + LONGER[len(LINE):]),
]


def killed_at_first(call, folder):
    """The pass in `folder` with the first `call` on the note file answered by SIGKILL; the
    call itself is not made."""
    env = {k: v for k, v in os.environ.items() if k != "NO87"}
    # A killed process runs no leak check; the sanitizer's own threads would stop the tracer.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return subprocess.run(
        ["strace", "-f", "-qq", "-o", "/dev/null", "-P", os.path.join(folder, "problem"),
         "-e", f"trace={call}", "-e", f"inject={call}:error=EIO:signal=SIGKILL:when=1",
         BINARY], input=KEYS, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=folder,
        env=env, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class NoteInterrupted(unittest.TestCase):

    def test_a_kill_never_leaves_the_note_empty_and_the_next_pass_mends_it(self):
        if shutil.which("strace") is None:
            self.skipTest("needs strace to kill the pass at a chosen call")
        for name, before, call, after_kill in CASES:
            with self.subTest(name):
                folder = os.path.realpath(scratch_dir(self))
                database, note = (os.path.join(folder, n) for n in ("allfiles.dat", "problem"))
                for path, data in ((database, BLOCK), (note, before)):
                    with open(path, "wb") as f:
                        f.write(data)

                killed = killed_at_first(call, folder)

                self.assertIn(killed.returncode, (-signal.SIGKILL, 128 + signal.SIGKILL),
                              killed.stderr)
                self.assertEqual(read(note), after_kill)
                self.assertEqual(read(database), BLOCK)

                self.assertEqual(run_batch(KEYS, folder).returncode, 0)
                self.assertEqual(read(note), LINE)
                self.assertEqual(read(database), FIXED)


if __name__ == "__main__":
    unittest.main(verbosity=2)
