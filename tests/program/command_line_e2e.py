"""The command line of the real binary. Each argument row runs it with standard input and
output on a terminal of its own (a pseudo-terminal) and standard error on a pipe, in an empty
folder, and checks the exit status, which stream got which text, that no byte of a terminal
sequence went anywhere, that the terminal's settings are as before, and that no file was made."""

import dataclasses
import os
import pty
import re
import select
import subprocess
import sys
import termios
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import (BINARY, MENU_STREAM, program_environment, read_bytes, run_batch,
                         scratch_dir, write_bytes)
from reference_pass import DATABASE

TIMEOUT = 60
HINT = "; try 'fdbutil --help'\n"
USAGE_STATUS = 2
SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")


def project_version():
    """The version that the build was configured with, as the project states it."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(fdbutil VERSION (\d+\.\d+\.\d+)", f.read()).group(1)


def version_text():
    """What --version prints: the version, the licence's copyright line, and the licence."""
    with open(os.path.join(SOURCE, "LICENSE")) as f:
        copyright_line = next(line for line in f if line.startswith("Copyright "))
    return (f"fdbutil {project_version()}\n{copyright_line}"
            "License MIT: <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n")


@dataclasses.dataclass
class Outcome:
    status: int
    stdout: str  # what reached the terminal, with its line ends as the program wrote them
    stderr: str
    terminal_bytes: bytes
    settings_kept: bool


def run_on_terminal(arguments, cwd):
    leader, follower = pty.openpty()
    before = termios.tcgetattr(follower)
    try:
        with subprocess.Popen([BINARY, *arguments], cwd=cwd, stdin=follower, stdout=follower,
                              stderr=subprocess.PIPE, env=program_environment()) as process:
            received = bytearray()
            # Read the terminal as long as the program runs, so that it can never block on it.
            while process.poll() is None:
                if select.select([leader], [], [], 0.05)[0]:
                    received += os.read(leader, 65536)
            while select.select([leader], [], [], 0.2)[0]:
                received += os.read(leader, 65536)
            err = process.stderr.read()
            process.wait(TIMEOUT)
        after = termios.tcgetattr(follower)
    finally:
        os.close(leader)
        os.close(follower)
    # The terminal turns each line end of the output into CR LF.
    text = bytes(received).replace(b"\r\n", b"\n")
    return Outcome(process.returncode, text.decode(), err.decode(), bytes(received),
                   before == after)


def tree(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in dirs + files)


@dataclasses.dataclass
class Row:
    arguments: list
    status: int
    stdout: str = ""  # the whole text, or a pattern when it starts with ^
    stderr: str = ""


ROWS = [
    Row(["--help"], 0, "^Usage: fdbutil \\[OPTION\\]\\.\\.\\.\n"),
    Row(["--version"], 0, version_text()),
    Row(["--help", "--bogus"], 0, "^Usage: "),
    Row(["-C", "sub", "--version"], 0, version_text()),
    # A long option may be shortened to any prefix that no other one shares.
    Row(["--vers"], 0, version_text()),
    Row(["--h"], 0, "^Usage: fdbutil \\[OPTION\\]\\.\\.\\.\n"),
    Row(["--dir=missing"], USAGE_STATUS,
        stderr="fdbutil: cannot enter 'missing': No such file or directory\n"),
    Row(["--back=yes"], USAGE_STATUS,
        stderr="fdbutil: option '--backup' doesn't allow an argument" + HINT),
    Row(["--di"], USAGE_STATUS,
        stderr="fdbutil: option '--directory' requires an argument" + HINT),
    Row(["--=sub"], USAGE_STATUS,
        stderr="fdbutil: option '--=sub' is ambiguous; possibilities: '--directory' "
               "'--from' '--to' '--dry-run' '--backup' '--help' '--version'" + HINT),
    Row(["--d", "sub"], USAGE_STATUS,
        stderr="fdbutil: option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"
               + HINT),
    Row(["--backups"], USAGE_STATUS, stderr="fdbutil: unrecognized option '--backups'" + HINT),
    Row(["--bogus"], USAGE_STATUS, stderr="fdbutil: unrecognized option '--bogus'" + HINT),
    Row(["--bogus", "--help"], USAGE_STATUS,
        stderr="fdbutil: unrecognized option '--bogus'" + HINT),
    Row(["-x"], USAGE_STATUS, stderr="fdbutil: invalid option '-x'" + HINT),
    Row(["allfiles.dat"], USAGE_STATUS,
        stderr="fdbutil: unexpected argument 'allfiles.dat'" + HINT),
    Row(["--backup=yes"], USAGE_STATUS,
        stderr="fdbutil: option '--backup' doesn't allow an argument" + HINT),
    Row(["-C"], USAGE_STATUS, stderr="fdbutil: option '-C' requires an argument" + HINT),
    Row(["--directory"], USAGE_STATUS,
        stderr="fdbutil: option '--directory' requires an argument" + HINT),
    # An argument that is itself a terminal sequence reaches the message harmless.
    Row(["\x1b[2J\x1b]0;title\x07"], USAGE_STATUS,
        stderr="fdbutil: unexpected argument '^[[2J^[]0;title^G'" + HINT),
    Row(["-C", "missing"], USAGE_STATUS,
        stderr="fdbutil: cannot enter 'missing': No such file or directory\n"),
    Row(["--directory=plain-file"], USAGE_STATUS,
        stderr="fdbutil: cannot enter 'plain-file': Not a directory\n"),
    Row(["-C", "sub", "-C", "missing"], USAGE_STATUS,
        stderr="fdbutil: cannot enter 'missing': No such file or directory\n"),
    # A drive letter that is not one letter, or the same for both, before anything is touched.
    Row(["--from=EE"], USAGE_STATUS,
        stderr="fdbutil: invalid drive letter 'EE' for '--from': one letter from A to Z" + HINT),
    Row(["--from=1", "--to=E"], USAGE_STATUS,
        stderr="fdbutil: invalid drive letter '1' for '--from': one letter from A to Z" + HINT),
    Row(["--from=E", "--to=e"], USAGE_STATUS,
        stderr="fdbutil: '--from' and '--to' give the same drive letter 'E'" + HINT),
    Row(["--to="], USAGE_STATUS,
        stderr="fdbutil: invalid drive letter '' for '--to': one letter from A to Z" + HINT),
    Row(["--to", "E", "--from"], USAGE_STATUS,
        stderr="fdbutil: option '--from' requires an argument" + HINT),
    Row(["-C", "sub", "--from=D", "--to=D"], USAGE_STATUS,
        stderr="fdbutil: '--from' and '--to' give the same drive letter 'D'" + HINT),
    # A preview writes nothing, so no backup either.
    Row(["--dry-run", "--backup"], USAGE_STATUS,
        stderr="fdbutil: '--dry-run' writes nothing, so it takes no '--backup'" + HINT),
    Row(["--backup", "-n"], USAGE_STATUS,
        stderr="fdbutil: '--dry-run' writes nothing, so it takes no '--backup'" + HINT),
    # A wrong argument anywhere refuses the whole line before any folder is entered.
    Row(["-C", "missing", "--bogus"], USAGE_STATUS,
        stderr="fdbutil: unrecognized option '--bogus'" + HINT),
]


