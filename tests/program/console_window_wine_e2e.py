"""The Windows build in Wine's console window, the windowed console host nearest to a console
of Windows, started there as a user starts it, from cmd inside the window: its screens as the
console's own buffer holds them, cell by cell and colour by colour, with a picture of the
window for each (the test's output names the file); the keys typed into the window; and the
window closed, or Ctrl-Break typed, in the middle of a pass."""

import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from console_window import ConsoleWindow, XServer, missing_tools
from fault_scene import sample_ending_in_e
from fdbutil_e2e import (FAILURE_PROMPT, YELLOW, assert_colours,
                         menu_screen_rows, read_bytes, report_pattern, run_batch, scratch_dir,
                         wait_until, write_bytes)
from progress_screen import (FAILURE_PROMPT_ROW, FAILURE_REPORT_ROW, PROMPT_ROW, bar_cells,
                             failure_rows, partly_done, progress_foreground,
                             report_lines)
from reference_pass import (BLOCK, DATABASE, NOTE_FILE, block, changes_done, converted,
                            reference_pass)
from wine_harness import SLOW_BLOCK, SLOW_BLOCKS, slowed_down, stopped_in_the_middle

# A console of Windows ends its programs 5 seconds after it is closed.
CLOSE_LIMIT = 5.0

# Keys that the menu rejects, as xdotool names them, while the wait for a key after the
# report takes each of them: that they answer the report shows that they reach the program.
REJECTED_KEYS = ["F1", "ctrl+c", "Escape", "x"]


def report_rows(data):
    """The report of one pass over `data`, as the console's rows of text."""
    expected = reference_pass(data)
    rows = [""] * 25
    rows[0:4] = [line.decode().rstrip() for line in report_lines(expected.blocks, expected.changes)]
    rows[9] = PROMPT_ROW
    return rows


def is_menu(rows):
    return rows == menu_screen_rows()


