"""Drives the real fdbutil binary: in batch mode with redirected streams, and inside tmux."""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from blocked_call import BlockedCall, wait_until_blocked

# The binary that the build names, or else that of the Release build of this source tree.
BINARY = os.environ.get("FDBUTIL_BINARY", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       "..", "..", "build", "fdbutil"))
# What runs the binary, when it is not a program of this system: Wine for the Windows build.
RUNNER = shlex.split(os.environ.get("FDBUTIL_RUNNER", ""))


def program_command(*arguments):
    """The command that runs the binary with these arguments."""
    return [*RUNNER, BINARY, *arguments]


def shell_command(*arguments):
    """The same as one line for a shell."""
    return shlex.join(program_command(*arguments))

CRLF = b"\r\n"

# Key 1 runs a pass, x answers its report and 2 ends the program, unless a failure ends it
# first.
ONE_PASS = b"1x2"

# The prompt after a failure report, when a key can answer it.
FAILURE_PROMPT = "Hit any key to return to system"


def report_pattern(message):
    """The report line of a failure with `message`, as a pattern of text: the address may be
    any that the program gives."""
    return re.escape(message) + r" in module VORN-S   at address [0-9A-F]{4}:[0-9A-F]{4}"


def report_line(message):
    """The report as a redirected standard output receives it, on a line of its own, as a
    pattern of bytes."""
    return re.escape(CRLF) + report_pattern(message).encode() + re.escape(CRLF)


def scratch_dir(owner, prefix="fdbutil-e2e-"):
    """A fresh folder for one test, or for all tests of a class when `owner` is the class,
    removed afterwards."""
    path = tempfile.mkdtemp(prefix=prefix)
    cleanup = owner.addClassCleanup if isinstance(owner, type) else owner.addCleanup
    cleanup(shutil.rmtree, path, True)
    return path


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def binary_is_sanitized():
    with open(BINARY, "rb") as f:
        return b"__asan_init" in f.read()


def program_environment(extra=None):
    """The variables the binary runs with: these, without NO87, whose line would come before
    everything the tests expect, and with `extra`."""
    env = {k: v for k, v in os.environ.items() if k != "NO87"}
    env.update(extra or {})
    return env


def traced_environment():
    """The variables for a binary that runs traced to its end: the leak check at the end
    cannot stop the threads of a traced process."""
    return {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}


def injecting_strace(call, injection, path=None, quiet=True):
    """The command that runs a program under strace, which answers the system call `call` as
    the injection says; only on the file `path`, when that is given, as strace finds it behind
    the handles. What strace traces goes nowhere. Unless `quiet`, strace tells on its standard
    error when it has attached to a process and when it has let it go."""
    only_path = ["-P", path] if path else []
    return ["strace", *(["-qq"] if quiet else []), "-o", "/dev/null", "-e", f"trace={call}",
            "-e", f"inject={call}:{injection}", *only_path]


def run_batch(keys, cwd, env=None, timeout=120, stdout=None, arguments=()):
    """Runs the binary with standard input from `keys` and standard output captured."""
    result = subprocess.run(
        program_command(*arguments),
        input=keys,
        stdout=subprocess.PIPE if stdout is None else stdout,
        stderr=subprocess.PIPE,
        cwd=cwd,
        env=program_environment(env),
        timeout=timeout,
    )
    return result


def menu_lines(letters=(b"E", b"F")):
    """The menu's lines for the drive letters of a run, from and to."""
    source, target = letters
    return [
        b"Velmarion File Database Util",
        b"Version 1.0",
        b"< 1 >  Change Drive Letter Global",
        b"< 2 >  Exit Program and go to Dos",
        b"This will only change " + source + b": to " + target + b": in your database.",
        b"To see how it works enter a file as being on " + source + b": and then have this",
        b"util change the drive letters for you.",
    ]


def menu_stream(letters=(b"E", b"F")):
    """The menu exactly as a redirected standard output receives it: texts and CR LF line
    ends only."""
    return b"".join(line + CRLF for line in menu_lines(letters))


MENU_LINES = menu_lines()
MENU_STREAM = menu_stream()

# Where each menu line lands on the screen: row and first column. The letters change no
# line's length.
MENU_PLACES = [(2, 26), (3, 34), (6, 24), (8, 24), (20, 16), (22, 7), (23, 21)]


