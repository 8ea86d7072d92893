"""The conversion pass through the real binary: in batch mode the exact bytes of standard
output and of the files afterwards; in a real terminal the screens of a pass."""

import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import (BINARY, FAILURE_PROMPT, MENU_STREAM, YELLOW, Tmux, assert_colours,
                         injecting_strace, menu_screen_rows, menu_stream,
                         program_environment, read_bytes, report_pattern, report_line,
                         requires_tmux, run_batch, scratch_dir, traced_environment, write_bytes)
from progress_screen import (FAILURE_PROMPT_ROW, FAILURE_REPORT_ROW, FRAME_STREAM, PROMPT,
                             PROMPT_ROW, bar_cells, failure_rows, pass_stream, progress_foreground,
                             report_lines)
from reference_pass import (BLOCK, DATABASE, NOTE_FILE, NOTE_LINE, block, converted, file_digest,
                            note_line, reference_pass)
from reference_rows import reference_rows, with_letter

SAMPLE_DATABASE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                               "sample_database.py")

# The letters of a pass, as the options give them and as the pass takes them: D to E for the
# user whose files moved from D: to E:, and the first and last letters both ways.
LETTER_ROWS = [
    ("D to E", ["--from=D", "--to=E"], (b"D", b"E")),
    ("F to E", ["--from=F", "--to=E"], (b"F", b"E")),
    ("A to Z", ["--from=A", "--to=Z"], (b"A", b"Z")),
    ("Z to A", ["--from", "Z", "--to", "A"], (b"Z", b"A")),
    ("lower-case values", ["--from=d", "--to", "e"], (b"D", b"E")),
    ("E to F given", ["--from=E", "--to=F"], (b"E", b"F")),
]


# The one line on standard error after a run in which a pass created the missing database.
CREATED = f"fdbutil: {DATABASE}: not found; created an empty database"


