"""The Windows build under Wine, on its console: the screens as the console's own buffer
holds them, a failure's report and prompt in the colours of the cells they are written into,
keys that the console delivers in its own way, a second instance on a database that a pass
holds locked, and a console closed under the running program."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import (BINARY, BRIGHT_WHITE, FAILURE_PROMPT, YELLOW, Tmux, assert_colours,
                         menu_screen_rows, process_state, read_bytes, report_line, run_batch,
                         scratch_dir, shell_command, wait_until, write_bytes)
from progress_screen import (FAILURE_PROMPT_ROW, PROMPT_ROW, partly_done, progress_foreground,
                             report_lines)
from reference_pass import DATABASE, NOTE_FILE, block, converted, note_line, reference_pass
from wine_harness import (SLOW_BLOCK, SLOW_BLOCKS, ConsoleView, slowed_down,
                          stopped_in_the_middle)

LOCKED = "Permission denied"


class ConsoleBuffer(unittest.TestCase):
    """What the console itself holds, read with console_reader while the program runs."""

    def setUp(self):
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)
        self.console = ConsoleView()

    def start(self, data=b"", arguments=(), letters=(b"E", b"F")):
        write_bytes(self.database, data)
        self.tmux = Tmux(self, self.dir, arguments=arguments)
        menu = menu_screen_rows(letters)
        self.tmux.wait_for(lambda rows: rows == menu, what="the menu")
        wait_until(lambda: self.console.text_rows() == menu, "the menu in the console")

    def test_menu_white_on_blue_with_the_cursor_hidden(self):
        self.start()
        assert_colours(self, self.console)
        visible, _, _ = self.console.cursor()
        self.assertFalse(visible)
        self.tmux.send("2")
        self.assertEqual(self.tmux.exit_status(), 0)
        self.assertEqual(self.tmux.cursor(), (True, 24, 1))

    def test_menu_of_other_letters_then_their_pass(self):
        letters = (b"D", b"E")
        data = block(b"D:\\GAMES d:\\X E:\\Y", b"D") + block(b":\\Z")
        self.start(data, ["--from=d", "--to", "E"], letters)
        assert_colours(self, self.console)
        self.tmux.send("1")
        expected = reference_pass(data, letters)
        report = [""] * 25
        report[0:4] = [line.decode().rstrip() for line in
                       report_lines(expected.blocks, expected.changes, expected.adjusts)]
        report[9] = PROMPT_ROW
        self.tmux.wait_for(lambda rows: rows == report, timeout=120, what="the report")
        self.tmux.send("x")
        self.tmux.wait_for(lambda rows: rows == menu_screen_rows(letters), what="the menu again")
        self.tmux.send("2")
        self.assertEqual(self.tmux.exit_status(), 0)
        self.assertEqual(read_bytes(self.database), converted(data, letters=letters))
        self.assertEqual(read_bytes(os.path.join(self.dir, NOTE_FILE)), note_line(b"D"))

    def test_bar_in_the_middle_of_a_pass_then_the_report(self):
        data = SLOW_BLOCK * SLOW_BLOCKS
        self.start(data)
        pid = self.tmux.program_pid()
        release = slowed_down(self, pid)
        self.tmux.send("1")
        self.tmux.wait_for(partly_done, timeout=120, what="a bar partly grown")
        # Held still, the screen can be compared cell for cell in both places.
        stopped_in_the_middle(pid, release)
        try:
            rows = self.tmux.text_rows()
            self.assertTrue(partly_done(rows), rows)
            self.assertEqual(self.console.text_rows(), rows)
            assert_colours(self, self.console, progress_foreground)
        finally:
            os.kill(pid, signal.SIGCONT)
        expected = reference_pass(data)
        report = [""] * 25
        report[0:4] = [line.decode().rstrip()
                      for line in report_lines(expected.blocks, expected.changes)]
        report[9] = PROMPT_ROW
        self.tmux.wait_for(lambda rows: rows == report, timeout=600, what="the report")
        self.assertEqual(self.console.text_rows(), report)
        assert_colours(self, self.console, lambda char: YELLOW)
        self.tmux.send("x")
        self.tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu again")
        self.tmux.send("2")
        self.assertEqual(self.tmux.exit_status(), 0)
        self.assertEqual(read_bytes(self.database), converted(data))

    def fail_the_pass(self, prompt_row, foreground_of):
        """Key 1 fails; the report and the prompt stand in the colours of the console's cells
        that they are written into, or of the screen's last row where the window scrolled."""
        self.tmux.send("1")
        self.tmux.wait_for(lambda rows: rows[prompt_row - 1] == FAILURE_PROMPT, what="the prompt")
        wait_until(lambda: self.console.text_rows()[prompt_row - 1] == FAILURE_PROMPT,
                   "the prompt in the console")
        self.assertEqual(self.console.text_rows(), self.tmux.text_rows())
        assert_colours(self, self.console, foreground_of)
        self.tmux.send_when_waiting("x")
        self.assertEqual(self.tmux.exit_status(), 75)

    def test_a_failure_over_the_frame_keeps_the_colours_of_the_frame(self):
        # The first block ends in E with a match: its note fails, with the report on row 14.
        os.mkdir(os.path.join(self.dir, NOTE_FILE))
        self.start(block(b"E:\\GAMES", b"E"))
        self.fail_the_pass(FAILURE_PROMPT_ROW, progress_foreground)

    def test_a_failure_below_the_menu_scrolls_in_the_colours_of_the_last_row(self):
        # The database is a folder: the open fails below the menu, and the window scrolls.
        os.mkdir(self.database)
        self.tmux = Tmux(self, self.dir)
        self.tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        wait_until(lambda: self.console.text_rows() == menu_screen_rows(), "the menu in the console")
        self.fail_the_pass(25, lambda char: BRIGHT_WHITE)

    def test_keys_without_a_character_and_ctrl_c_are_rejected_keys(self):
        # Wine delivers Ctrl-C as an event of its own, not as a key; it is still a key here.
        self.start()
        # Alt with 1 or 2 is a key of its own, neither the pass nor the end.
        for key in ["F1", "Up", "Escape", "C-c", "Home", "M-1", "M-2", "x"]:
            with self.subTest(key):
                self.tmux.send_when_waiting(key)
                self.tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
                self.assertIsNotNone(self.tmux.program_pid(), "the program still runs")
        self.tmux.send_when_waiting("2")
        self.assertEqual(self.tmux.exit_status(), 0)


