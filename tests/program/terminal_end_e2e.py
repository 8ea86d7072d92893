"""How a run ends on a real terminal (tmux). After a failure below the menu the report, one
empty line and the prompt follow each other whatever the terminal's size; once a key has
answered the prompt, the line that names the file and the reason comes below it, and the
shell's next output below that. A terminal that goes away, or a termination signal, ends
the program at the prompt too. With the input from a pipe, the terminal is still the
keyboard: what is typed there neither shows nor ends the program, and never reaches the
shell. A termination ends the program with the terminal's settings put back even while the
terminal takes no output at all, as over a stalled link."""

import dataclasses
import fcntl
import os
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest
from typing import Callable

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from blocked_call import BlockedCall, blocked_call, wait_until_blocked
from fdbutil_e2e import (BINARY, BLUE, BRIGHT_WHITE, FAILURE_PROMPT, Tmux, job_control_command,
                         menu_screen_rows, modes_before, process_state, program_environment,
                         report_pattern, requires_tmux, scratch_dir, tty_modes, view, wait_until)
from reference_pass import DATABASE

REPORT = report_pattern("Path/File access error")
FAILURE_STATUS = 75
# The line on standard error beside the report: the database is a directory.
REASON = f"fdbutil: {DATABASE}: Is a directory"
# What the shell prints next; without a line end, so that it stands where the shell starts.
NEXT_OUTPUT = "NEXT-OUTPUT"
# The row on which the report would stand if the terminal never scrolled: the one below the
# menu's last line end.
REPORT_ROW_WITHOUT_SCROLLING = 25
TYPED = ["a", "b", "c", "C-c", "Enter"]
TYPED_BYTES = 5

# After the program, whatever it left unread in the terminal's queue is collected.
LEFTOVER_READER = """\
import os, select, sys, termios, tty
modes = termios.tcgetattr(0)
tty.setraw(0)
ready = select.select([0], [], [], 0.5)[0]
open(sys.argv[1], 'wb').write(os.read(0, 100) if ready else b'')
termios.tcsetattr(0, termios.TCSANOW, modes)
"""


@dataclasses.dataclass
class Row:
    name: str
    rows: int
    columns: int
    play: Callable[["TerminalEnd", "Row"], None]
    # For a failure below the menu: the report's row while the prompt waits, and after the
    # key, when the shell has printed.
    report_row: int = 0
    report_row_after: int = 0


def failing_folder(test):
    """A folder where key 1 fails at once: the database is a directory."""
    folder = scratch_dir(test)
    os.mkdir(os.path.join(folder, DATABASE))
    return folder


def queued_input(tty):
    """How many typed bytes wait unread in the terminal's queue."""
    with open(tty, "rb", buffering=0) as terminal:
        return struct.unpack("i", fcntl.ioctl(terminal, termios.FIONREAD, b"\0" * 4))[0]


def program_ended(pid):
    return process_state(pid) in (None, "Z")


def colour_faults(cells, screen_rows, shell_rows=()):
    """The cells out of colour, described. In the first `screen_rows` rows every character is
    bright white on blue, and so is every blank of the 80 x 25 cells that show the screen or a
    row scrolled in: the menu, and the report and the prompt written into its cells or in the
    colours of its last row. The characters of `shell_rows`, written after the program, are in
    the terminal's own colours."""
    faults = []
    for r, row in enumerate(cells, start=1):
        for c, cell in enumerate(row, start=1):
            if r <= screen_rows:
                painted = cell.char != " " or (r <= 25 and c <= 80)
                wrong = painted and (cell.bg != BLUE or
                                     (cell.char != " " and cell.fg != BRIGHT_WHITE))
            else:
                wrong = r in shell_rows and cell.char != " " and (cell.fg, cell.bg) != (None, None)
            if wrong:
                faults.append(f"{cell!r} at row {r}, column {c}")
    return faults


