"""The real binary on a pseudo-terminal whose every byte goes to pyte, a terminal emulator
independent of tmux: the menu, a pass with its report, a failure while the bar is drawn and
the failure below the menu, at several terminal sizes, with every cell and colour checked."""

import dataclasses
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time
import unittest
from typing import Callable, Optional

try:
    import pyte
except ImportError:
    # Debian's python3-pyte lands where only the system's own python3 looks.
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import pyte
    except ImportError:
        pyte = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from blocked_call import BlockedCall, wait_until_blocked
from fdbutil_e2e import (BINARY, FAILURE_PROMPT, MENU_LINES, MENU_PLACES, program_environment,
                         report_pattern, scratch_dir)
from progress_screen import (BAR_CELL, BOTTOM_BORDER_ROW, PROMPT, SCALE_ROW, TITLE, TOP_BORDER_ROW,
                             TRACK_CELL, bar_cells, report_lines)
from reference_pass import BLOCK

DEADLINE = 20.0
REPORT = report_pattern("Path/File access error")

# Styles as pyte names them: colour 97 is white and bold, 93 brown and bold.
WHITE_ON_BLUE = ("white", "blue", True)
YELLOW_ON_BLUE = ("brown", "blue", True)


def cp437(text):
    return text.decode("cp437") if isinstance(text, bytes) else text


class Expected:
    """What a terminal must show, cell by cell, and where its cursor must stand. The screen
    is cleared in `style`, and its last row keeps it. Text written past the program's screen
    goes as the system's own output writes it: each character into the cell it reaches, in
    that cell's colours, CR to column 1, LF a row down or, on the bottom row, the whole
    screen up with a new blank row. A row that the screen does not hold, one scrolled in or
    one below row 25, has the colours of the screen's last row."""

    def __init__(self, rows, columns, style):
        self.rows, self.columns = rows, columns
        self.cells = [[(" ", style)] * columns for _ in range(rows)]
        self.cursor = (1, 1)
        self.last_row_style = style
        self.scrolled = 0

    def put(self, row, column, text, style):
        for offset, char in enumerate(cp437(text)):
            if row <= self.rows and column + offset <= self.columns:
                self.cells[row - 1][column + offset - 1] = (char, style)

    def style_at(self, row, column):
        if row + self.scrolled > 25:
            return self.last_row_style
        return self.cells[row - 1][column - 1][1]

    def play(self, text, row, column):
        """`text` written past the screen, starting at `row`, `column`."""
        for char in text:
            if char == "\r":
                column = 1
            elif char == "\n" and row < self.rows:
                row += 1
            elif char == "\n":
                self.cells = self.cells[1:] + [[(" ", self.last_row_style)] * self.columns]
                self.scrolled += 1
            else:
                self.put(row, column, char, self.style_at(row, column))
                column += 1
        self.cursor = (row, column)


def menu(rows, columns):
    screen = Expected(rows, columns, WHITE_ON_BLUE)
    for (row, column), line in zip(MENU_PLACES, MENU_LINES):
        screen.put(row, column, line, WHITE_ON_BLUE)
    return screen


def progress(rows, columns, bar):
    screen = Expected(rows, columns, WHITE_ON_BLUE)
    screen.put(9, 30, TITLE, WHITE_ON_BLUE)
    for row, text in [(11, SCALE_ROW), (12, TOP_BORDER_ROW), (14, BOTTOM_BORDER_ROW)]:
        screen.put(row, 1, text, WHITE_ON_BLUE)
    screen.put(13, 1, b"\xba" + TRACK_CELL * 78 + b"\xba", WHITE_ON_BLUE)
    screen.put(13, 2, BAR_CELL * bar, YELLOW_ON_BLUE)
    return screen


def report(rows, columns, blocks, changes):
    screen = Expected(rows, columns, YELLOW_ON_BLUE)
    for row, line in enumerate(report_lines(blocks, changes), start=1):
        screen.put(row, 1, line, YELLOW_ON_BLUE)
    screen.put(10, 24, PROMPT, YELLOW_ON_BLUE)
    return screen


