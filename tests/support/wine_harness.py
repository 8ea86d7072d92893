"""Runs the Windows build of fdbutil under Wine for the end-to-end tests: the program in a
tmux pane of its own (the pane is its console) or with redirected streams, and the console's
own buffer read back cell by cell with console_reader.exe.

A Wine prefix costs seconds and hundreds of megabytes to make, so one serves every test of a
run: the one that WINEPREFIX names, which tools/with_wine.sh makes below a temporary folder,
with a server that stays up and has been warmed up by one run with every stream on /dev/null
(the services that Wine starts with the first program of a prefix inherit its handles, and a
pipe that they held open would keep its reader waiting for good):

    tools/with_wine.sh build-windows-test/fdbutil.exe ctest --test-dir build-windows-test -L wine-e2e
"""

import os
import signal
import subprocess
import time

import fdbutil_e2e
from fdbutil_e2e import BINARY, Cell
from reference_pass import block

WINE = fdbutil_e2e.RUNNER[0]
CONSOLE_READER = os.environ.get("FDBUTIL_CONSOLE_READER", "")
TIMEOUT = 300
# Longer than the longest pause that the program makes before it waits for a key: the 1/3
# second after a failure report.
LONGEST_PAUSE = 1.0

# Each block is fixed with 511 changes and ends in E, so that the note is written 512 times
# for it: 10,220 writes of blocks in all, which slowed_down makes last seconds on any machine.
SLOW_BLOCK = block(b"E:" * 511, b"E")
SLOW_BLOCKS = 20
# How long strace holds each write of a block of a slowed-down program, in microseconds.
WRITE_DELAY = 1000

# The console's colour numbers (the PC's: 1 blue, 4 red) as ANSI numbers (4 blue, 1 red),
# the numbers in which a terminal, and so the tests, give a cell's colours.
ANSI_OF_CONSOLE_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


def slowed_down(test, pid):
    """strace, attached to the program `pid` while it waits, holds each write of a block (a
    positioned write, which Wine makes in the program's own process) for WRITE_DELAY: a pass of
    SLOW_BLOCKS lasts ten seconds or more however fast the machine, long enough to be seen in
    its middle. Gives the call that lets the program go at its own speed again, which the end
    of the test makes too."""
    tracer = subprocess.Popen(
        [*fdbutil_e2e.injecting_strace("pwrite64", f"delay_enter={WRITE_DELAY}", quiet=False),
         "-f", "-p", str(pid)], stderr=subprocess.PIPE)

    def release():
        if tracer.poll() is None:
            tracer.terminate()
        tracer.wait()
        tracer.stderr.close()
    test.addCleanup(release)
    # strace tells that it has attached once no write of the program escapes it.
    test.assertRegex(tracer.stderr.readline(), rb"Process %d attached" % pid)
    return release


def stopped_in_the_middle(pid, release):
    """Lets the slowed-down program go and stops it at once, where it is: untraced, so that a
    stop is a stop (a traced program shows "t" at every call strace looks at)."""
    release()
    os.kill(pid, signal.SIGSTOP)
    fdbutil_e2e.wait_until(lambda: fdbutil_e2e.process_state(pid) == "T", "the program to stop")


def use_prefix():
    """Points this process and the programs it starts at the prefix of the run, whose server
    runs already; gives the prefix."""
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        raise RuntimeError("no Wine prefix: run the tests through tools/with_wine.sh, as make "
                           "windows-e2e does")
    os.environ.setdefault("WINEDEBUG", "-all")  # Wine's own notes would join standard error
    return prefix


def wine_pid(parent):
    """The pid of the Wine process that runs the binary below `parent`, or None: Wine gives
    it the binary's path as its first argument."""
    children = subprocess.run(["pgrep", "-P", str(parent)], stdout=subprocess.PIPE,
                              text=True).stdout.split()
    for pid in children:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                first = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if first == BINARY:
            return int(pid)
    return None


