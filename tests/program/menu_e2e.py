"""The main menu, driven through the real binary in batch mode and in a real terminal."""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from blocked_call import BlockedCall, wait_until_blocked
from fdbutil_e2e import (BINARY, MENU_STREAM, Tmux, assert_colours, menu_screen_rows,
                         program_environment, requires_tmux, run_batch, scratch_dir, wait_until)

# ANSI colour numbers as the terminal reports them: PC blue is ANSI 4, PC bright white 15.

class BatchMenu(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir(self)

    def test_menu_cycles(self):
        cases = [
            ("key 2 ends after one menu", b"2", 1),
            ("end of input ends normally", b"", 1),
            ("end of input after a rejected key", b"x", 2),
            ("every rejected key repaints", b"0345x \r\x1b\x03", 10),
            ("an arrow key is three keys in batch", b"\x1b[A2", 4),
            ("keys after 2 are not read", b"2xyz", 1),
        ]
        for name, keys, menus in cases:
            with self.subTest(name):
                result = run_batch(keys, self.dir)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, MENU_STREAM * menus)
                self.assertEqual(os.listdir(self.dir), [], "no file is touched")

    def test_no87_line_comes_first(self):
        # Its control codes are shown, never obeyed: a redirected output may reach a
        # terminal later.
        cases = [
            ("value shown", "8087", {}, b"8087\r\n"),
            ("leading blanks skipped", "   off now", {}, b"off now\r\n"),
            ("blanks only print nothing", "    ", {}, b""),
            ("empty prints nothing", "", {}, b""),
            ("window title, clipboard, mouse reports and bell shown",
             "\x1b]2;owned\x07\x1b]52;c;b3duZWQ=\x07\x1b[?1000h\a", {},
             b"^[]2;owned^G^[]52;c;b3duZWQ=^G^[[?1000h^G\r\n"),
            ("a C1 control in UTF-8 shown", "\u009b2J caf\u00e9", {"LC_ALL": "C.UTF-8"},
             "\\xC2\\x9B2J caf\u00e9\r\n".encode()),
        ]
        for name, value, locale, line in cases:
            with self.subTest(name):
                result = run_batch(b"2", self.dir, env={"NO87": value, **locale})
                self.assertEqual(result.stdout, line + MENU_STREAM)

    def test_closed_output_does_not_stop_the_run(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        result = run_batch(b"x2", self.dir, stdout=write_end)
        os.close(write_end)
        self.assertEqual(result.returncode, 0)

    def test_signal_ignored_at_start_stays_ignored(self):
        # nohup ignores SIGHUP, a script's background job SIGINT and SIGQUIT: what the user
        # asked not to end the program does not end it. Any other signal still does.
        cases = [
            ("hang-up under nohup", signal.SIGHUP, signal.SIGHUP, 0),
            ("interrupt in a background job", signal.SIGINT, signal.SIGINT, 0),
            ("quit in a background job", signal.SIGQUIT, signal.SIGQUIT, 0),
            ("another signal than the one ignored", signal.SIGHUP, signal.SIGTERM,
             -signal.SIGTERM),
        ]
        for name, ignored, sent, status in cases:
            with self.subTest(name):
                program = subprocess.Popen(
                    [BINARY], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=self.dir,
                    env=program_environment(),
                    preexec_fn=lambda ignored=ignored: signal.signal(ignored, signal.SIG_IGN))
                self.addCleanup(program.wait)
                self.addCleanup(program.kill)
                wait_until_blocked(program.pid, BlockedCall.waits_for_input,
                                   "the program to wait for a key")
                program.send_signal(sent)
                output, _ = program.communicate(b"x2", timeout=60)
                self.assertEqual(program.returncode, status)
                if status == 0:
                    self.assertEqual(output, MENU_STREAM * 2)


@requires_tmux
class TerminalMenu(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir(self)
        self.tmux = Tmux(self, self.dir)
        self.tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")

    def test_menu_is_white_on_blue_and_exact(self):
        self.assertEqual(len(self.tmux.capture()), 25)
        assert_colours(self, self.tmux)

    def test_other_letters_change_their_two_lines_and_nothing_else(self):
        letters = (b"Z", b"A")
        other = Tmux(self, scratch_dir(self), arguments=["--from=z", "--to", "A"])
        rows = other.wait_for(lambda r: r == menu_screen_rows(letters), what="the menu of Z to A")
        self.assertEqual(rows[19], "               This will only change Z: to A: in your database.")
        self.assertEqual(rows[21],
                         "      To see how it works enter a file as being on Z: and then have this")
        assert_colours(self, other)
        theirs, ours = other.capture(), self.tmux.capture()
        for row in range(25):
            for column in range(80):
                if theirs[row][column].char != ours[row][column].char:
                    self.assertIn((row + 1, ours[row][column].char), [(20, "E"), (20, "F"),
                                                                      (22, "E")])
                self.assertEqual((theirs[row][column].fg, theirs[row][column].bg),
                                 (ours[row][column].fg, ours[row][column].bg))
        self.assertEqual(other.cursor(), self.tmux.cursor())

    def test_cursor_hidden_while_running_and_shown_at_row_24_after_key_2(self):
        visible, _, _ = self.tmux.cursor()
        self.assertFalse(visible)
        self.tmux.send("2")
        self.assertEqual(self.tmux.exit_status(), 0)
        self.assertEqual(self.tmux.cursor(), (True, 24, 1))
        self.assertEqual(self.tmux.text_rows(), menu_screen_rows())
        before, after = self.tmux.terminal_modes()
        self.assertEqual(before, after)

    def bytes_sent_after_the_menu(self, tmux, keys):
        """Everything the program sends from the menu on while it takes `keys` and then 2."""
        tmux.record_output()
        tmux.send(*keys, "2")
        self.assertEqual(tmux.exit_status(), 0)
        self.assertEqual(tmux.text_rows(), menu_screen_rows())
        # The end shows the cursor last; the recording may lag behind the program.
        wait_until(lambda: tmux.output().endswith(b"\x1b[?25h"), "the end of the output")
        return len(tmux.output())

    def test_rejected_keys_repaint_the_menu_with_almost_nothing(self):
        # Each is rejected once, so that the menu is cleared and drawn again 8 times; the
        # terminal already shows every cell of it.
        keys = ["F1", "Up", "F12", "Escape", "C-c", "M-x", "PageDown", "x"]
        rejected = self.bytes_sent_after_the_menu(self.tmux, keys)
        other = Tmux(self, scratch_dir(self))
        other.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        repaints = rejected - self.bytes_sent_after_the_menu(other, [])
        self.assertLessEqual(repaints, 32 * len(keys), f"{repaints} bytes for {len(keys)} keys")

    def test_sigterm_restores_the_terminal(self):
        pid = self.tmux.program_pid()
        self.assertIsNotNone(pid)
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(self.tmux.exit_status(), 128 + signal.SIGTERM)
        visible, _, _ = self.tmux.cursor()
        self.assertTrue(visible)
        before, after = self.tmux.terminal_modes()
        self.assertEqual(before, after)


if __name__ == "__main__":
    e2e_main.main()
