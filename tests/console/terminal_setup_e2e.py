"""The program on terminals of other kinds, driven in a real terminal (tmux). A terminal whose
locale has another character set than UTF-8 must receive the frame and bar in that set, or
as ASCII look-alikes, and never a byte from 0x80 to 0x9F, which it would obey as a control
code; keys typed in that set must not act as other keys. A dumb terminal must receive the
texts and line ends only."""

import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from blocked_call import BlockedCall, wait_until_blocked
from built_locales import build_locales
from fdbutil_e2e import (BINARY, FAILURE_PROMPT, Tmux, job_control_command, menu_screen_rows,
                         process_state, read_bytes, report_pattern, requires_tmux, run_batch,
                         scratch_dir, wait_until, write_bytes)
from progress_screen import BOTTOM_BORDER_ROW, PROMPT_ROW, TOP_BORDER_ROW, track_row
from reference_pass import DATABASE

# Every block written back 512 times: the pass lasts long enough to paint the bar growing.
DENSE_BLOCKS = 200

# Locales that the tests build for themselves, as (name, source, character set).
LOCALES = [
    ("en_US.ISO-8859-1", "en_US", "ISO-8859-1"),
    ("ru_RU.KOI8-R", "ru_RU", "KOI8-R"),
    ("en_US.CP1252", "en_US", "CP1252"),
    ("zh_CN.GB18030", "zh_CN", "GB18030"),
]

# How each frame and bar character of the code page shows where the set lacks it.
LOOK_ALIKES = str.maketrans("\u2554\u2557\u255a\u255d\u2567\u2550\u2551\u2593\u2591",
                            "+++++-|#.")


def frames(output, codec):
    """Plays what the program sent through an 80x25 terminal of that character set and gives
    the rows of text after each frame the painter sent (each ends with an SGR reset)."""
    cells = [[" "] * 80 for _ in range(25)]
    row = column = 0
    for sequence, params, final, text in re.findall(
            rb"(\x1b\[([0-9;?]*)([A-Za-z]))|([^\x1b]+)", output):
        if text:
            for character in text.decode(codec):
                if character == "\r":
                    column = 0
                elif character == "\n":
                    row = min(row + 1, 24)
                elif column < 80:
                    cells[row][column] = character
                    column += 1
        elif final == b"H":
            numbers = [int(p) for p in params.split(b";")] if params else [1, 1]
            row, column = numbers[0] - 1, numbers[1] - 1
        elif final == b"J":
            cells = [[" "] * 80 for _ in range(25)]
        elif final == b"m" and params == b"0":
            yield ["".join(line) for line in cells]


def control_bytes(output):
    return sorted({byte for byte in output if 0x80 <= byte <= 0x9F})


def with_environment(environment, command):
    """The command run with these variables set, or unset where the value is None."""
    unset = [f"-u {key}" for key, value in environment.items() if value is None]
    settings = [f"{key}='{value}'" for key, value in environment.items() if value is not None]
    return " ".join(["env", *unset, *settings, command])


class RecordedCase(unittest.TestCase):
    def start(self, environment, database, command=None):
        """Runs the program (or the command that starts it) in tmux with that environment,
        with every byte that reaches the terminal recorded from its start."""
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)
        write_bytes(self.database, database)
        run = with_environment(environment, command or BINARY)
        # The program starts once the recording is in place.
        tmux = Tmux(self, self.dir, command=f"read -r _; {run}")
        tmux.record_output()
        tmux.send("Enter")
        return tmux