def menu_screen_rows(letters=(b"E", b"F")):
    """The 25 rows of the menu screen as text_rows() reads them."""
    rows = [""] * 25
    for (row, column), line in zip(MENU_PLACES, menu_lines(letters)):
        rows[row - 1] = " " * (column - 1) + line.decode("ascii")
    return rows


def view(screen_rows, rows, columns):
    """What a terminal of rows x columns shows of the 80x25 screen: its top-left part, and
    nothing beyond it."""
    shown = [row[:columns].rstrip() for row in screen_rows[:rows]]
    return shown + [""] * (rows - len(shown))


class Cell:
    __slots__ = ("char", "fg", "bg", "blink")

    def __init__(self, char=" ", fg=None, bg=None, blink=False):
        self.char, self.fg, self.bg, self.blink = char, fg, bg, blink

    def __repr__(self):
        return f"Cell({self.char!r}, fg={self.fg}, bg={self.bg})"


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
# The SGR codes of the eight colours and their bright forms, as (first code, cell attribute,
# its colour number), and those of the default colours.
_SGR_COLOURS = [(30, "fg", 0), (90, "fg", 8), (40, "bg", 0), (100, "bg", 8)]
_SGR_DEFAULT_COLOURS = {39: "fg", 49: "bg"}


def _sgr_colour(code):
    """The cell attribute and colour number that an SGR code sets, or None."""
    for first, attribute, colour in _SGR_COLOURS:
        if first <= code < first + 8:
            return attribute, code - first + colour
    if code in _SGR_DEFAULT_COLOURS:
        return _SGR_DEFAULT_COLOURS[code], None
    return None


def _apply_sgr(params, state):
    codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(fg=None, bg=None, blink=False)
        elif c == 5:
            state["blink"] = True
        elif c == 25:
            state["blink"] = False
        elif colour := _sgr_colour(c):
            attribute, number = colour
            state[attribute] = number
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            state["fg" if c == 38 else "bg"] = codes[i + 2]
            i += 2
        i += 1


def parse_capture(text, columns):
    """Turns `capture-pane -e -p -N` output into rows of cells with ANSI colour numbers."""
    rows = []
    state = {"fg": None, "bg": None, "blink": False}
    for line in text.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            m = _SGR.match(line, pos)
            if m:
                _apply_sgr(m.group(1), state)
                pos = m.end()
                continue
            if line[pos] == "\x1b":  # other sequences carry no cell
                end = re.match(r"\x1b(\[[0-9;?]*[A-Za-z]|.)", line[pos:])
                pos += end.end() if end else 1
                continue
            row.append(Cell(line[pos], state["fg"], state["bg"], state["blink"]))
            pos += 1
        while len(row) < columns:
            row.append(Cell(" ", None, None))
        rows.append(row[:columns])
    return rows


