"""Keys that a slow link splits, typed into the real binary in a real terminal (tmux): the
rest of a key that comes after the escape wait must never act as typed keys."""

import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import (BINARY, Tmux, menu_screen_rows, read_bytes, requires_tmux, scratch_dir,
                         traced_environment, wait_until, write_bytes)
from progress_screen import PROMPT_ROW
from reference_pass import DATABASE, converted

CONTENT = b"C:\\OLD\\E:FILE.TXT e:note " * 100
GAP = 0.08  # between the pieces of one key, as a busy link delivers them

# Each key as the pieces in which it arrives.
SPLIT_KEYS = [
    ("F1 of rxvt after its Esc", [b"\x1b", b"[11~"]),
    ("Shift-Up after its Esc", [b"\x1b", b"[1;2A"]),
    ("F2 after its introducer", [b"\x1b[", b"12~"]),
    ("F1 split twice", [b"\x1b", b"[1", b"1~"]),
]


def with_escape_delay(escape_delay, command):
    setting = "env -u ESCDELAY" if escape_delay is None else f"env ESCDELAY='{escape_delay}'"
    return f"{setting} {command}"


class KeysCase(unittest.TestCase):
    def start(self, escape_delay=None, command=BINARY):
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)
        write_bytes(self.database, CONTENT)
        tmux = Tmux(self, self.dir, command=with_escape_delay(escape_delay, command))
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        return tmux

    def database_content(self):
        return read_bytes(self.database)


@requires_tmux
class SplitKeys(KeysCase):
    def test_split_key_is_no_key_1_and_a_later_2_exits(self):
        # With the default wait the pieces arrive well within it; with 25 ms they come after
        # it, and the rest is dropped.
        for escape_delay in (None, "25"):
            for name, pieces in SPLIT_KEYS:
                with self.subTest(f"{name}, ESCDELAY={escape_delay}"):
                    tmux = self.start(escape_delay)
                    read_before = tmux.bytes_read()
                    for piece in pieces:
                        tmux.send_bytes(piece)
                        time.sleep(GAP)
                    sent = sum(len(piece) for piece in pieces)
                    wait_until(lambda: tmux.bytes_read() >= read_before + sent, "the key read")
                    tmux.send("2")
                    self.assertEqual(tmux.exit_status(), 0)
                    self.assertEqual(tmux.text_rows(), menu_screen_rows())
                    self.assertEqual(self.database_content(), CONTENT)
                    tmux.kill()

    def test_lone_esc_typed_by_hand_is_one_key(self):
        tmux = self.start()
        tmux.send("1")
        tmux.wait_for_text(10, PROMPT_ROW)
        tmux.send("Escape")  # ends the report's wait, like any key
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu after Esc")
        tmux.send("1")  # typed after the Esc: a key of its own
        tmux.wait_for_text(10, PROMPT_ROW)
        tmux.send("x")
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu again")
        tmux.send("2")
        self.assertEqual(tmux.exit_status(), 0)
        self.assertEqual(self.database_content(), converted(CONTENT))


# strace's lines: the wait for input on the terminal (and the signal pipe), and the Esc read.
POLL = re.compile(r"poll\(\[\{fd=0, [^]]*\], 2, (-?\d+)\)")
ESC_READ = re.compile(r'read\(0, "\\33", \d+\)\s+= 1')


@requires_tmux
@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
class EscapeWait(KeysCase):
    """How long the program waits for the rest of a key after an Esc, as its poll asks the
    system, for each ESCDELAY setting."""

    def escape_wait(self, escape_delay):
        trace = os.path.join(scratch_dir(self), "trace")
        sanitizer = traced_environment()["ASAN_OPTIONS"]
        tmux = self.start(escape_delay, f"env ASAN_OPTIONS='{sanitizer}' strace -qq "
                                        f"-e trace=poll,read -o {trace} {BINARY}")

        def traced():
            with open(trace) as f:
                return f.read()

        tmux.send_bytes(b"\x1b")
        wait_until(lambda: ESC_READ.search(traced()), "the Esc read")
        tmux.send_bytes(b"[A")  # the rest of the key ends the wait at once
        wait_until(lambda: [w for w in POLL.findall(traced()) if w != "-1"], "the escape wait")
        tmux.send("2")
        self.assertEqual(tmux.exit_status(), 0)
        return [int(w) for w in POLL.findall(traced()) if w != "-1"]

    def test_escdelay_sets_the_wait(self):
        cases = [
            ("unset: the default", None, 1000),
            ("milliseconds", "25", 25),
            ("no wait", "0", 0),
            ("longer than the longest wait", "99999999999999999999", 10000),
            ("not a number", "soon", 1000),
            ("negative", "-5", 1000),
            ("with a unit", "25ms", 1000),
            ("empty", "", 1000),
        ]
        for name, escape_delay, milliseconds in cases:
            with self.subTest(name):
                self.assertEqual(self.escape_wait(escape_delay), [milliseconds])


if __name__ == "__main__":
    e2e_main.main()
