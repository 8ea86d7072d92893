"""The Windows build as users run it: typed at the prompt of Wine's cmd, in a tmux pane of its
own, in a folder with a database. After every kind of run cmd takes the next command at once:
`echo MARK-%ERRORLEVEL%` shows the exit status within 5 seconds, and a second run at the same
prompt works too."""

import dataclasses
import os
import subprocess
import sys
import time
import unittest
from typing import Callable, Optional

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import (BINARY, FAILURE_PROMPT, MENU_STREAM, RUNNER, menu_screen_rows,
                         read_bytes, scratch_dir, session_members, wait_until, write_bytes)
from progress_screen import PROMPT_ROW
from reference_pass import DATABASE, NOTE_FILE, block, converted
from wine_harness import LONGEST_PAUSE, waited_throughout

DATA = b"C:\\DOS\\E:\\GAMES\r\n"
# How soon cmd must run a command typed after the program has ended.
PROMPT_TIME = 5.0
# Everything else is waited for long enough for a loaded machine; Wine starts slowly.
LONG = 60.0
ROWS_OF_THE_PANE = 25


def windows_path(path):
    """The path as Windows programs under Wine name it: the whole file system is drive Z:."""
    return "Z:" + path.replace("/", "\\")


class CmdPane:
    """A tmux pane that runs Wine's cmd in `folder`, with the program's folder on cmd's PATH.
    The terminal's signal keys are off: Wine keeps them on, and so Ctrl-C would reach cmd as
    the terminal's SIGINT, which ends it, where a Windows console gives it as a key to a
    program that reads keys."""

    def __init__(self, test, folder):
        self.socket = os.path.join(scratch_dir(test, "fdbutil-tmux-"), "socket")
        test.addCleanup(self.kill)
        program_folder = windows_path(os.path.dirname(BINARY))
        script = f"stty -isig; cd '{folder}' && WINEPATH='{program_folder}' exec {RUNNER[0]} cmd"
        self._tmux("new-session", "-d", "-x", "80", "-y", str(ROWS_OF_THE_PANE), "-s", "t",
                   "/bin/sh", "-c", script)
        self._tmux("set-option", "-g", "status", "off")
        self.session = int(self._tmux("display-message", "-p", "-t", "t", "#{pane_pid}"))

    def _tmux(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        env["TERM"] = "xterm-256color"
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout

    def send(self, *keys):
        self._tmux("send-keys", "-t", "t", *keys)

    def type_line(self, line):
        self.screen_before_the_line = self.text_rows()
        self._tmux("send-keys", "-t", "t", "-l", line)
        self.send("Enter")

    def text_rows(self):
        rows = self._tmux("capture-pane", "-t", "t", "-p").split("\n")[:ROWS_OF_THE_PANE]
        return [row.rstrip() for row in rows] + [""] * (ROWS_OF_THE_PANE - len(rows))

    def wait_for(self, predicate, what, timeout=LONG):
        deadline = time.monotonic() + timeout
        while not predicate(rows := self.text_rows()):
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n" + "\n".join(rows))
            time.sleep(0.05)

    def wait_for_the_prompt(self):
        """Waits for cmd's first prompt, the folder and ">", and keeps it."""
        self.wait_for(lambda rows: any(row.endswith(">") for row in rows), "cmd's prompt")
        self.prompt = next(row for row in self.text_rows() if row.endswith(">"))

    def shows_the_prompt_again(self, rows):
        """Whether cmd waits for the next command after the line typed last: its prompt, with
        nothing typed yet, is the last row that shows anything, below what the line
        brought."""
        shown = [row for row in rows if row]
        return rows != self.screen_before_the_line and bool(shown) and shown[-1] == self.prompt

    def program_pid(self):
        """The running fdbutil.exe of this pane, or None: cmd starts it by the name typed."""
        for pid in session_members(self.session):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    first = f.read().split(b"\0")[0]
            except OSError:
                continue
            if first.lower().endswith(b"fdbutil.exe"):
                return pid
        return None

    def send_when_waiting(self, key, what):
        """Sends the key once the program waits for one: keys typed while it pauses before a
        prompt are thrown away. A timed wait looks the same from outside, so the wait must
        last longer than any pause of the program."""
        wait_until(lambda: waited_throughout(self.program_pid(), LONGEST_PAUSE),
                   f"the program to wait for {what}", timeout=LONG)
        self.send(key)

    def status_shown(self, mark):
        """The status that `echo MARK-%ERRORLEVEL%`, typed already, shows within 5 seconds, or
        None."""
        deadline = time.monotonic() + PROMPT_TIME
        while time.monotonic() < deadline:
            for row in self.text_rows():
                if row.startswith(f"{mark}-") and row[len(mark) + 1:].isdigit():
                    return int(row[len(mark) + 1:])
            time.sleep(0.05)
        return None

    def kill(self):
        """Ends the pane, and with its hang-up whatever of Wine still runs in it."""
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while session_members(self.session) and time.monotonic() < deadline:
            time.sleep(0.05)


def menu_then_key_2(pane, folder=None):
    pane.wait_for(lambda rows: rows == menu_screen_rows(), "the menu")
    pane.send_when_waiting("2", "key 2")


def a_pass(pane, folder):
    pane.wait_for(lambda rows: rows == menu_screen_rows(), "the menu")
    pane.send_when_waiting("1", "the key of the pass")
    pane.wait_for(lambda rows: rows[9] == PROMPT_ROW, "the report")
    pane.send_when_waiting("x", "the report's key")
    menu_then_key_2(pane)


def a_failure(pane, folder):
    pane.wait_for(lambda rows: rows == menu_screen_rows(), "the menu")
    pane.send_when_waiting("1", "the key of the pass")
    pane.wait_for(lambda rows: any(row.endswith(FAILURE_PROMPT) for row in rows),
                  "the failure's prompt")
    pane.send_when_waiting("x", "the prompt's key")


def ctrl_c_then_key_2(pane, folder):
    pane.wait_for(lambda rows: rows == menu_screen_rows(), "the menu")
    pane.send_when_waiting("C-c", "Ctrl-C")
    pane.send_when_waiting("2", "key 2")


# Typed at once, behind the key that ends the program, the next command is cmd's.
def key_2_and_the_echo_at_once(pane, folder):
    pane.wait_for(lambda rows: rows == menu_screen_rows(), "the menu")
    pane.send_when_waiting("2", "key 2")
    pane.type_line("echo MARK-%ERRORLEVEL%")


def menu_in_the_file_then_key_2(pane, folder):
    output = os.path.join(folder, "out.txt")
    wait_until(lambda: os.path.exists(output) and read_bytes(output) == MENU_STREAM,
               "the menu in the file", timeout=LONG)
    pane.send_when_waiting("2", "key 2")


# The help may come and go between two looks for the program: cmd's prompt tells its end.
def the_prompt_again(pane, folder):
    pane.wait_for(pane.shows_the_prompt_again, "cmd's prompt after the program")


def note_name_taken(folder):
    os.mkdir(os.path.join(folder, NOTE_FILE))


@dataclasses.dataclass
class Row:
    name: str
    command: str
    keys: Callable
    status: int
    database: bytes = DATA
    # The database after the run; None: as a failure leaves it, not checked here.
    database_after: Optional[bytes] = DATA
    prepare: Optional[Callable] = None
    # The row types `echo MARK-%ERRORLEVEL%` itself.
    echo_typed_ahead: bool = False


ROWS = [
    Row("key 2", "fdbutil.exe", menu_then_key_2, 0),
    Row("a pass", "fdbutil.exe", a_pass, 0, database_after=converted(DATA)),
    # The pass needs the note for the block that ends in E, and a folder has its name: "Path/
    # File access error". Wine lets root write a file without write permission, so a
    # read-only database would fail no pass of the tests run as root.
    Row("a failure", "fdbutil.exe", a_failure, 75, block() + block(b"E:\\GAMES", b"E"),
        database_after=None, prepare=note_name_taken),
    Row("Ctrl-C", "fdbutil.exe", ctrl_c_then_key_2, 0),
    Row("the next command typed ahead", "fdbutil.exe", key_2_and_the_echo_at_once, 0,
        echo_typed_ahead=True),
    Row("output to a file", "fdbutil.exe > out.txt", menu_in_the_file_then_key_2, 0),
    Row("--help", "fdbutil.exe --help", the_prompt_again, 0),
]


@unittest.skipUnless(RUNNER, "the Windows build runs under Wine: make windows-e2e")
class CmdPrompt(unittest.TestCase):
    def test_cmd_takes_the_next_command_after_every_kind_of_run(self):
        for row in ROWS:
            with self.subTest(row.name):
                self.run_row(row)

    def run_row(self, row):
        folder = scratch_dir(self)
        database = os.path.join(folder, DATABASE)
        write_bytes(database, row.database)
        if row.prepare:
            row.prepare(folder)
        pane = CmdPane(self, folder)
        pane.wait_for_the_prompt()
        pane.type_line(row.command)
        row.keys(pane, folder)
        wait_until(lambda: pane.program_pid() is None, "the program to end", timeout=LONG)
        if not row.echo_typed_ahead:
            pane.type_line("echo MARK-%ERRORLEVEL%")
        self.assertEqual(pane.status_shown("MARK"), row.status, "the status at cmd's prompt")
        if row.database_after is not None:
            self.assertEqual(read_bytes(database), row.database_after)
        pane.type_line("fdbutil.exe")
        menu_then_key_2(pane)
        wait_until(lambda: pane.program_pid() is None, "the second run to end", timeout=LONG)
        pane.type_line("echo AGAIN-%ERRORLEVEL%")
        self.assertEqual(pane.status_shown("AGAIN"), 0, "the status of the second run")
        pane.kill()


if __name__ == "__main__":
    e2e_main.main()
