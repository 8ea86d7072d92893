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
from fdbutil_e2e import (BINARY, FAILURE_PROMPT, MENU_STREAM, YELLOW, Tmux, assert_cell_colours,
                         assert_colours, injecting_strace, menu_screen_rows, program_environment,
                         read_bytes, report_pattern, report_line, requires_tmux, run_batch,
                         scratch_dir, traced_environment, write_bytes)
from progress_screen import (FRAME_STREAM, PROMPT_ROW, bar_cells, failure_colours, failure_rows,
                             pass_stream, report_lines)
from reference_pass import (BLOCK, DATABASE, NOTE_FILE, NOTE_LINE, block, file_digest,
                            reference_pass)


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
        # Every block begins with a colon and ends in E or e, the first one too.
        dense = b"".join(block(b":\\%d E:\\X e:\\Y" % n, b"Ee"[n % 2:][:1])
                         for n in range(16)) + b":\\TAIL e:"
        dense_afterwards = b"".join(block(b":\\%d F:\\X F:\\Y" % n, b"F")
                                    for n in range(16)) + b":\\TAIL F:"
        cases = [
            # name, database, database afterwards, TOTAL BLOCKS, changes inside blocks, cut
            # pairs, problem afterwards
            ("one whole block", block(b"E:\\GAMES\\DOOM.EXE", b"e:"),
             block(b"F:\\GAMES\\DOOM.EXE", b"F:"), 3, 2, 0, None),
            ("three whole blocks", block(b"C:\\DOS") + block(b"NAME: E:\\X") + block(),
             block(b"C:\\DOS") + block(b"NAMF: F:\\X") + block(), 5, 2, 0, None),
            ("a tail without a match", block() * 2 + b"tail with E but no colon",
             block() * 2 + b"tail with E but no colon", 4, 0, 0, None),
            ("a tail with a match keeps its length", block() * 2 + b"tail on e:\\OLD",
             block() * 2 + b"tail on F:\\OLD", 5, 1, 0, None),
            ("shorter than one block", b"C:\\DOS\r\n", b"C:\\DOS\r\n", 2, 0, 0, None),
            ("a block that ends in E with two matches", block(b"E:a", b"e:E"),
             block(b"F:a", b"F:E"), 3, 2, 0, NOTE_LINE),
            ("a block that ends in lower-case e", block(b"E:", b"e"), block(b"F:", b"e"),
             3, 1, 0, None),
            ("lower-case e, EE: and bytes above 127", block(b"\xe9e:\x89E:EE:\xff"),
             block(b"\xe9F:\x89F:EF:\xff"), 3, 3, 0, None),
            # Pairs cut by a block boundary.
            ("E as byte 1024, : as the first byte of the next block",
             block(b"C:\\DOS", b"E") + block(b":\\X"), block(b"C:\\DOS", b"F") + block(b":\\X"),
             4, 0, 1, None),
            ("lower-case e as byte 1024", block(tail=b"e") + block(b":\\X"),
             block(tail=b"F") + block(b":\\X"), 4, 0, 1, None),
            ("a cut pair before a short last block", block(tail=b"E") + b":\\SHORT",
             block(tail=b"F") + b":\\SHORT", 3, 0, 1, None),
            ("a cut pair before the short last block it is fixed in",
             block(tail=b"e") + b":\\SHORT e:", block(tail=b"F") + b":\\SHORT F:", 4, 1, 1,
             None),
            ("a cut pair at the last boundary, then the read that finds nothing",
             block() + block(tail=b"E") + block(b":"), block() + block(tail=b"F") + block(b":"),
             5, 0, 1, None),
            ("a block that ends in E with a match, and a cut pair",
             block(b"E:\\A", b"E") + block(b":\\B"), block(b"F:\\A", b"F") + block(b":\\B"),
             4, 1, 1, NOTE_LINE),
            ("cut pairs at every boundary of a dense file", dense, dense_afterwards, 19, 33, 16,
             NOTE_LINE),
            # No pair: a letter at the end of the file, or of a short block, or with a byte
            # between, or a colon that is the first byte of the file.
            ("E as the last byte of the file", block() + block(tail=b"E"),
             block() + block(tail=b"E"), 4, 0, 0, None),
            ("e ending the short last block", block() + b"tail e", block() + b"tail e", 3, 0, 0,
             None),
            ("E as byte 1023 and : as byte 1 of the next", block(tail=b"E-") + block(b":"),
             block(tail=b"E-") + block(b":"), 4, 0, 0, None),
            ("a colon as the first byte of the file", block(b":E") + block(b":"),
             block(b":E") + block(b":"), 4, 0, 0, None),
        ]
        for name, data, afterwards, blocks, changes, adjusts, note in cases:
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
        rows = self.tmux.wait_for(lambda r: r[15] == FAILURE_PROMPT, what="the end prompt")
        match = re.match(report_pattern("Path/File access error"), rows[13])
        self.assertIsNotNone(match, rows[13])
        bar = bar_cells(2 * BLOCK, 10 * BLOCK)  # 16 cells
        self.assertEqual(rows, failure_rows(match.group(0), bar))
        # The report over the frame's bottom row and the prompt keep the colours of the cells
        # they are written into.
        assert_cell_colours(self, self.tmux, failure_colours)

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