def waits_for_an_object(pid):
    """Whether the Windows program waits for a handle, a key of its console say: it then
    sleeps in a read of the pipe through which wineserver wakes it, whose writing end it
    holds too. A pause sleeps in pselect6 instead, and a call to the server reads another
    pipe, one that the server writes."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    if state != "S" or fields[0] != "0":  # read
        return False
    fd = int(fields[1], 16)
    try:
        pipe = os.readlink(f"/proc/{pid}/fd/{fd}")
        ends = [os.readlink(f"/proc/{pid}/fd/{other}") for other in os.listdir(f"/proc/{pid}/fd")
                if other != str(fd)]
    except OSError:
        return False
    return pipe.startswith("pipe:") and pipe in ends


def waited_throughout(pid, seconds):
    """Whether the Windows program waits for an object at every look during that many
    seconds: a timed wait, such as the pause before the prompt after a failure, looks the same
    from outside as the wait for a key, so only one that outlasts every pause of the program
    is the wait for a key."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not waits_for_an_object(pid):
            return False
        time.sleep(0.02)
    return True


def console_colours(attribute):
    """The foreground and background of a console attribute as ANSI numbers; the grey on
    black that a console starts with counts as the terminal's default colours."""
    fg, bg = ANSI_OF_CONSOLE_COLOUR[attribute & 0xF], ANSI_OF_CONSOLE_COLOUR[attribute >> 4 & 0xF]
    return (None if fg == 7 else fg), (None if bg == 0 else bg)


def read_console(process=os.path.basename(BINARY)):
    """The console of the running Windows program, from its own buffer: (cursor, cells),
    the cursor as (visible, row, column) 1-based, the cells as rows of Cell."""
    result = subprocess.run([WINE, CONSOLE_READER, process], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"console_reader ended with {result.returncode}: "
                             f"{result.stderr.decode(errors='replace')}")
    lines = result.stdout.decode("utf-8").split("\n")
    _, columns, rows, _, x, y, _, visible = lines[0].split()
    rows = int(rows)
    texts, attributes = lines[1:1 + rows], lines[1 + rows:1 + 2 * rows]
    cells = [[Cell(char, *console_colours(int(hexes[2 * i:2 * i + 2], 16)))
              for i, char in enumerate(text)] for text, hexes in zip(texts, attributes)]
    return (visible == "1", int(y) + 1, int(x) + 1), cells


def normalised(cells):
    """Rows of cells as (character, foreground, background), with the default colours of a
    blank taken as the console's grey on black, which the terminal shows as its default."""
    return [[(c.char, c.fg if c.fg != 7 else None, c.bg if c.bg != 0 else None) for c in row]
            for row in cells]


def first_difference(terminal, console):
    for r, (left, right) in enumerate(zip(normalised(terminal), normalised(console)), start=1):
        for c, (a, b) in enumerate(zip(left, right), start=1):
            if a != b:
                return f"row {r}, column {c}: the terminal shows {a}, the console holds {b}"
    return None


class ConsoleView:
    """The console's own buffer, read as a tmux pane is read: rows of cells, rows of text and
    the cursor."""

    def __init__(self, rows=25, columns=80):
        self.rows, self.columns = rows, columns

    def capture(self):
        return read_console()[1]

    def text_rows(self):
        return ["".join(c.char for c in row).rstrip() for row in self.capture()]

    def cursor(self):
        return read_console()[0]


class WineTmux(fdbutil_e2e.Tmux):
    """The pane runs the Windows binary under Wine, with the pane as its console. Every read
    of the screen is checked against the console's own buffer, as long as the program runs:
    a screen is taken once the terminal and the buffer agree on every cell and colour. A
    difference, or a console that the reader cannot read, fails the test only when it stays:
    under load, Wine now and then ends a reader that it has just started."""

    def program_pid(self):
        return wine_pid(self.pane_pid())

    def capture(self):
        deadline = time.monotonic() + 20
        while True:
            terminal = super().capture()
            if not CONSOLE_READER or self.program_pid() is None:
                return terminal
            try:
                _, console = read_console()
            except AssertionError as unread:
                if self.program_pid() is None:  # it has just ended
                    return terminal
                problem = str(unread)
            else:
                difference = first_difference(terminal, console)
                if difference is None:
                    return terminal
                problem = f"the terminal and the console disagree at {difference}"
            if time.monotonic() > deadline:
                raise AssertionError(problem)
            time.sleep(0.05)

    def send_when_waiting(self, *keys, what="a key"):
        """Sends the keys once the program waits for one."""
        fdbutil_e2e.wait_until(lambda: waited_throughout(self.program_pid(), LONGEST_PAUSE),
                               f"the program to wait for {what}")
        self.send(*keys)