class PseudoTerminal:
    """The binary on a pseudo-terminal of rows x columns; everything it writes goes to pyte."""

    def __init__(self, test, folder, rows, columns):
        self.test = test
        self.screen = pyte.Screen(columns, rows)
        # pyte erases only the cells that it holds; holding all of them, it erases the whole
        # screen in the current colours, as terminals do.
        for line in range(rows):
            for column in range(columns):
                self.screen.buffer[line][column] = self.screen.default_char
        self.stream = pyte.ByteStream(self.screen)
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.process = subprocess.Popen([BINARY], cwd=folder, stdin=slave, stdout=slave,
                                        stderr=subprocess.PIPE,
                                        env=program_environment({"TERM": "xterm"}),
                                        start_new_session=True)
        os.close(slave)
        test.addCleanup(self.close)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()
        os.close(self.master)

    def pump(self, seconds):
        """Feeds pyte what the program has written; False once the program has closed it."""
        if not select.select([self.master], [], [], seconds)[0]:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the program has ended and the terminal has no writer left
            return False
        self.stream.feed(data)
        return bool(data)

    def type(self, keys):
        os.write(self.master, keys)

    def faults(self, expected):
        """Every cell that differs from `expected`, and the cursor if it stands elsewhere."""
        faults = []
        for row in range(1, expected.rows + 1):
            line = self.screen.buffer[row - 1]
            for column in range(1, expected.columns + 1):
                char, (fg, bg, bold) = expected.cells[row - 1][column - 1]
                cell = line[column - 1]
                shown = (cell.data, cell.fg, cell.bg, cell.bold)
                if shown != (char, fg, bg, bold) or cell.reverse or cell.underscore:
                    faults.append(f"row {row} column {column}: {cell} instead of "
                                  f"{(char, fg, bg, bold)}")
        return faults

    def wait_for(self, expected, what):
        """Until the screen shows `expected`, or the time is up."""
        deadline = time.monotonic() + DEADLINE
        while self.faults(expected) and time.monotonic() < deadline:
            self.pump(0.05)
        faults = self.faults(expected)
        self.test.assertEqual(faults[:10], [], f"{what}: {len(faults)} cells differ")

    def report_text(self, row):
        """The report line on `row`, whose code location differs from build to build."""
        text = "".join(self.screen.buffer[row - 1][c].data for c in range(self.screen.columns))
        match = re.match(REPORT, text)
        self.test.assertIsNotNone(match, f"row {row}: {text!r}")
        return match.group(0)

    def wait_for_end(self):
        deadline = time.monotonic() + DEADLINE
        while self.pump(0.05):
            self.test.assertLess(time.monotonic(), deadline, "the program did not end")
        return self.process.wait(timeout=DEADLINE)

    def assert_cursor(self, row, column, visible):
        self.test.assertEqual((self.screen.cursor.y + 1, self.screen.cursor.x + 1), (row, column))
        self.test.assertEqual(self.screen.cursor.hidden, not visible)

    def answer_prompt(self):
        """Keys typed during the pause before the prompt do not answer it: the key comes once
        the program waits for it."""
        wait_until_blocked(self.process.pid, BlockedCall.waits_for_input,
                           "the prompt to wait for a key", DEADLINE, lambda: self.pump(0.05))
        self.type(b"z")


def four_block_database(last_block_ends_in_e=False):
    """Four blocks with a drive reference in each; the third may end in E."""
    blocks = [bytearray(b"E:\\GAMES".ljust(BLOCK, b"-")) for _ in range(4)]
    if last_block_ends_in_e:
        blocks[2][-1] = ord("E")
    return b"".join(blocks)


@dataclasses.dataclass
class Row:
    name: str
    rows: int
    columns: int
    play: Callable[["SecondEmulator", "Row"], None]


