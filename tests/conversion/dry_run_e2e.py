"""The preview of a pass (--dry-run, -n) through the real binary: the whole pass with its bar
and its report, the counters those of the pass itself, and not a byte written, in batch mode,
under strace and in a real terminal."""

import dataclasses
import fcntl
import os
import re
import shutil
import subprocess
import sys
import unittest
from typing import Callable

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fault_scene import (ROOT, Scene, missing, plain, read_only_file_system, run, sample,
                         sample_ending_in_e, sample_with_cut_pair, what_is_at,
                         without_privileges)
from fdbutil_e2e import (BINARY, YELLOW, Tmux, assert_colours, menu_screen_rows, menu_stream,
                         program_environment, read_bytes, report_line, requires_tmux, run_batch,
                         scratch_dir, traced_environment, write_bytes)
from progress_screen import PROMPT_ROW, pass_stream, report_lines
from reference_pass import DATABASE, NOTE_FILE, reference_pass
from reference_rows import reference_rows, with_letter

# The line on standard error of a preview that finds no database.
NOT_FOUND = f"fdbutil: {DATABASE}: not found; nothing created\n".encode()
BACKUP = DATABASE + ".bak"
# A time long past, which no file of a folder has unless it keeps it.
LONG_AGO_NS = 946_684_800_123_456_789

# The letters of a preview as the options give them, and as the pass takes them.
LETTER_ROWS = [
    ("E to F", ["--dry-run"], (b"E", b"F")),
    ("D to E", ["-n", "--from=d", "--to=E"], (b"D", b"E")),
]


def folder_state(folder):
    """Every entry of the folder with its bytes and its modification time, and the folder's
    own time."""
    entries = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        entries[name] = (what_is_at(path), os.lstat(path).st_mtime_ns)
    return entries, os.stat(folder).st_mtime_ns


def expected_stream(data, letters, preview):
    """What one run of key 1, a key for the report and the end of the input prints."""
    expected = reference_pass(data, letters)
    menu = menu_stream(letters)
    return menu + pass_stream(expected.blocks, len(data), expected.changes,
                              adjusts=expected.adjusts, preview=preview) + menu


