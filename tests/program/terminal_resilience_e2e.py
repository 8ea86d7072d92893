"""The program in a real terminal (tmux) that changes under it: resized, smaller or larger
than 80x25, stopped and continued, hung up or ended by a signal from another process. The
terminal must come back as it was, the screen without garbage, and the database with whole
blocks converted only."""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import (BRIGHT_WHITE, YELLOW, Tmux, assert_colours, job_control_command,
                         menu_screen_rows, modes_before, process_state, requires_tmux, scratch_dir,
                         tty_modes, view, wait_until)
from progress_screen import BAR_CELL, PROMPT_ROW, progress_rows, report_lines
from reference_pass import BLOCK, DATABASE

# A database of nothing but drive references: every block is written back once per pair, 512
# times, so that a pass lasts long enough to act on it, and a block converted only in part
# would show as a mix of both letters.
DENSE_BLOCKS = 16 * 1024
OLD_BLOCK, NEW_BLOCK = b"E:" * (BLOCK // 2), b"F:" * (BLOCK // 2)

BAR = BAR_CELL.decode("cp437")


def shows(tmux, rows_read, screen_rows):
    """Whether the terminal's rows as read show exactly its view of `screen_rows`. Reading
    leaves out blank rows at the bottom."""
    padded = rows_read + [""] * (tmux.rows - len(rows_read))
    return padded == view(screen_rows, tmux.rows, tmux.columns)


def bar_length(rows_read, tmux):
    """The bar cells of the progress screen on the terminal, or None if it shows something
    else. A terminal that cuts off the bar row shows a bar of 0."""
    cells = rows_read[12].count(BAR) if len(rows_read) > 12 else 0
    return cells if shows(tmux, rows_read, progress_rows(cells)) else None


def scribble(tty):
    """Writes over the terminal past the program, as another program sharing it would."""
    with open(tty, "w") as terminal:
        terminal.write("\x1b[1;1H\x1b[31;42mGARBAGE \x1b[12;30HGARBAGE\x1b[0m\r\n$ ")


def progress_foreground(char):
    return YELLOW if char == BAR else BRIGHT_WHITE


def repaints(tmux):
    return tmux.output().count(b"\x1b[2J")


class TerminalCase(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)
        self.terminals = []  # kept alive until the end, so that no tmux socket name recurs

    def start(self, rows=25, columns=80, own_process_group=False):
        command = None
        pid_file = os.path.join(self.dir, ".program-pid")
        if own_process_group:
            command = job_control_command(self.dir, pid_file)
        tmux = Tmux(self, self.dir, rows=rows, columns=columns, command=command)
        self.terminals.append(tmux)
        tmux.wait_for(lambda r: shows(tmux, r, menu_screen_rows()), what="the menu")
        if own_process_group:
            wait_until(lambda: os.path.exists(pid_file), "the launcher")
            with open(pid_file) as f:
                self.pid = int(f.read())
        else:
            self.pid = tmux.program_pid()
        self.assertIsNotNone(self.pid)
        return tmux

    def write_dense_database(self):
        with open(self.database, "wb") as f:
            f.write(OLD_BLOCK * DENSE_BLOCKS)

    def start_pass(self, tmux, least_bar=1):
        """Presses 1 and waits until the bar shows that blocks have been converted."""
        tmux.send("1")
        return tmux.wait_for(lambda r: (bar_length(r, tmux) or 0) >= least_bar, timeout=60,
                             what=f"a bar of {least_bar} cells")

    def assert_whole_blocks_converted(self):
        """A prefix of the blocks converted, the rest as they were, and no block in between."""
        with open(self.database, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), DENSE_BLOCKS * BLOCK)
        converted = 0
        while data.startswith(NEW_BLOCK, converted * BLOCK):
            converted += 1
        self.assertGreater(converted, 0, "the pass was under way")
        self.assertLess(converted, DENSE_BLOCKS, "the pass was still under way")
        self.assertEqual(data, NEW_BLOCK * converted + OLD_BLOCK * (DENSE_BLOCKS - converted),
                         f"blocks after the {converted} converted ones are unchanged")

    def assert_terminal_given_back(self, tmux, status):
        self.assertEqual(tmux.exit_status(), status)
        before, after = tmux.terminal_modes()
        self.assertEqual(before, after)
        self.assertTrue(tmux.cursor()[0], "the cursor is visible")

    def end_with_key_2(self, tmux):
        tmux.send("2")
        self.assert_terminal_given_back(tmux, 0)