class Tmux:
    """One private tmux server with one pane running the binary."""

    def __init__(self, test, cwd, rows=25, columns=80, command=None, env=None, arguments=()):
        # The server's socket lies in a folder of the test, not in tmux's folder in /tmp.
        self.socket = os.path.join(scratch_dir(test, "fdbutil-tmux-"), "socket")
        self.rows, self.columns = rows, columns
        self.status_file = os.path.join(cwd, ".exit-status")
        self.modes_before = os.path.join(cwd, ".stty-before")
        self.modes_after = os.path.join(cwd, ".stty-after")
        self.output_log = os.path.join(cwd, ".terminal-output")
        test.addCleanup(self.kill)
        shell_env = " ".join(f"{k}={v}" for k, v in (env or {}).items())
        run = command or f"{shell_env} {shell_command(*arguments)}"
        # The pane stays open after the program, so that its last screen can be read. A
        # terminal that still turns Ctrl-C into SIGINT (Wine's console does) sends it to the
        # shell too, which only notes it, so that it goes on once the program has taken it.
        script = (f"trap : INT; cd {cwd} && stty -g > {self.modes_before}; {run}; "
                  f"echo $? > {self.status_file}; stty -g > {self.modes_after}; sleep 600")
        # Given as words, the command runs in /bin/sh as it is: a single word would go to the
        # user's login shell, which may be nologin or a shell of other rules.
        self._tmux("new-session", "-d", "-x", str(columns), "-y", str(rows), "-s", "t",
                   "/bin/sh", "-c", script, env_extra={"TERM": "xterm-256color"})
        self._tmux("set-option", "-g", "status", "off")
        self._tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(rows))

    def _tmux(self, *args, env_extra=None):
        env = dict(os.environ)
        env.pop("TMUX", None)
        env.update(env_extra or {})
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout

    def record_output(self):
        """From now on, every byte the program writes to the terminal goes to output_log."""
        self._tmux("pipe-pane", "-t", "t", "-o", f"cat >> {self.output_log}")

    def output(self):
        try:
            with open(self.output_log, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def terminal_modes(self, timeout=20.0):
        """The terminal settings before the program started and after it ended."""
        # The pane writes them just after the exit status, so they may be a moment behind it.
        deadline = time.monotonic() + timeout
        while not (os.path.exists(self.modes_after) and os.path.getsize(self.modes_after)):
            if time.monotonic() > deadline:
                raise AssertionError("no terminal settings after the program")
            time.sleep(0.05)
        with open(self.modes_before) as before, open(self.modes_after) as after:
            return before.read().strip(), after.read().strip()

    def set_option(self, name, value):
        self._tmux("set-option", "-g", name, value)

    def pane_format(self, name):
        """What tmux holds for the pane under a format variable, such as pane_title."""
        return self._tmux("display-message", "-p", "-t", "t", f"#{{{name}}}").strip()

    def buffers(self):
        """The paste buffers, such as one that a clipboard sequence made."""
        return self._tmux("list-buffers").splitlines()

    def send(self, *keys):
        self._tmux("send-keys", "-t", "t", *keys)

    def send_bytes(self, data):
        self._tmux("send-keys", "-t", "t", "-H", *[f"{b:02x}" for b in data])

    def capture(self):
        text = self._tmux("capture-pane", "-t", "t", "-p", "-e", "-N")
        return parse_capture(text.rstrip("\n"), self.columns)[: self.rows]

    def text_rows(self):
        return ["".join(c.char for c in row).rstrip() for row in self.capture()]

    def cursor(self):
        """(visible, row, column), 1-based."""
        out = self._tmux("display-message", "-p", "-t", "t",
                         "#{cursor_flag} #{cursor_y} #{cursor_x}").split()
        return out[0] == "1", int(out[1]) + 1, int(out[2]) + 1

    def tty(self):
        """The terminal device of the pane."""
        return self._tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()

    def hang_up(self):
        """Takes the terminal away under the running program, as a closed terminal window does."""
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], check=True)

    def pane_pid(self):
        return int(self._tmux("display-message", "-p", "-t", "t", "#{pane_pid}").strip())

    def program_pid(self):
        """The binary's pid: the child of the pane's shell."""
        out = subprocess.run(["pgrep", "-P", str(self.pane_pid())], stdout=subprocess.PIPE,
                             text=True).stdout.split()
        for pid in out:
            try:
                if os.readlink(f"/proc/{pid}/exe") == os.path.realpath(BINARY):
                    return int(pid)
            except OSError:
                pass
        return None

    def bytes_read(self):
        """How many bytes the running program has read so far: while it waits for keys, only
        its terminal gives it any."""
        with open(f"/proc/{self.program_pid()}/io") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("rchar:"))

    def resize(self, rows, columns):
        self._tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(rows))
        self.rows, self.columns = rows, columns

    def send_when_waiting(self, *keys, what="a key"):
        """Sends the keys once the program waits for one: a key typed before, while it pauses,
        is thrown away."""
        wait_until_blocked(self.program_pid(), BlockedCall.waits_for_input,
                           f"the program to wait for {what}")
        self.send(*keys)

    def wait_for(self, predicate, timeout=20.0, what="screen condition"):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.text_rows()
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n" + "\n".join(rows))
            time.sleep(0.05)

    def wait_for_text(self, row, text, timeout=20.0):
        return self.wait_for(lambda rows: len(rows) >= row and rows[row - 1] == text,
                             timeout, f"row {row} to read {text!r}")

    def exit_status(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(self.status_file) as f:
                    content = f.read().strip()
                if content:
                    return int(content)
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise AssertionError("the program did not end")

    def kill(self):
        """Ends a program that still runs, then the terminal. Taken away under a running
        program, the terminal would end it through its hang-up, and the sanitizers' leak
        check at a normal end can hang for good on the hang-up's SIGCONT."""
        try:
            session, pid = self.pane_pid(), self.program_pid()
        except subprocess.CalledProcessError:  # the server is gone already
            session, pid = None, None
        if pid is not None:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:  # it has just ended
                pass
            deadline = time.monotonic() + 20
            while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
                time.sleep(0.05)
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # The hang-up ends what else still runs in the pane, such as a reader after the
        # program; only then may the test's folder go, or the reader writes into it anew.
        if session is not None:
            deadline = time.monotonic() + 20
            while session_members(session) and time.monotonic() < deadline:
                time.sleep(0.05)


def session_members(session):
    """The pids of the processes in that session that still run (zombies write nothing),
    from /proc/PID/stat."""
    members = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                state, _, _, member_of = f.read().rsplit(")", 1)[1].split()[:4]
        except OSError:  # it has just ended
            continue
        if int(member_of) == session and state != "Z":
            members.append(int(entry))
    return members


def wait_until(condition, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def process_state(pid):
    """The kernel's one-letter state of the process (R, S, T, Z, ...), None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return None


def tty_modes(tty):
    """The terminal's settings as `stty -g` prints them, read from outside the program."""
    with open(tty) as terminal:
        return subprocess.run(["stty", "-g"], stdin=terminal, stdout=subprocess.PIPE, text=True,
                              check=True).stdout.strip()


def modes_before(tmux):
    with open(tmux.modes_before) as f:
        return f.read().strip()


# Starts the program in a process group of its own, in the terminal's foreground, below a
# parent that only waits, as an interactive shell with job control does. Unlike the pane's
# own shell, this lets the system really stop the program, and nothing else touches the
# terminal while it is stopped. With "pipe", the program reads from a pipe that the parent
# holds open and never writes to. Exits as a shell would: 128 + the signal that ended it.
LAUNCHER = """\
import os, signal, sys
binary, pid_file, input_kind = sys.argv[1:]
silent_pipe = os.pipe()
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    if input_kind == "pipe":
        os.dup2(silent_pipe[0], 0)
    os.execv(binary, [binary])
with open(pid_file + ".new", "w") as f:
    f.write(str(pid))
os.rename(pid_file + ".new", pid_file)
status = os.waitpid(pid, 0)[1]
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
os.tcsetpgrp(0, os.getpgrp())
code = os.waitstatus_to_exitcode(status)
sys.exit(128 - code if code < 0 else code)
"""


def job_control_command(folder, pid_file, input_kind="terminal"):
    """The pane command that starts the binary under LAUNCHER; the program's pid lands in
    `pid_file`."""
    launcher = os.path.join(folder, ".launcher.py")
    with open(launcher, "w") as f:
        f.write(LAUNCHER)
    return f"{sys.executable} {launcher} {BINARY} {pid_file} {input_kind}"


# ANSI colour numbers as the terminal reports them: PC blue is 4, bright white 15, yellow 11.
BLUE, BRIGHT_WHITE, YELLOW = 4, 15, 11


def colour_fault(tmux, foreground_of):
    """The first cell out of place, described, or None when all are right."""
    cells = tmux.capture()
    if len(cells) < min(tmux.rows, 25):
        return f"only {len(cells)} rows painted"
    for r, row in enumerate(cells, start=1):
        for c, cell in enumerate(row, start=1):
            if r > 25 or c > 80:
                if cell.char != " ":
                    return f"{cell!r} at row {r}, column {c}, beyond the screen"
                continue
            fg = foreground_of(cell.char)
            if cell.bg != BLUE or (cell.char != " " and cell.fg != fg):
                return f"{cell!r} at row {r}, column {c}, not in {(fg, BLUE)}"
    return None


def assert_colours(test, tmux, foreground_of=lambda char: BRIGHT_WHITE):
    """White (or `foreground_of` the character) on blue wherever the screen reaches, the
    foreground only where a character stands, and blank beyond it. A repaint may still be on
    its way when the screen is read, so the colours are read until they fit or the time is
    up."""
    deadline = time.monotonic() + 20
    while (fault := colour_fault(tmux, foreground_of)) and time.monotonic() < deadline:
        time.sleep(0.05)
    test.assertIsNone(fault)


def requires_tmux(test_case):
    return unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")(test_case)


# The Windows build runs in a Wine prefix, and its screens are read from the console too.
if RUNNER:
    import wine_harness  # noqa: E402 (it builds on what this module defines above)

    wine_harness.use_prefix()
    Tmux = wine_harness.WineTmux