class TerminalEnd(unittest.TestCase):
    def start(self, row, folder, command=None):
        tmux = Tmux(self, folder, rows=row.rows, columns=row.columns, command=command)
        menu = view(menu_screen_rows(), row.rows, row.columns)
        tmux.wait_for(lambda rows: rows + [""] * (row.rows - len(rows)) == menu, what="the menu")
        return tmux

    def start_failure(self, row, command=None):
        """Runs the pass that fails below the menu, up to the prompt."""
        tmux = self.start(row, failing_folder(self), command)
        tmux.send("1")
        tmux.wait_for(lambda rows: FAILURE_PROMPT in rows, what="the prompt")
        return tmux

    def assert_failure_below_the_menu(self, tmux, rows_read, report_row, after_prompt=()):
        """The menu as far as the terminal scrolled it, the report on `report_row`, an empty
        line, the prompt, then the lines `after_prompt`, and nothing else."""
        scrolled = REPORT_ROW_WITHOUT_SCROLLING - report_row
        expected = view(menu_screen_rows(), tmux.rows, tmux.columns)[scrolled:] + [""] * scrolled
        for row, text in enumerate(["REPORT", "", FAILURE_PROMPT, *after_prompt],
                                   start=report_row):
            if row <= tmux.rows:
                expected[row - 1] = text
        shown = rows_read + [""] * (tmux.rows - len(rows_read))
        self.assertRegex(shown[report_row - 1], "^" + REPORT + "$")
        shown[report_row - 1] = "REPORT"
        self.assertEqual(shown, expected)

    def assert_colours(self, tmux, screen_rows, shell_rows=()):
        # A write may still be on its way when the screen is read.
        deadline = time.monotonic() + 20
        while (faults := colour_faults(tmux.capture(), screen_rows, shell_rows)) and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(faults[:5], [], f"{len(faults)} cells out of colour")

    def play_failure_below_the_menu(self, row):
        tmux = self.start_failure(row, f"{BINARY}; s=$?; printf {NEXT_OUTPUT}; (exit $s)")
        self.assert_failure_below_the_menu(tmux, tmux.text_rows(), row.report_row)
        self.assert_colours(tmux, row.rows)
        tmux.send_when_waiting("z")
        self.assertEqual(tmux.exit_status(), FAILURE_STATUS)
        rows = tmux.wait_for(lambda rows: NEXT_OUTPUT in rows, what="the shell's output")
        self.assert_failure_below_the_menu(tmux, rows, row.report_row_after,
                                           (REASON, NEXT_OUTPUT))
        prompt_row = row.report_row_after + 2
        self.assert_colours(tmux, prompt_row, (prompt_row + 1, prompt_row + 2))
        self.assertEqual(tmux.cursor(), (True, row.report_row_after + 4, len(NEXT_OUTPUT) + 1))
        before, after = tmux.terminal_modes()
        self.assertEqual(before, after)

    def play_hangup_at_the_prompt(self, row, command=None):
        tmux = self.start_failure(row, command)
        pid = tmux.program_pid()
        self.assertIsNotNone(pid)
        tmux.hang_up()
        wait_until(lambda: program_ended(pid), "the program to end")

    def play_hangup_without_signal(self, row):
        # In a session of its own the program gets no hang-up signal: only its input ends.
        self.play_hangup_at_the_prompt(row, f"setsid {BINARY}")

    def play_termination_at_the_prompt(self, row):
        tmux = self.start_failure(row)
        os.kill(tmux.program_pid(), signal.SIGTERM)
        self.assertEqual(tmux.exit_status(), 128 + signal.SIGTERM)
        self.assertTrue(tmux.cursor()[0], "the cursor is visible")
        before, after = tmux.terminal_modes()
        self.assertEqual(before, after)

    def play_keys_typed_beside_a_pipe(self, row):
        folder = scratch_dir(self)
        reader, leftover = os.path.join(folder, "leftover.py"), os.path.join(folder, "leftover")
        with open(reader, "w") as f:
            f.write(LEFTOVER_READER)
        marker = "AFTER-THE-PROGRAM"
        tmux = self.start(row, folder, f"sleep 600 | {BINARY}; s=$?; "
                                       f"{sys.executable} {reader} {leftover}; printf {marker}; "
                                       f"(exit $s)")
        tmux.send(*TYPED)
        wait_until(lambda: queued_input(tmux.tty()) >= TYPED_BYTES, "the typed keys to queue")
        self.assertFalse(os.path.exists(tmux.status_file), "Ctrl-C ended the program")
        # Its pipe ends with the sleep, and the program with it, as at the end of any input.
        # The shell tells of a pipeline's command that a signal ended, on the terminal, while
        # the program still runs; SIGPIPE is the one that it keeps quiet about.
        sleeper = next(pid for pid in subprocess.run(["pgrep", "-P", str(tmux.pane_pid()), "sleep"],
                                                     stdout=subprocess.PIPE, text=True).stdout.split())
        os.kill(int(sleeper), signal.SIGPIPE)
        self.assertEqual(tmux.exit_status(), 0)
        rows = tmux.wait_for(lambda rows: marker in rows, what="the shell's output")
        self.assertEqual(rows[:23], menu_screen_rows()[:23], "nothing echoed, nothing scrolled")
        with open(leftover, "rb") as f:
            self.assertEqual(f.read(), b"", "typed keys left for the shell")
        before, after = tmux.terminal_modes()
        self.assertEqual(before, after)

    def play_stop_beside_a_pipe(self, row):
        folder = scratch_dir(self)
        pid_file = os.path.join(folder, ".program-pid")
        tmux = self.start(row, folder, job_control_command(folder, pid_file, "pipe"))
        wait_until(lambda: os.path.exists(pid_file), "the launcher")
        with open(pid_file) as f:
            pid = int(f.read())
        tty = tmux.tty()
        raw = tty_modes(tty)
        self.assertNotEqual(raw, modes_before(tmux), "the terminal is in raw mode")
        os.kill(pid, signal.SIGTSTP)
        wait_until(lambda: process_state(pid) == "T", "the program to stop")
        self.assertEqual(tty_modes(tty), modes_before(tmux), "given back while stopped")
        os.kill(pid, signal.SIGCONT)
        wait_until(lambda: tty_modes(tty) == raw, "raw mode again")
        tmux.send(*TYPED)
        wait_until(lambda: queued_input(tty) >= TYPED_BYTES, "the typed keys to queue")
        self.assertEqual(tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu"),
                         menu_screen_rows())
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(tmux.exit_status(), 128 + signal.SIGTERM)
        before, after = tmux.terminal_modes()
        self.assertEqual(before, after)