class ConsoleWindowRun(unittest.TestCase):
    """One display for the class; each test starts the program in a window of its own."""

    @classmethod
    def setUpClass(cls):
        reason = missing_tools()
        if reason:
            raise unittest.SkipTest(reason)
        cls.x_server = XServer()
        cls.addClassCleanup(cls.x_server.stop)

    def setUp(self):
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)

    def start(self, data):
        write_bytes(self.database, data)
        self.window = ConsoleWindow(self, self.x_server, self.dir)
        self.window.wait_for(is_menu, timeout=60, what="the menu")

    def end_with_key_2(self):
        self.window.press_when_waiting("2")
        self.assertEqual(self.window.exit_status(), 0)

    def start_slow_pass(self):
        self.data = SLOW_BLOCK * SLOW_BLOCKS
        self.start(self.data)
        self.release = slowed_down(self, self.window.program_pid())
        self.window.press("1")
        self.window.wait_for(partly_done, timeout=120, what="a bar partly grown")

    def test_menu_white_on_blue_then_key_2_ends_with_0(self):
        data = block(b"E:\\GAMES")
        self.start(data)
        assert_colours(self, self.window.view)
        visible, _, _ = self.window.view.cursor()
        self.assertFalse(visible, "the cursor is hidden")
        self.window.screenshot("menu")
        self.end_with_key_2()
        self.assertEqual(read_bytes(self.database), data, "no pass ran")

    def test_rejected_keys_leave_the_menu_and_answer_the_report(self):
        data = block(b"E:\\GAMES")
        self.start(data)
        for key in REJECTED_KEYS:
            with self.subTest(key):
                self.window.press_when_waiting(key)
                self.window.wait_until_waiting("a key again")
                self.assertEqual(self.window.text_rows(), menu_screen_rows())
                self.window.press("1")
                self.window.wait_for(lambda rows: rows == report_rows(data), what="the report")
                self.window.press_when_waiting(key, "the key that answers the report")
                self.window.wait_for(is_menu, what="the menu again")
        self.end_with_key_2()
        self.assertEqual(read_bytes(self.database), converted(data))

    def test_bar_in_the_middle_of_a_pass_then_the_report(self):
        self.start_slow_pass()
        # Held still, the console can be read and shown as it stands.
        pid = self.window.program_pid()
        stopped_in_the_middle(pid, self.release)
        try:
            self.assertTrue(partly_done(self.window.text_rows()), self.window.text_rows())
            assert_colours(self, self.window.view, progress_foreground)
            self.window.screenshot("bar")
        finally:
            os.kill(pid, signal.SIGCONT)
        self.window.wait_for(lambda rows: rows == report_rows(self.data), timeout=600,
                             what="the report")
        assert_colours(self, self.window.view, lambda char: YELLOW)
        self.window.screenshot("report")
        self.window.press_when_waiting("x")
        self.window.wait_for(is_menu, what="the menu again")
        self.end_with_key_2()
        self.assertEqual(read_bytes(self.database), converted(self.data))

    def test_failure_leaves_frame_bar_report_and_prompt(self):
        os.mkdir(os.path.join(self.dir, NOTE_FILE))
        # The second block ends in E and has a match: fixing it fails at its note.
        data = sample_ending_in_e(2)
        self.start(data)
        self.window.press("1")
        rows = self.window.wait_for(lambda rows: rows[FAILURE_PROMPT_ROW - 1] == FAILURE_PROMPT,
                                  what="the prompt")
        report = rows[FAILURE_REPORT_ROW - 1]
        match = re.match(report_pattern("Path/File access error"), report)
        self.assertIsNotNone(match, report)
        self.assertEqual(rows, failure_rows(match.group(0), bar_cells(2 * BLOCK, len(data))))
        assert_colours(self, self.window.view, progress_foreground)
        self.window.screenshot("failure")
        self.window.press_when_waiting("x", "the key of the prompt")
        self.assertEqual(self.window.exit_status(), 75)

    def assert_cut_off_and_finished_by_the_next_run(self):
        """The database is free again, holds the first changes of the pass and no other
        change, and the next pass finishes the conversion."""
        self.assertIsNotNone(changes_done(self.data, read_bytes(self.database)),
                             "a prefix of the conversion")
        second = run_batch(b"1x", self.dir)
        self.assertEqual(second.returncode, 0, second.stdout)
        self.assertEqual(read_bytes(self.database), converted(self.data))

    def test_closing_the_window_mid_pass_ends_the_program(self):
        # Wine's console ends the program and cmd outright when its window goes, without the
        # close event of a console of Windows: there is no exit status to read.
        self.start_slow_pass()
        self.window.close()
        wait_until(self.window.program_ended, "the program to end", CLOSE_LIMIT)
        self.window.end()
        self.assert_cut_off_and_finished_by_the_next_run()

    def test_ctrl_break_mid_pass_ends_the_program(self):
        self.start_slow_pass()
        self.window.press("ctrl+Pause")
        try:
            wait_until(self.window.program_ended, "the program to end", CLOSE_LIMIT)
        except AssertionError:
            self.the_pass_goes_on_past_ctrl_break()
            self.skipTest("Wine's console window passes Ctrl-Break on as a key (VK_CANCEL) and "
                          "sends no CTRL_BREAK_EVENT: it cannot end the program here")
        self.assertEqual(self.window.exit_status(), 143)
        self.assert_cut_off_and_finished_by_the_next_run()

    def the_pass_goes_on_past_ctrl_break(self):
        """Ctrl-Break as a key is dropped, as the PC drops it: the report waits for a key."""
        # Taken as a key, it would answer the report at once: the menu comes instead.
        self.window.wait_for(lambda rows: rows in (report_rows(self.data), menu_screen_rows()),
                             timeout=600, what="the report")
        self.window.wait_until_waiting()
        self.assertEqual(self.window.text_rows(), report_rows(self.data))
        self.window.press("x")
        self.window.wait_for(is_menu, what="the menu again")
        self.end_with_key_2()
        self.assertEqual(read_bytes(self.database), converted(self.data))


if __name__ == "__main__":
    e2e_main.main()