@requires_tmux
class Resize(TerminalCase):
    def test_each_wait_for_a_key_repaints_in_full_at_every_size(self):
        with open(self.database, "wb"):
            pass  # empty, so that the report comes at once
        report = [""] * 25
        report[0:4] = [line.decode() for line in report_lines(blocks=2, changes=0)]
        report[9] = PROMPT_ROW
        tmux = self.start()
        tmux.record_output()
        # The wait, the key that leads to it, its screen and the colour of its text.
        for wait, key, screen, colour in [("the menu", None, menu_screen_rows(), BRIGHT_WHITE),
                                          ("the report", "1", report, YELLOW)]:
            if key:
                tmux.send(key)
                tmux.wait_for(lambda r: shows(tmux, r, screen), what=wait)
            for rows, columns in [(10, 40), (24, 80), (25, 60), (40, 120), (1, 1), (25, 80)]:
                with self.subTest(f"{wait} at {columns}x{rows}"):
                    painted = repaints(tmux)
                    tmux.resize(rows, columns)
                    tmux.wait_for(lambda r: shows(tmux, r, screen),
                                  what=f"{wait} at {columns}x{rows}")
                    wait_until(lambda: repaints(tmux) > painted, "a full repaint")
            self.assertTrue(shows(tmux, tmux.text_rows(), screen))
            assert_colours(self, tmux, lambda char: colour)
        tmux.send("x")
        tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu after the report")
        tmux.send("x")
        tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu after a rejected key")
        self.end_with_key_2(tmux)

    def test_pass_repaints_in_full_and_goes_on(self):
        self.write_dense_database()
        tmux = self.start()
        self.start_pass(tmux)
        tmux.record_output()
        for rows, columns in [(10, 40), (40, 120), (25, 80)]:
            with self.subTest(f"{columns}x{rows}"):
                painted = repaints(tmux)
                tmux.resize(rows, columns)
                tmux.wait_for(lambda r: bar_length(r, tmux) is not None,
                              what=f"the progress screen at {columns}x{rows}")
                wait_until(lambda: repaints(tmux) > painted, "a full repaint")
        bar = bar_length(tmux.text_rows(), tmux)
        self.assertIsNotNone(bar)
        assert_colours(self, tmux, progress_foreground)
        tmux.wait_for(lambda r: (bar_length(r, tmux) or 0) > bar, timeout=60, what="a longer bar")
        os.kill(self.pid, signal.SIGTERM)
        self.assert_terminal_given_back(tmux, 128 + signal.SIGTERM)
        self.assert_whole_blocks_converted()


@requires_tmux
class OtherSizes(TerminalCase):
    """Started in a terminal of another size than 80x25: the top-left part of the menu, the
    rest blank, and the keys work."""

    def test_menu_in_terminals_of_other_sizes(self):
        for rows, columns in [(10, 40), (24, 80), (25, 79), (40, 120)]:
            with self.subTest(f"{columns}x{rows}"):
                self.dir = scratch_dir(self)
                tmux = self.start(rows, columns)
                assert_colours(self, tmux)
                tmux.send("x")
                tmux.wait_for(lambda r: shows(tmux, r, menu_screen_rows()),
                              what="the menu after a rejected key")
                tmux.send("2")
                self.assert_terminal_given_back(tmux, 0)
                # The cursor stands where the menu leaves it, as far as the terminal reaches.
                self.assertEqual(tmux.cursor(), (True, min(24, rows), 1))
                tmux.kill()