def big_database(size):
    """Deterministic bytes of every value with a drive reference every few hundred bytes, in
    both cases. The period is not a multiple of the block length, so that references meet
    every place in a block, the boundary between two blocks included."""
    period = bytearray(random.Random(1990).randbytes(4099))
    for at in range(0, len(period) - 2, 353):
        period[at:at + 2] = b"E:" if at % 2 else b"e:"
    return (bytes(period) * (size // len(period) + 1))[:size]


class BatchPass(unittest.TestCase):
    """Standard input and output redirected: the output is exactly the printed texts."""

    def setUp(self):
        self.use_fresh_dir()

    def use_fresh_dir(self):
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)
        self.note = os.path.join(self.dir, NOTE_FILE)

    def test_pass_over_each_database(self):
        for name, data, afterwards, blocks, changes, adjusts, note in reference_rows():
            with self.subTest(name):
                expected = reference_pass(data)
                self.assertEqual((expected.digest, expected.blocks, expected.changes,
                                  expected.adjusts, expected.noted),
                                 (hashlib.sha256(afterwards).hexdigest(), blocks, changes, adjusts,
                                  note is not None), "the reference pass agrees with the row")
                self.use_fresh_dir()
                write_bytes(self.database, data)
                result = run_batch(b"1x", self.dir)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout,
                                 MENU_STREAM + pass_stream(blocks, len(data), changes,
                                                           adjusts=adjusts) + MENU_STREAM)
                self.assertEqual(read_bytes(self.database), afterwards)
                if note is None:
                    self.assertFalse(os.path.exists(self.note))
                else:
                    self.assertEqual(read_bytes(self.note), note)

    def test_other_letters_on_the_databases_of_the_table(self):
        # Each database of the table with its E and e made into the letter holds the same
        # pairs of that letter, so the counters are those of the table's row; the bytes
        # afterwards are the reference's, the note names the letter.
        for letters_name, arguments, letters in LETTER_ROWS:
            for name, e_data, _, blocks, changes, adjusts, e_note in reference_rows():
                with self.subTest(letters=letters_name, database=name):
                    data = with_letter(e_data, letters[0])
                    expected = reference_pass(data, letters)
                    self.assertEqual((expected.blocks, expected.changes, expected.adjusts,
                                      expected.noted), (blocks, changes, adjusts, bool(e_note)))
                    self.use_fresh_dir()
                    write_bytes(self.database, data)
                    result = run_batch(b"1x", self.dir, arguments=arguments)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    menu = menu_stream(letters)
                    self.assertEqual(result.stdout,
                                     menu + pass_stream(blocks, len(data), changes,
                                                        adjusts=adjusts) + menu)
                    self.assertEqual(read_bytes(self.database), converted(data, letters=letters))
                    if e_note is None:
                        self.assertFalse(os.path.exists(self.note))
                    else:
                        self.assertEqual(read_bytes(self.note), note_line(letters[0]))

    @unittest.skipUnless(shutil.which("sed"), "needs sed")
    def test_d_to_e_converts_a_realistic_database_as_sed_does(self):
        # Records of varying length on C:, D: and E:, some of them cut by a block boundary,
        # with a short last block that holds a D:.
        subprocess.run([sys.executable, SAMPLE_DATABASE, "--kind", "realistic", "--size",
                        "1000000", self.database], check=True)
        data = read_bytes(self.database)
        expected = reference_pass(data, (b"D", b"E"))
        self.assertGreater(expected.adjusts, 0)
        self.assertEqual(expected.blocks, len(data) // BLOCK + 3)
        sed = subprocess.run(["sed", "s/[Dd]:/E:/g", self.database], stdout=subprocess.PIPE,
                             env={**os.environ, "LC_ALL": "C"}, check=True)
        result = run_batch(b"1x", self.dir, arguments=["--from=D", "--to=E"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read_bytes(self.database), sed.stdout)
        self.assertTrue(result.stdout.endswith(
            b"".join(line + b"\r\n" for line in report_lines(expected.blocks, expected.changes,
                                                             expected.adjusts))
            + PROMPT + b"\r\n" + menu_stream((b"D", b"E"))))

    def test_counters_carry_over_to_the_next_pass(self):
        data = block(b"E:1 e:2", b"E") + block(b":3 E:3") + b"tail e:4"
        write_bytes(self.database, data)
        result = run_batch(b"1x1x", self.dir)
        self.assertEqual(result.returncode, 0)
        # The second pass finds nothing left to change, and no match in the tail, so it reads
        # once less; its first bar starts from the bytes done that the first pass left, and
        # is full. Both change counters are those of the run.
        self.assertEqual(result.stdout,
                         MENU_STREAM + pass_stream(5, len(data), 4, adjusts=1) + MENU_STREAM
                         + pass_stream(4, len(data), 4, carried_bytes_done=5 * BLOCK, adjusts=1)
                         + MENU_STREAM)
        self.assertEqual(read_bytes(self.database),
                         block(b"F:1 F:2", b"F") + block(b":3 F:3") + b"tail F:4")

    def test_end_of_input_at_the_report_ends_normally(self):
        # The pass hands the end of the input to the menu, which ends the run: the report is
        # the last output, with no menu after it.
        data = block(b"E:\\GAMES")
        write_bytes(self.database, data)
        result = run_batch(b"1", self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, MENU_STREAM + pass_stream(3, len(data), 1))
        self.assertEqual(read_bytes(self.database), block(b"F:\\GAMES"))

    def test_empty_or_missing_database_gives_a_normal_report(self):
        # An empty database is a valid one: the pass counts it as done instead of dividing by
        # its length, on the first pass and on a later one. A missing one is created, which
        # the run says once, at its end.
        for name, data, errors in [("missing", None, CREATED.encode() + b"\n"),
                                   ("empty", b"", b"")]:
            with self.subTest(name):
                self.use_fresh_dir()
                if data is not None:
                    write_bytes(self.database, data)
                result = run_batch(b"1x1x", self.dir)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout,
                                 MENU_STREAM + pass_stream(2, 0, 0) + MENU_STREAM
                                 + pass_stream(2, 0, 0, carried_bytes_done=2 * BLOCK)
                                 + MENU_STREAM)
                self.assertEqual(result.stderr, errors)
                self.assertEqual(read_bytes(self.database), b"")
                self.assertEqual(sorted(os.listdir(self.dir)), [DATABASE])

    def test_failure_mid_pass_reports_on_standard_output(self):
        os.mkdir(self.note)  # the note cannot be written
        data = block(b"E:", b"E")
        write_bytes(self.database, data)
        result = run_batch(b"1x", self.dir)
        self.assertEqual(result.returncode, 75)
        head = MENU_STREAM + FRAME_STREAM
        self.assertEqual(result.stdout[:len(head)], head)
        self.assertRegex(result.stdout[len(head):],
                         rb"\A" + report_line("Path/File access error") + rb"\Z")
        self.assertEqual(read_bytes(self.database), data, "the note comes before the first write")

    def test_hundred_mebibyte_database(self):
        data = big_database(100 * 2 ** 20)
        write_bytes(self.database, data)
        expected = reference_pass(data)
        self.assertGreater(expected.changes, 200000)
        self.assertGreater(expected.adjusts, 200)
        self.assertTrue(expected.noted)
        result = run_batch(b"1x", self.dir, timeout=600)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout,
                         MENU_STREAM + pass_stream(expected.blocks, len(data), expected.changes,
                                                   adjusts=expected.adjusts) + MENU_STREAM)
        self.assertEqual(file_digest(self.database), expected.digest)
        self.assertEqual(read_bytes(self.note), NOTE_LINE)


