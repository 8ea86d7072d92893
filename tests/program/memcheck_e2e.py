"""The whole job in batch mode under valgrind's memcheck: no invalid access, no use of
uninitialised memory and no leak, on a small database."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import BINARY, binary_is_sanitized, read_bytes, scratch_dir, write_bytes
from reference_pass import DATABASE, NOTE_FILE, NOTE_LINE, block, converted


def valgrind_unusable():
    """Why valgrind cannot check the binary, or None if it can."""
    if shutil.which("valgrind") is None:
        return "valgrind is not installed"
    if binary_is_sanitized():
        return "the binary is built with AddressSanitizer, which runs apart from valgrind"
    return None


class Memcheck(unittest.TestCase):
    def setUp(self):
        reason = valgrind_unusable()
        if reason:
            self.skipTest(reason)
        self.dir = scratch_dir(self)

    def test_pass_and_exit_are_clean(self):
        # A block without a match, one that ends in E (the note file is written), and a tail
        # with a match, so that every file operation of a pass runs.
        data = block(b"C:\\DOS") + block(b"E:\\GAMES e:", b"E") + b"tail on e:\\OLD"
        write_bytes(os.path.join(self.dir, DATABASE), data)
        result = subprocess.run(
            ["valgrind", "--error-exitcode=99", "--leak-check=full", "--quiet", BINARY],
            input=b"1x2", stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
            timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(read_bytes(os.path.join(self.dir, DATABASE)), converted(data))
        self.assertEqual(read_bytes(os.path.join(self.dir, NOTE_FILE)), NOTE_LINE)


if __name__ == "__main__":
    e2e_main.main()