@requires_tmux
class CharacterSets(RecordedCase):
    @classmethod
    def setUpClass(cls):
        cls.locales, cls.no_locales = build_locales(cls, LOCALES)

    def start(self, environment, database):
        tmux = super().start(environment, database)
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        return tmux

    def built(self, locale):
        if not self.locales:
            self.skipTest(self.no_locales)
        return {"LOCPATH": self.locales, "LC_ALL": locale}

    def run_pass(self, environment):
        tmux = self.start(environment, b"E:" * 512 * DENSE_BLOCKS)
        tmux.send("1")
        tmux.wait_for_text(10, PROMPT_ROW, timeout=60)
        tmux.send("x")
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu after the report")
        tmux.send("2")
        self.assertEqual(tmux.exit_status(), 0)
        return tmux.output()

    def test_frame_and_bar_in_the_terminal_character_set(self):
        cases = [
            ("C locale: UTF-8", {"LC_ALL": "C"}, "utf-8", {}),
            ("UTF-8 locale", {"LC_ALL": "C.UTF-8"}, "utf-8", {}),
            ("a locale that is not installed: as C", {"LC_ALL": "xx_XX.ISO-8859-1"}, "utf-8", {}),
            ("Latin-1: look-alikes", "en_US.ISO-8859-1", "latin-1", LOOK_ALIKES),
            ("CP1252: look-alikes", "en_US.CP1252", "cp1252", LOOK_ALIKES),
            # KOI8-R has the double lines, but its shades lie in 0x80-0x9F.
            ("KOI8-R: its lines, look-alike shades", "ru_RU.KOI8-R", "koi8-r",
             str.maketrans("\u2593\u2591", "#.")),
            ("GB18030: look-alikes", "zh_CN.GB18030", "gb18030", LOOK_ALIKES),
        ]
        for name, locale, codec, shown_as in cases:
            with self.subTest(name):
                environment = self.built(locale) if isinstance(locale, str) else locale
                output = self.run_pass(environment)
                if codec != "utf-8":  # where they carry the characters
                    self.assertEqual(control_bytes(output), [])

                def view(row):
                    return row.decode("cp437").translate(shown_as)

                bars = set()
                for rows in frames(output, codec):
                    if rows[8].strip() != "Fixing File Database":
                        continue
                    self.assertEqual(rows[11], view(TOP_BORDER_ROW))
                    self.assertEqual(rows[13], view(BOTTOM_BORDER_ROW))
                    bar = [n for n in range(79) if rows[12] == view(track_row(n))]
                    self.assertEqual(len(bar), 1, f"no bar in {rows[12]!r}")
                    bars |= set(bar)
                self.assertTrue(bars - {0}, "a frame with the bar grown")

    def test_no87_is_shown_on_the_terminal_and_never_obeyed(self):
        # It would set the window title, write the clipboard and switch on mouse reports.
        obeyed = b"\x1b]2;owned\x07\x1b]52;c;b3duZWQ=\x07\x1b[?1000h"
        shown = b"^[]2;owned^G^[]52;c;b3duZWQ=^G^[[?1000h"
        cases = [
            ("UTF-8", {"LC_ALL": "C.UTF-8"}, "\u009b".encode(), b"\\xC2\\x9B"),
            ("Latin-1", "en_US.ISO-8859-1", b"\x9b", b"\\x9B"),
        ]
        for name, locale, c1, c1_shown in cases:
            with self.subTest(name):
                environment = self.built(locale) if isinstance(locale, str) else locale
                value = "".join(f"\\{byte:03o}" for byte in obeyed + c1)
                command = with_environment(environment, f'env NO87="$(printf \'{value}\')" {BINARY}')
                self.dir = scratch_dir(self)
                tmux = Tmux(self, self.dir, command=f"read -r _; {command}")
                tmux.set_option("set-clipboard", "on")
                tmux.record_output()
                tmux.send("Enter")
                tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
                # The line goes out before raw mode, where the terminal turns its LF into CR LF.
                self.assertIn(b"\r\n" + shown + c1_shown + b"\r\r\n", tmux.output())
                self.assertEqual(control_bytes(tmux.output()), [])
                self.assertNotEqual(tmux.pane_format("pane_title"), "owned")
                self.assertEqual(tmux.pane_format("mouse_any_flag"), "0")
                self.assertEqual(tmux.buffers(), [])
                tmux.send("2")
                self.assertEqual(tmux.exit_status(), 0)
                tmux.kill()

    def test_typed_character_of_a_multi_byte_set_is_no_key(self):
        key = "\u060c".encode("gb18030")  # its second and fourth bytes are the digits 1 and 2
        self.assertEqual(key, b"\x81\x31\x81\x32")
        content = b"E:" * 100
        tmux = self.start(self.built("zh_CN.GB18030"), content)
        read_before = tmux.bytes_read()
        tmux.send_bytes(key)
        wait_until(lambda: tmux.bytes_read() >= read_before + len(key), "the key read")
        tmux.send("2")
        self.assertEqual(tmux.exit_status(), 0)
        self.assertEqual(read_bytes(self.database), content)