class BatchPreview(unittest.TestCase):
    """Standard input and output redirected."""

    def folder_with(self, data, others=()):
        """A folder with the database, the other files named, and every time set long ago."""
        folder = scratch_dir(self)
        write_bytes(os.path.join(folder, DATABASE), data)
        for name, content in others:
            write_bytes(os.path.join(folder, name), content)
        for name in os.listdir(folder):
            os.utime(os.path.join(folder, name), ns=(LONG_AGO_NS, LONG_AGO_NS))
        os.utime(folder, ns=(LONG_AGO_NS, LONG_AGO_NS))
        return folder

    def test_the_counters_of_a_real_pass_and_every_file_as_it_was(self):
        # The real pass runs on a copy of its own; the preview's folder holds an earlier note
        # and backup too, which keep every byte and their times, as the database does.
        others = [(NOTE_FILE, b"earlier note\r\n"), (BACKUP, b"earlier backup")]
        for letters_name, arguments, letters in LETTER_ROWS:
            for name, e_data, *_ in reference_rows():
                with self.subTest(letters=letters_name, database=name):
                    data = with_letter(e_data, letters[0])
                    real_folder = self.folder_with(data)
                    real = run_batch(b"1x", real_folder, arguments=[
                        a for a in arguments if a not in ("-n", "--dry-run")])
                    self.assertEqual(real.stdout, expected_stream(data, letters, False))
                    folder = self.folder_with(data, others)
                    before = folder_state(folder)
                    preview = run_batch(b"1x", folder, arguments=arguments)
                    self.assertEqual((preview.returncode, preview.stderr), (0, b""))
                    self.assertEqual(preview.stdout, expected_stream(data, letters, True))
                    self.assertEqual(folder_state(folder), before)

    def test_each_pass_of_a_run_previews_the_same_database(self):
        # Nothing is written, so the second pass finds every reference again; the change
        # counters add up over the run, as they do for passes that write.
        data = sample_with_cut_pair()
        folder = self.folder_with(data)
        expected = reference_pass(data)
        result = run_batch(b"1x1x", folder, arguments=["-n"])
        self.assertEqual(result.returncode, 0)
        menu = menu_stream()
        carried = expected.blocks * 1024
        self.assertEqual(result.stdout,
                         menu + pass_stream(expected.blocks, len(data), expected.changes,
                                            adjusts=expected.adjusts, preview=True)
                         + menu + pass_stream(expected.blocks, len(data), 2 * expected.changes,
                                              carried_bytes_done=carried,
                                              adjusts=2 * expected.adjusts, preview=True)
                         + menu)
        self.assertEqual(read_bytes(os.path.join(folder, DATABASE)), data)

    def test_a_missing_database_is_previewed_as_an_empty_one_and_not_created(self):
        folder = scratch_dir(self)
        result = run_batch(b"1x2", folder, arguments=["--dry-run"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout,
                         menu_stream() + pass_stream(2, 0, 0, preview=True) + menu_stream())
        self.assertEqual(result.stderr, NOT_FOUND)
        self.assertEqual(os.listdir(folder), [])


@dataclasses.dataclass
class ReadOnlyRow:
    name: str
    needs: tuple
    arrange: Callable[[Scene], None]
    launch: Callable[[Scene], object]


def may_only_read(scene):
    os.chmod(scene.path(DATABASE), 0o444)


def immutable(scene):
    path = scene.path(DATABASE)
    if subprocess.run(["chattr", "+i", path], stderr=subprocess.DEVNULL).returncode != 0:
        scene.test.skipTest("the file system keeps no immutable flag")
    scene.later(subprocess.run, ["chattr", "-i", path])


# A database that may only be read, each way that a real pass fails on: by its permissions
# for a user without privileges, by the immutable flag, on a read-only file system. Its
# first block ends in E, where the real pass would write the note first.
READ_ONLY_ROWS = [
    ReadOnlyRow("the user may only read it", (ROOT, "setpriv"), may_only_read,
                without_privileges),
    ReadOnlyRow("immutable", (ROOT, "chattr"), immutable, plain),
    ReadOnlyRow("on a read-only file system", (ROOT, "unshare"), lambda scene: None,
                read_only_file_system),
]


class ReadOnlyDatabase(unittest.TestCase):
    def test_a_database_that_may_only_be_read_is_previewed(self):
        data = sample_ending_in_e()
        for row in READ_ONLY_ROWS:
            with self.subTest(row.name):
                reasons = [why for why in map(missing, row.needs) if why]
                if reasons:
                    self.skipTest(reasons[0])
                scene = Scene(self)
                scene.database(data)
                row.arrange(scene)
                result = run(row.launch(scene), scene.work, b"1x", arguments=["-n"])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, expected_stream(data, (b"E", b"F"), True))
                self.assertEqual(sorted(os.listdir(scene.work)), [DATABASE])
                self.assertEqual(read_bytes(scene.path(DATABASE)), data)


def hold_lock(path, kind):
    """A lock of this process on the whole file, for reading (LOCK_SH) or for writing
    (LOCK_EX), held as long as the handle stays open."""
    handle = os.open(path, os.O_RDWR)
    fcntl.lockf(handle, kind | fcntl.LOCK_NB)
    return handle