class SecondEmulator(unittest.TestCase):
    def start(self, row, database: Optional[bytes] = None, database_is_folder=False):
        folder = scratch_dir(self)
        path = os.path.join(folder, "allfiles.dat")
        if database_is_folder:
            os.mkdir(path)
        elif database is not None:
            with open(path, "wb") as f:
                f.write(database)
        terminal = PseudoTerminal(self, folder, row.rows, row.columns)
        terminal.wait_for(menu(row.rows, row.columns), "the menu")
        self.assertTrue(terminal.screen.cursor.hidden)
        return terminal, folder

    def play_pass_and_report(self, row):
        terminal, _ = self.start(row, four_block_database())
        terminal.type(b"1")
        terminal.wait_for(report(row.rows, row.columns, blocks=6, changes=4), "the report")
        terminal.type(b"x")
        terminal.wait_for(menu(row.rows, row.columns), "the menu after the pass")
        terminal.type(b"2")
        self.assertEqual(terminal.wait_for_end(), 0)
        terminal.assert_cursor(24, 1, visible=True)

    def play_failure_while_the_bar_is_drawn(self, row):
        terminal, folder = self.start(row, four_block_database(last_block_ends_in_e=True))
        os.mkdir(os.path.join(folder, "problem"))
        terminal.type(b"1")
        expected = progress(row.rows, row.columns, bar_cells(3 * BLOCK, 4 * BLOCK))
        terminal.wait_for(self.with_report(terminal, expected, 13, 60), "the report on the bar")
        terminal.answer_prompt()
        self.assertEqual(terminal.wait_for_end(), 75)
        expected.play("\r\n", *expected.cursor)
        terminal.wait_for(expected, "the end")
        self.assertEqual(expected.cursor, (17, 1))
        terminal.assert_cursor(*expected.cursor, visible=True)

    def play_failure_below_the_menu(self, row):
        terminal, _ = self.start(row, database_is_folder=True)
        terminal.type(b"1")
        expected = menu(row.rows, row.columns)
        terminal.wait_for(self.with_report(terminal, expected, min(24, row.rows), 1),
                          "the report below the menu")
        terminal.answer_prompt()
        self.assertEqual(terminal.wait_for_end(), 75)
        expected.play("\r\n", *expected.cursor)
        terminal.wait_for(expected, "the end")
        terminal.assert_cursor(*expected.cursor, visible=True)

    def with_report(self, terminal, expected, row, column):
        """`expected` after the report line and the prompt written from `row`, `column`, once
        the report has arrived; the prompt is read until it shows."""
        deadline = time.monotonic() + DEADLINE
        while FAILURE_PROMPT not in "\n".join(terminal.screen.display):
            self.assertLess(time.monotonic(), deadline, "no prompt")
            terminal.pump(0.05)
        report_rows = [r for r in range(1, expected.rows + 1)
                       if re.match(REPORT, terminal.screen.display[r - 1])]
        self.assertEqual(len(report_rows), 1, "one report line shows")
        expected.play("\r\n" + terminal.report_text(report_rows[0]) + "\r\n\r\n" + FAILURE_PROMPT,
                      row, column)
        return expected


ROWS = [
    Row("menu, pass and report at 80x25", 25, 80, SecondEmulator.play_pass_and_report),
    Row("menu, pass and report at 100x30", 30, 100, SecondEmulator.play_pass_and_report),
    Row("failure while the bar is drawn at 80x25", 25, 80,
        SecondEmulator.play_failure_while_the_bar_is_drawn),
    Row("failure below the menu at 80x24", 24, 80, SecondEmulator.play_failure_below_the_menu),
    Row("failure below the menu at 80x25", 25, 80, SecondEmulator.play_failure_below_the_menu),
    Row("failure below the menu at 100x30", 30, 100, SecondEmulator.play_failure_below_the_menu),
    Row("failure below the menu at 132x43", 43, 132, SecondEmulator.play_failure_below_the_menu),
]


@unittest.skipIf(pyte is None, "pyte is not installed (Debian package python3-pyte)")
class OnPyte(SecondEmulator):
    def test_each_row(self):
        for row in ROWS:
            with self.subTest(row.name):
                row.play(self, row)


if __name__ == "__main__":
    e2e_main.main()