# One positioned read or write of the database as strace shows it, with -s 1: the call, the
# first byte of its data, whether more followed, the count, the offset and the result.
POSITIONED_CALL = re.compile(
    rb'^(pread64|pwrite64)\(\d+<[^>]*>, "(.*?)"(\.\.\.)?, (\d+), (\d+)\) = (\d+)$')


@unittest.skipUnless(shutil.which("strace"), "needs strace")
class TracedPass(unittest.TestCase):
    """The system calls of a pass on the database, as strace shows them."""

    def test_the_letter_of_a_cut_pair_is_written_alone_once_the_next_block_is_read(self):
        folder = scratch_dir(self)
        database = os.path.join(folder, DATABASE)
        data = block(b"E:\\A", b"E") + block(b":\\B e:\\C", b"e") + block(b":") + b"tail"
        write_bytes(database, data)
        log = os.path.join(folder, "trace")
        result = subprocess.run(
            ["strace", "-qq", "-y", "-s", "1", "-e", "trace=pread64,pwrite64", "-e",
             "signal=none", "-P", database, "-o", log, BINARY], input=b"1x", cwd=folder,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=program_environment(
                traced_environment()), timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(log, "rb") as f:
            calls = [POSITIONED_CALL.match(line).groups() for line in f.read().splitlines()]
        many, whole = b"...", b"1024"
        self.assertEqual(calls, [
            (b"pread64", b"E", many, whole, b"0", whole),  # block 1
            (b"pwrite64", b"F", many, whole, b"0", whole),  # and its match written back
            (b"pread64", b":", many, whole, b"1024", whole),  # block 2, which ends the pair
            (b"pwrite64", b"F", None, b"1", b"1023", b"1"),  # the letter that ends block 1
            (b"pwrite64", b":", many, whole, b"1024", whole),  # block 2 with its match
            (b"pread64", b":", many, whole, b"2048", whole),  # block 3
            (b"pwrite64", b"F", None, b"1", b"2047", b"1"),  # the letter that ends block 2
            (b"pread64", b"t", many, whole, b"3072", b"4"),  # the tail, which ends the pass
        ])
        self.assertEqual(result.stdout,
                         MENU_STREAM + pass_stream(5, len(data), 2, adjusts=2) + MENU_STREAM)
        self.assertEqual(read_bytes(database), block(b"F:\\A", b"F") + block(b":\\B F:\\C", b"F")
                         + block(b":") + b"tail")

    def test_a_created_database_is_named_before_the_failure_that_ends_the_run(self):
        folder = scratch_dir(self)
        result = subprocess.run(
            injecting_strace("fdatasync", "error=EIO") + [BINARY], input=b"1x", cwd=folder,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=program_environment(traced_environment()), timeout=120)
        self.assertEqual(result.returncode, 57, result.stderr)
        self.assertRegex(result.stdout, report_line("Device I/O error") + rb"\Z")
        self.assertEqual(result.stderr.decode(),
                         f"{CREATED}\nfdbutil: {DATABASE}: Input/output error\n")


@requires_tmux
class TerminalPass(unittest.TestCase):
    """The screens of a pass in a real 80x25 terminal."""

    def setUp(self):
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)

    def start(self):
        self.tmux = Tmux(self, self.dir)
        self.tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")

    def test_failure_mid_pass_leaves_frame_bar_and_report(self):
        os.mkdir(os.path.join(self.dir, NOTE_FILE))
        # Ten blocks; the second ends in E and has a match, so fixing it fails at its note.
        write_bytes(self.database, block() + block(b"E:\\GAMES", b"E") + block() * 8)
        self.start()
        self.tmux.send("1")
        rows = self.tmux.wait_for(lambda r: r[FAILURE_PROMPT_ROW - 1] == FAILURE_PROMPT,
                                 what="the end prompt")
        report = rows[FAILURE_REPORT_ROW - 1]
        match = re.match(report_pattern("Path/File access error"), report)
        self.assertIsNotNone(match, report)
        bar = bar_cells(2 * BLOCK, 10 * BLOCK)  # 16 cells
        self.assertEqual(rows, failure_rows(match.group(0), bar))
        # The report over the frame's bottom row and the prompt keep the colours of the cells
        # they are written into.
        assert_colours(self, self.tmux, progress_foreground)

        self.tmux.send_when_waiting("x")
        self.assertEqual(self.tmux.exit_status(), 75)
        visible, _, _ = self.tmux.cursor()
        self.assertTrue(visible)

    def test_report_in_yellow_on_blue_then_the_menu_again(self):
        write_bytes(self.database, block(b"E:1 e:2") + block(b"E:3") + b"tail e:4")
        self.start()
        self.tmux.send("1")
        expected = [""] * 25
        expected[0:4] = [line.decode().rstrip() for line in report_lines(blocks=5, changes=4)]
        expected[9] = PROMPT_ROW
        # The whole screen, not the prompt row only: the rows below it may still be on their
        # way, and their colours are checked next.
        self.tmux.wait_for(lambda r: r == expected, what="the report")
        assert_colours(self, self.tmux, lambda char: YELLOW)

        self.tmux.send("x")
        self.tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu again")
        assert_colours(self, self.tmux)
        self.tmux.send("2")
        self.assertEqual(self.tmux.exit_status(), 0)

    def test_a_created_database_is_named_below_the_screen_once_the_terminal_is_given_back(self):
        self.start()
        self.tmux.send("1")
        self.tmux.wait_for(lambda r: len(r) > 9 and r[9] == PROMPT_ROW, what="the report")
        self.tmux.send("x")
        self.tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu again")
        self.tmux.send("2")
        self.assertEqual(self.tmux.exit_status(), 0)
        # Where the program leaves the cursor, below the menu, which stays as it was.
        expected = menu_screen_rows()[:23] + [CREATED]
        self.tmux.wait_for(lambda r: r[:24] == expected, what="the line below the menu")
        self.assertEqual(self.tmux.cursor(), (True, 25, 1))
        before, after = self.tmux.terminal_modes()
        self.assertEqual(before, after)

    def test_a_long_pass_writes_little_to_the_terminal(self):
        data = big_database(100 * 2 ** 20)
        write_bytes(self.database, data)
        expected = reference_pass(data)
        self.start()
        self.tmux.record_output()
        self.tmux.send("1")
        rows = self.tmux.wait_for(lambda r: r[9] == PROMPT_ROW, timeout=300, what="the report")
        self.assertEqual(rows[1], f"    TOTAL BLOCKS = {expected.blocks}")
        self.assertEqual(rows[2], f"    TOTAL CHANGES NORMAL =  {expected.changes}")
        self.assertEqual(rows[3], f"    TOTAL CHANGE WITH ADJUST =  {expected.adjusts}")
        # Only what changes goes out: two whole screens (the frame and the report) and the 78
        # bar cells, however many blocks the pass reads.
        self.assertLess(len(self.tmux.output()), 32 * 1024)
        self.tmux.send("x")
        self.tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu again")
        self.tmux.send("2")
        self.assertEqual(self.tmux.exit_status(), 0)


if __name__ == "__main__":
    e2e_main.main()