def as_utf8_terminal_shows(printed):
    """Printed code page 437 bytes as a UTF-8 terminal receives them: ASCII as it is, the
    frame and bar as their glyphs."""
    return b"".join(bytes([b]) if b < 0x80 else bytes([b]).decode("cp437").encode("utf-8")
                    for b in printed)


@requires_tmux
class DumbTerminal(RecordedCase):
    ECHOED_ENTER = b"\r\n"  # the shell's echo of the key that started the program

    def test_dumb_terminal_gets_what_a_redirected_output_gets(self):
        database = b"E:" * 2000
        batch = scratch_dir(self)
        write_bytes(os.path.join(batch, DATABASE), database)
        printed = run_batch(b"1x2", batch, env={"LC_ALL": "C"}).stdout
        tmux = self.start({"TERM": "dumb", "LC_ALL": "C"}, database)
        tmux.send_when_waiting("1x2")  # a pass, a key for its report, the end
        self.assertEqual(tmux.exit_status(), 0)
        expected = self.ECHOED_ENTER + as_utf8_terminal_shows(printed)
        wait_until(lambda: len(tmux.output()) >= len(expected), "the whole output")
        self.assertEqual(tmux.output(), expected)
        self.assertNotIn(b"\x1b", tmux.output())
        self.assertEqual(read_bytes(self.database), b"F:" * 2000)

    def test_failure_on_a_dumb_terminal_asks_for_a_key_without_control_sequences(self):
        tmux = self.start({"TERM": "dumb", "LC_ALL": "C"}, b"")
        os.remove(self.database)
        os.mkdir(self.database)  # a pass that fails at the open
        tmux.send_when_waiting("1")
        tmux.wait_for(lambda rows: any(FAILURE_PROMPT in r for r in rows), what="the prompt")
        tmux.send_when_waiting("x")
        self.assertEqual(tmux.exit_status(), 75)
        output = tmux.output()
        self.assertRegex(output, report_pattern("Path/File access error").encode())
        self.assertNotIn(b"\x1b", output)

    def test_stop_and_continue_send_no_control_sequences(self):
        pid_file = os.path.join(scratch_dir(self), "pid")
        tmux = self.start({"TERM": "dumb", "LC_ALL": "C"}, b"",
                          command=job_control_command(scratch_dir(self), pid_file))
        wait_until(lambda: os.path.exists(pid_file), "the launcher")
        with open(pid_file) as f:
            pid = int(f.read())
        wait_until_blocked(pid, BlockedCall.waits_for_input, "the menu to wait for a key")
        os.kill(pid, signal.SIGTSTP)
        wait_until(lambda: process_state(pid) == "T", "the program to stop")
        os.kill(pid, signal.SIGCONT)
        wait_until_blocked(pid, BlockedCall.waits_for_input, "the program to wait again")
        tmux.send("2")
        self.assertEqual(tmux.exit_status(), 0)
        self.assertNotIn(b"\x1b", tmux.output())

    def test_without_term_the_screen_is_painted(self):
        for name, term in [("unset", None), ("empty", "")]:
            with self.subTest(name):
                tmux = self.start({"TERM": term, "LC_ALL": "C"}, b"")
                tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
                tmux.send("2")
                self.assertEqual(tmux.exit_status(), 0)
                self.assertIn(b"\x1b[", tmux.output())
                tmux.kill()


if __name__ == "__main__":
    e2e_main.main()
