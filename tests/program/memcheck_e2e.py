"""The whole job in batch mode under valgrind's memcheck: no invalid access, no use of
uninitialised memory and no leak, on a small database."""

import os
import shutil
import subprocess
import unittest

from fdbutil_e2e import BINARY, scratch_dir

BLOCK = 1024


def valgrind_unusable():
    """Why valgrind cannot check the binary, or None if it can."""
    if shutil.which("valgrind") is None:
        return "valgrind is not installed"
    with open(BINARY, "rb") as f:
        if b"__asan_init" in f.read():
            return "the binary is built with AddressSanitizer, which runs apart from valgrind"
    return None


def block(head=b"", tail=b""):
    return head + b"-" * (BLOCK - len(head) - len(tail)) + tail


class Memcheck(unittest.TestCase):
    def setUp(self):
        reason = valgrind_unusable()
        if reason:
            print(f"skipped: {reason}")
            self.skipTest(reason)
        self.dir = scratch_dir(self)

    def test_pass_and_exit_are_clean(self):
        # A block without a match, one that ends in E (the note file is written), and a tail
        # with a match, so that every file operation of a pass runs.
        data = block(b"C:\\DOS") + block(b"E:\\GAMES e:", b"E") + b"tail on e:\\OLD"
        with open(os.path.join(self.dir, "allfiles.dat"), "wb") as f:
            f.write(data)
        result = subprocess.run(
            ["valgrind", "--error-exitcode=99", "--leak-check=full", "--quiet", BINARY],
            input=b"1x2", stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
            timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        with open(os.path.join(self.dir, "allfiles.dat"), "rb") as f:
            self.assertEqual(f.read(), data.replace(b"E:", b"F:").replace(b"e:", b"F:"))
        with open(os.path.join(self.dir, "problem"), "rb") as f:
            self.assertEqual(f.read(), b"found an e at end\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
