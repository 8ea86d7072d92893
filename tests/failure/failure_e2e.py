"""How a failure ends the run, for each combination of terminal and redirected streams."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from blocked_call import BlockedCall, wait_until_blocked
from fdbutil_e2e import (BLUE, BRIGHT_WHITE, FAILURE_PROMPT, MENU_STREAM, Tmux, menu_screen_rows,
                         read_bytes, report_pattern, report_line, requires_tmux, run_batch,
                         scratch_dir, write_bytes)
from reference_pass import DATABASE, NOTE_FILE

ACCESS = "Path/File access error"
FAILURE_STATUS = 75
# The line beside the report, on standard error once the terminal is given back.
REASON = f"fdbutil: {NOTE_FILE}: Is a directory"


def prepare_failing_pass(folder):
    """A database whose first block ends in E and holds a match, and a `problem` that is a
    directory: fixing that block fails at its first note, before anything is written."""
    block = b"E:\\GAMES".ljust(1023, b" ") + b"E"
    write_bytes(os.path.join(folder, DATABASE), block)
    os.mkdir(os.path.join(folder, NOTE_FILE))
    return block


class RedirectedFailure(unittest.TestCase):
    def test_report_goes_to_standard_output_without_a_prompt(self):
        folder = scratch_dir(self)
        block = prepare_failing_pass(folder)
        result = run_batch(b"1", folder)
        self.assertEqual(result.returncode, FAILURE_STATUS)
        self.assertTrue(result.stdout.startswith(MENU_STREAM))
        self.assertRegex(result.stdout, report_line(ACCESS) + b"$")
        self.assertNotIn(FAILURE_PROMPT.encode(), result.stdout)
        self.assertEqual(result.stderr, REASON.encode() + b"\n")
        self.assertEqual(read_bytes(os.path.join(folder, DATABASE)), block,
                         "nothing was written before the failure")


@requires_tmux
class TerminalFailure(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir(self)
        prepare_failing_pass(self.dir)

    def test_keys_typed_before_the_prompt_do_not_answer_it(self):
        tmux = Tmux(self, self.dir)
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        tmux.send("1", "x", "y")
        tmux.wait_for(lambda rows: rows[15] == FAILURE_PROMPT, what="the prompt")
        pid = tmux.program_pid()
        wait_until_blocked(pid, BlockedCall.waits_for_input, "the prompt to wait for a key")
        self.assertFalse(os.path.exists(tmux.status_file), "an early key answered the prompt")
        tmux.send("z")
        self.assertEqual(tmux.exit_status(), FAILURE_STATUS)
        rows = tmux.wait_for(lambda rows: len(rows) >= 17 and rows[16] == REASON,
                             what="the reason below the prompt")
        self.assertEqual(rows[15], FAILURE_PROMPT)
        visible, row, column = tmux.cursor()
        self.assertEqual((visible, row, column), (True, 18, 1))
        before, after = tmux.terminal_modes()
        self.assertEqual(before, after)

    def test_an_escape_sequence_answers_the_prompt_whole(self):
        # After the program, whatever it left unread in the terminal's queue is collected.
        reader = os.path.join(self.dir, "leftover.py")
        leftover = os.path.join(self.dir, "leftover")
        with open(reader, "w") as f:
            f.write("import os, select, tty\n"
                    "tty.setraw(0)\n"
                    "ready = select.select([0], [], [], 0.5)[0]\n"
                    f"open({leftover!r}, 'wb').write(os.read(0, 100) if ready else b'')\n")
        binary = os.environ.get("FDBUTIL_BINARY")
        tmux = Tmux(self, self.dir, command=f"{binary}; s=$?; python3 {reader}; (exit $s)")
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        tmux.send("1")
        tmux.wait_for(lambda rows: rows[15] == FAILURE_PROMPT, what="the prompt")
        tmux.send_when_waiting("F5")
        self.assertEqual(tmux.exit_status(), FAILURE_STATUS)
        with open(leftover, "rb") as f:
            self.assertEqual(f.read(), b"")

    def test_redirected_input_shows_the_report_but_no_prompt(self):
        keys = os.path.join(self.dir, "keys")
        with open(keys, "wb") as f:
            f.write(b"1")
        tmux = Tmux(self, self.dir, command=f"{os.environ.get('FDBUTIL_BINARY')} < {keys}")
        self.assertEqual(tmux.exit_status(), FAILURE_STATUS)
        rows = tmux.text_rows()
        self.assertRegex(rows[13], "^" + report_pattern(ACCESS))
        self.assertEqual(rows[14], REASON)
        self.assertNotIn(FAILURE_PROMPT, rows)
        # The report stands over the frame's bottom row in its colours; the line on standard
        # error comes once the terminal is given back, in the terminal's own.
        cells = tmux.capture()
        self.assertEqual({(cell.fg, cell.bg) for cell in cells[13]}, {(BRIGHT_WHITE, BLUE)})
        self.assertEqual({(cell.fg, cell.bg) for cell in cells[14] if cell.char != " "},
                         {(None, None)})


if __name__ == "__main__":
    e2e_main.main()