def failure_below_the_menu(rows, columns, report_row, report_row_after):
    return Row(f"failure below the menu at {columns}x{rows}", rows, columns,
               TerminalEnd.play_failure_below_the_menu, report_row, report_row_after)


ROWS = [
    # A terminal of 25 rows or fewer scrolls at its bottom row, a taller one not at all.
    failure_below_the_menu(24, 80, report_row=22, report_row_after=20),
    failure_below_the_menu(25, 80, report_row=23, report_row_after=21),
    failure_below_the_menu(30, 100, report_row=25, report_row_after=25),
    failure_below_the_menu(43, 132, report_row=25, report_row_after=25),
    Row("hangup at the prompt", 25, 80, TerminalEnd.play_hangup_at_the_prompt),
    Row("hangup at the prompt without a hang-up signal", 25, 80,
        TerminalEnd.play_hangup_without_signal),
    Row("termination signal at the prompt", 25, 80, TerminalEnd.play_termination_at_the_prompt),
    Row("keys and Ctrl-C typed while the input is a silent pipe", 25, 80,
        TerminalEnd.play_keys_typed_beside_a_pipe),
    Row("stop and continue while the input is a silent pipe", 25, 80,
        TerminalEnd.play_stop_beside_a_pipe),
]


@requires_tmux
class EndsOnARealTerminal(TerminalEnd):
    def test_each_row(self):
        for row in ROWS:
            with self.subTest(row.name):
                row.play(self, row)


def sleeps_until(pid, done, allowed, timeout=20.0):
    """Looks at the process without a pause until `done` holds for a look, and gives each
    distinct look before it that sleeps in a system call that `allowed` does not allow."""
    deadline = time.monotonic() + timeout
    sleeps = {}
    while not done(look := blocked_call(pid)):
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out; last seen: {look}")
        if look.asleep and not allowed(look):
            sleeps[str(look)] = None
    return list(sleeps)