class HeldDatabase(unittest.TestCase):
    """A pass holds the database for itself until it ends, also when its console goes."""

    def setUp(self):
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)
        self.data = SLOW_BLOCK * SLOW_BLOCKS
        write_bytes(self.database, self.data)
        self.tmux = Tmux(self, self.dir)
        self.tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        self.pid = self.tmux.program_pid()
        self.release = slowed_down(self, self.pid)
        self.tmux.send("1")
        self.tmux.wait_for(partly_done, timeout=120, what="the pass under way")

    def test_second_instance_on_the_locked_database_gets_70(self):
        stopped_in_the_middle(self.pid, self.release)  # the pass and its lock stay as they are
        try:
            partial = read_bytes(self.database)
            second = run_batch(b"1x", self.dir)
            self.assertEqual(second.returncode, 70, (second.stdout, second.stderr))
            self.assertRegex(second.stdout, report_line(LOCKED))
            self.assertEqual(read_bytes(self.database), partial, "the second one wrote nothing")
        finally:
            os.kill(self.pid, signal.SIGCONT)
        self.tmux.wait_for(lambda rows: rows[9:10] == [PROMPT_ROW], timeout=600,
                           what="the report of the first")
        self.tmux.send("x")
        self.tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu again")
        self.tmux.send("2")
        self.assertEqual(self.tmux.exit_status(), 0)
        self.assertEqual(read_bytes(self.database), converted(self.data))

    def test_closing_the_console_ends_the_program_and_frees_the_database(self):
        self.tmux.hang_up()
        wait_until(lambda: process_state(self.pid) in (None, "Z"), "the program to end")
        # The pass that was cut off is finished by the next one, as after any other end.
        second = run_batch(b"1x", self.dir)
        self.assertEqual(second.returncode, 0, second.stdout)
        self.assertEqual(read_bytes(self.database), converted(self.data))


def kill_if_still_there(pid):
    """Ends the program of a failed test, which no hang-up ends."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            still_there = f.read().split(b"\0")[0] == os.fsencode(BINARY)
    except OSError:
        return
    if still_there:
        os.kill(pid, signal.SIGKILL)


class GoneConsole(unittest.TestCase):
    """A console that goes under a program that ignores the hang-up, as under nohup: Wine then
    keeps the program, and only a read of the console's input tells that it has gone."""

    def test_the_input_of_a_gone_console_ends_and_the_program_with_it(self):
        directory = scratch_dir(self)
        database = os.path.join(directory, DATABASE)
        write_bytes(database, SLOW_BLOCK)
        status = os.path.join(directory, ".exit-status")
        # The pane's shell ignores the hang-up too, writes the exit status and ends at once,
        # so that nothing of it stays behind.
        tmux = Tmux(self, directory,
                    command=f"trap '' HUP; {shell_command()}; echo $? > {status}; exit")
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        pid = tmux.program_pid()
        self.addCleanup(kill_if_still_there, pid)
        tmux.send_when_waiting("1", what="the key of the pass")
        tmux.wait_for(lambda rows: rows[9:10] == [PROMPT_ROW], timeout=120, what="the report")
        tmux.hang_up()
        # The end of the input ends the wait for the report's key and then the menu, as a
        # terminal that hangs up does on Linux.
        wait_until(lambda: process_state(pid) in (None, "Z"), "the program to end")
        self.assertEqual(tmux.exit_status(), 0)
        self.assertEqual(read_bytes(database), converted(SLOW_BLOCK))


if __name__ == "__main__":
    e2e_main.main()