class SharedLock(unittest.TestCase):
    """A preview takes a lock for reading: beside another reader, not beside a writer."""

    def test_a_preview_reads_beside_a_reader_and_stops_beside_a_writer(self):
        rows = [
            ("another reader, a preview", fcntl.LOCK_SH, ["-n"], 0),
            ("another reader, a pass", fcntl.LOCK_SH, [], 70),
            ("a writer, a preview", fcntl.LOCK_EX, ["-n"], 70),
        ]
        data = sample()
        for name, kind, arguments, status in rows:
            with self.subTest(name):
                folder = scratch_dir(self)
                path = os.path.join(folder, DATABASE)
                write_bytes(path, data)
                handle = hold_lock(path, kind)
                self.addCleanup(os.close, handle)
                result = run_batch(b"1x", folder, arguments=arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                if status == 0:
                    self.assertEqual(result.stdout, expected_stream(data, (b"E", b"F"), True))
                else:
                    self.assertRegex(result.stdout, report_line("Permission denied"))
                self.assertEqual(read_bytes(path), data)


# The system calls that change a file or its folder. One line of strace -y per call that
# names a file, as "call(handle<path>, ..." or "call(AT_FDCWD<folder>, "name", ...".
WRITING_CALLS = ["write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "truncate",
                 "fsync", "fdatasync", "sync_file_range", "fallocate", "copy_file_range",
                 "ioctl", "rename", "renameat", "renameat2", "link", "linkat", "symlink",
                 "symlinkat", "unlink", "unlinkat", "mkdir", "mkdirat", "mknod", "mknodat",
                 "chmod", "fchmod", "fchmodat", "fchown", "fchownat", "utimensat", "creat"]


@unittest.skipUnless(shutil.which("strace"), "needs strace")
class TracedPreview(unittest.TestCase):
    def test_nothing_is_written_to_the_database_or_its_folder(self):
        # Cut pairs, blocks that end in E and a short last block written back, each of which
        # a pass writes.
        data = sample_ending_in_e() + sample_with_cut_pair()
        folder = os.path.realpath(scratch_dir(self))
        database = os.path.join(folder, DATABASE)
        write_bytes(database, data)
        before = folder_state(folder)
        log = os.path.join(scratch_dir(self), "trace")
        result = subprocess.run(
            ["strace", "-f", "-qq", "-y", "-e", "signal=none", "-e",
             "trace=" + ",".join(["openat", "open", *WRITING_CALLS]), "-o", log, BINARY, "-n"],
            input=b"1x", cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=program_environment(traced_environment()), timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, expected_stream(data, (b"E", b"F"), True))
        with open(log, errors="replace") as f:
            calls = [line for line in f.read().splitlines() if folder in line]
        opens = [line for line in calls if re.search(r"\bopenat?\(", line)]
        self.assertTrue(opens, "the database is opened")
        for line in opens:
            self.assertRegex(line, r"O_RDONLY", line)
            self.assertNotRegex(line, r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_TMPFILE", line)
        self.assertEqual([line for line in calls if line not in opens], [])
        self.assertEqual(folder_state(folder), before)


@requires_tmux
class TerminalPreview(unittest.TestCase):
    def test_the_report_says_nothing_was_written_in_the_counters_colours(self):
        folder = scratch_dir(self)
        letters = (b"D", b"E")
        data = with_letter(sample_ending_in_e(), b"D")
        write_bytes(os.path.join(folder, DATABASE), data)
        tmux = Tmux(self, folder, arguments=["--dry-run", "--from=D", "--to=E"])
        tmux.wait_for(lambda rows: rows == menu_screen_rows(letters), what="the menu")
        tmux.send("1")
        expected = reference_pass(data, letters)
        report = [""] * 25
        report[0:5] = [line.decode().rstrip() for line in report_lines(
            expected.blocks, expected.changes, expected.adjusts, preview=True)]
        report[9] = PROMPT_ROW
        tmux.wait_for(lambda rows: rows == report, what="the report")
        assert_colours(self, tmux, lambda char: YELLOW)
        tmux.send("x")
        tmux.wait_for(lambda rows: rows == menu_screen_rows(letters), what="the menu again")
        tmux.send("2")
        self.assertEqual(tmux.exit_status(), 0)
        self.assertEqual(sorted(name for name in os.listdir(folder) if not name.startswith(".")),
                         [DATABASE])
        self.assertEqual(read_bytes(os.path.join(folder, DATABASE)), data)


if __name__ == "__main__":
    e2e_main.main()