@requires_tmux
class StopAndContinue(TerminalCase):
    def stop(self, tmux):
        """Stops the program from outside; while it is stopped the terminal is as found."""
        os.kill(self.pid, signal.SIGTSTP)
        wait_until(lambda: process_state(self.pid) == "T", "the program to stop")
        tty = tmux.tty()
        self.assertEqual(tty_modes(tty), modes_before(tmux))
        wait_until(lambda: tmux.cursor()[0], "the cursor to show")
        scribble(tty)
        return tty

    def resume(self, tmux, tty):
        painted = repaints(tmux)
        os.kill(self.pid, signal.SIGCONT)
        wait_until(lambda: not tmux.cursor()[0], "the cursor to hide")
        wait_until(lambda: tty_modes(tty) != modes_before(tmux), "raw mode again")
        wait_until(lambda: repaints(tmux) > painted, "a full repaint")

    def test_stop_in_the_menu_gives_the_terminal_back_until_continued(self):
        tmux = self.start(own_process_group=True)
        tmux.record_output()
        for _ in range(2):
            tty = self.stop(tmux)
            self.resume(tmux, tty)
            tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu again")
            assert_colours(self, tmux)
        tmux.send("x")
        tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu after a rejected key")
        self.end_with_key_2(tmux)

    def test_stop_during_a_pass_gives_the_terminal_back_and_the_pass_goes_on(self):
        self.write_dense_database()
        tmux = self.start(own_process_group=True)
        self.start_pass(tmux)
        tmux.record_output()
        tty = self.stop(tmux)
        self.resume(tmux, tty)
        rows = tmux.wait_for(lambda r: bar_length(r, tmux) is not None, what="the progress screen")
        assert_colours(self, tmux, progress_foreground)
        bar = bar_length(rows, tmux)
        tmux.wait_for(lambda r: (bar_length(r, tmux) or 0) > bar, timeout=60, what="a longer bar")
        os.kill(self.pid, signal.SIGTERM)
        self.assert_terminal_given_back(tmux, 128 + signal.SIGTERM)
        self.assert_whole_blocks_converted()

    def test_stop_refused_by_the_system_leaves_the_program_running(self):
        # Below the pane's shell, without job control, the program's process group is
        # orphaned, and the system does not stop it on SIGTSTP.
        tmux = self.start()
        tmux.record_output()
        painted = repaints(tmux)
        os.kill(self.pid, signal.SIGTSTP)
        wait_until(lambda: repaints(tmux) > painted, "a full repaint")
        tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu again")
        self.assertNotEqual(tty_modes(tmux.tty()), modes_before(tmux), "raw mode again")
        tmux.send("x")
        tmux.wait_for(lambda r: r == menu_screen_rows(), what="the menu after a rejected key")
        self.end_with_key_2(tmux)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def exceed_cpu_limit(pid):
    """A limit of processor time just above what the program has used: the system sends
    SIGXCPU once it is used up."""
    soft = int(cpu_seconds(pid)) + 1
    subprocess.run(["prlimit", f"--pid={pid}", f"--cpu={soft}:unlimited"], check=True)


@requires_tmux
class EndedDuringAPass(TerminalCase):
    def test_termination_signal_restores_the_terminal_and_keeps_whole_blocks(self):
        senders = [(sig, lambda pid, sig=sig: os.kill(pid, sig))
                   for sig in [signal.SIGHUP, signal.SIGTERM, signal.SIGINT, signal.SIGQUIT,
                               signal.SIGUSR1]]
        for sig, send in senders + [(signal.SIGXCPU, exceed_cpu_limit)]:
            with self.subTest(sig.name):
                self.dir = scratch_dir(self)
                self.database = os.path.join(self.dir, DATABASE)
                self.write_dense_database()
                tmux = self.start()
                self.start_pass(tmux, least_bar=2)
                send(self.pid)
                self.assert_terminal_given_back(tmux, 128 + sig)
                self.assert_whole_blocks_converted()
                tmux.kill()

    def test_terminal_that_goes_away_ends_the_program(self):
        self.write_dense_database()
        tmux = self.start()
        self.start_pass(tmux, least_bar=2)
        tmux.hang_up()
        wait_until(lambda: process_state(self.pid) in (None, "Z"), "the program to end")
        self.assert_whole_blocks_converted()


if __name__ == "__main__":
    e2e_main.main()