class ArgumentTable(unittest.TestCase):
    def test_each_argument_row(self):
        for row in ROWS:
            with self.subTest(arguments=row.arguments):
                folder = scratch_dir(self)
                os.mkdir(os.path.join(folder, "sub"))
                open(os.path.join(folder, "plain-file"), "w").close()
                before = tree(folder)
                outcome = run_on_terminal(row.arguments, folder)
                self.assertEqual(outcome.status, row.status, outcome.stderr)
                self.assert_text(outcome.stdout, row.stdout)
                self.assert_text(outcome.stderr, row.stderr)
                self.assertNotIn(b"\x1b", outcome.terminal_bytes)
                self.assertNotIn("\x1b", outcome.stderr)
                self.assertTrue(outcome.settings_kept, "the terminal's settings changed")
                self.assertEqual(tree(folder), before, "a file was made")

    def assert_text(self, actual, expected):
        if expected.startswith("^"):
            self.assertRegex(actual, expected)
        else:
            self.assertEqual(actual, expected)

    def test_help_tells_the_files_the_keys_the_batch_use_and_the_exit_statuses(self):
        help_text = run_on_terminal(["--help"], scratch_dir(self)).stdout
        for part in ["allfiles.dat ", "problem ", "allfiles.dat.bak", "allfiles.dat.bak.~1~",
                     "cp allfiles.dat.bak allfiles.dat", "-C, --directory=DIR",
                     "--from=X", "--to=Y", "-n, --dry-run", "--backup", "--version", "1 runs the conversion pass, 2 ends the program",
                     "printf '1x2' | fdbutil > log", "Exit status: 0", " 2 ", "fdbutil(1)"]:
            self.assertIn(part, help_text)
        self.assertTrue(all(len(line) <= 80 for line in help_text.splitlines()))


class LostAnswer(unittest.TestCase):
    def test_an_answer_that_cannot_be_written_ends_with_a_message_and_status_1(self):
        for arguments in (["--help"], ["--version"], ["--he"]):
            with self.subTest(arguments=arguments), open("/dev/full", "wb") as full:
                result = subprocess.run([BINARY, *arguments], stdout=full,
                                        stderr=subprocess.PIPE, env=program_environment(),
                                        timeout=TIMEOUT)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(
                    result.stderr,
                    b"fdbutil: cannot write to standard output: No space left on device\n")


class WorkingFolder(unittest.TestCase):
    def test_the_pass_works_in_the_folder_given(self):
        folder = scratch_dir(self)
        inner = os.path.join(folder, "db", "inner")
        os.makedirs(inner)
        write_bytes(os.path.join(inner, DATABASE), b"E:\\GAMES\r\n")
        # A relative -C starts from the folder of the one before.
        result = run_batch(b"1x2", folder, arguments=["-C", "db", "--directory=inner"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(MENU_STREAM))
        self.assertEqual(read_bytes(os.path.join(inner, DATABASE)), b"F:\\GAMES\r\n")
        self.assertEqual(sorted(os.listdir(folder)), ["db"])

    def test_no_argument_and_the_end_of_the_options_are_todays_program(self):
        for arguments in ([], ["--"]):
            with self.subTest(arguments=arguments):
                folder = scratch_dir(self)
                result = run_batch(b"2", folder, arguments=arguments)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, MENU_STREAM, b""))


if __name__ == "__main__":
    e2e_main.main()