class EndsOnAStalledTerminal(unittest.TestCase):
    """A pseudo-terminal that takes no output, as over a link that has stalled: the repaint
    after a resize waits in the program's write. A termination still ends the program with
    the settings given back, and a stop still stops it, without waiting for the output."""

    def start_stalled(self):
        """The program on a pseudo-terminal of its own, once it waits in its write; with the
        terminal and its settings from before."""
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        before = termios.tcgetattr(slave)
        # A process group of its own below this one, so that the system really stops it.
        program = subprocess.Popen([BINARY], cwd=scratch_dir(self), stdin=slave, stdout=slave,
                                   stderr=subprocess.DEVNULL, env=program_environment(),
                                   process_group=0)
        self.addCleanup(program.wait)
        self.addCleanup(program.kill)
        wait_until_blocked(program.pid, BlockedCall.waits_for_input, "the menu's wait for a key")
        # Output suspended, as by the flow control of a link that holds it: the write waits
        # whatever room the terminal's queue has.
        termios.tcflow(slave, termios.TCOOFF)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 26, 80, 0, 0))
        program.send_signal(signal.SIGWINCH)
        terminal = os.ttyname(slave)
        wait_until_blocked(program.pid, lambda call: call.writes_to(terminal),
                           "a write that the terminal does not take")
        return program, slave, before

    def test_termination_ends_the_program_and_gives_the_settings_back(self):
        cases = [
            ("termination", []),
            ("termination while stopped, then continue", [signal.SIGTSTP]),
        ]
        for name, stops in cases:
            with self.subTest(name):
                program, slave, before = self.start_stalled()
                for stop in stops:
                    program.send_signal(stop)
                    wait_until(lambda: process_state(program.pid) == "T", "the program to stop")
                    self.assertEqual(termios.tcgetattr(slave), before, "given back while stopped")

                program.send_signal(signal.SIGTERM)
                if stops:
                    program.send_signal(signal.SIGCONT)
                wait_until(lambda: program.poll() is not None, "the program to end")
                self.assertEqual(program.returncode, -signal.SIGTERM)
                self.assertEqual(termios.tcgetattr(slave), before)

    def test_a_stop_and_a_continue_never_wait_for_the_output(self):
        """From the stop signal to the stop, and from the continue to the write that goes on,
        the program sleeps in nothing: not for room in the output, nor for it to drain."""
        program, slave, before = self.start_stalled()
        terminal = os.ttyname(slave)
        raw = termios.tcgetattr(slave)

        def in_the_write(look):
            return look.writes_to(terminal)

        program.send_signal(signal.SIGTSTP)
        sleeps = sleeps_until(program.pid, lambda look: look.state == "T", in_the_write)
        self.assertEqual(termios.tcgetattr(slave), before, "given back while stopped")
        program.send_signal(signal.SIGCONT)
        sleeps += sleeps_until(program.pid, in_the_write, lambda look: False)
        self.assertEqual(termios.tcgetattr(slave), raw, "taken again")
        self.assertEqual(sleeps, [], "waits in the stop or the continue")

        program.send_signal(signal.SIGTERM)
        wait_until(lambda: program.poll() is not None, "the program to end")
        self.assertEqual(termios.tcgetattr(slave), before)


@requires_tmux
class EndsWhileTheNoteWaits(unittest.TestCase):
    """The note is a named pipe whose reader has stopped reading, so that the pass waits in
    the note's write. A termination ends the program all the same, with the terminal given
    back and the database closed."""

    def test_termination_ends_the_wait_in_the_note(self):
        folder = scratch_dir(self)
        database = os.path.join(folder, DATABASE)
        data = b"E:" + b"-" * 1021 + b"E"  # a block to fix that ends in E: a note
        with open(database, "wb") as f:
            f.write(data)
        note = os.path.join(folder, "problem")
        os.mkfifo(note)
        reader = os.open(note, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        writer = os.open(note, os.O_WRONLY | os.O_NONBLOCK)
        try:
            while os.write(writer, b"." * 4096):
                pass
        except BlockingIOError:  # the pipe is full
            pass
        os.close(writer)
        tmux = Tmux(self, folder)
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        pid = tmux.program_pid()
        tmux.send("1")
        wait_until_blocked(pid, lambda call: call.writes_to(note), "the note's write to wait")

        os.kill(pid, signal.SIGTERM)
        self.assertEqual(tmux.exit_status(), 128 + signal.SIGTERM)
        self.assertTrue(tmux.cursor()[0], "the cursor is visible")
        before, after = tmux.terminal_modes()
        self.assertEqual(before, after)
        with open(database, "rb") as f:
            self.assertEqual(f.read(), data, "the note comes before the block's write")
        inode = os.stat(database).st_ino
        with open("/proc/locks") as f:
            self.assertFalse([line for line in f if f":{inode} " in line], "no lock is left")


if __name__ == "__main__":
    e2e_main.main()
