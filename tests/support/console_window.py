"""Wine's console window, the windowed console host nearest to a console of Windows, for the
end-to-end tests of the Windows build. An Xvfb server of the test's own shows the window; the
program starts there as a user starts it, from cmd inside the window (`wine wineconsole cmd /c
...`); keys are typed into the window with xdotool, the window is kept as a picture with xwd,
and it is closed as the close button of its frame closes it (close_window.py). The console's
cells are read with console_reader.exe, as wine_harness.ConsoleView reads them."""

import functools
import os
import shutil
import subprocess
import time

from fdbutil_e2e import BINARY, wait_until
from wine_harness import LONGEST_PAUSE, WINE, ConsoleView, waited_throughout

# The tools, and the Debian packages that bring them.
X_TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xwd": "x11-apps", "xwdtopnm": "netpbm",
           "pnmtopng": "netpbm"}
# The X client that closes the window needs python3-xlib, which Debian's own Python sees.
SYSTEM_PYTHON = "/usr/bin/python3"
CLOSE_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "close_window.py")
# Where the pictures of the window go, to stay after the run: a folder of the build tree.
ARTEFACTS = os.environ.get("FDBUTIL_ARTEFACTS")
# The first window of a display waits for Wine to bring up its desktop there.
WINDOW_TIMEOUT = 120
BATCH_FILE = "fdbutil-run.bat"
STATUS_FILE = ".exit-status"


def missing_tools():
    """Why the window cannot be tried here, or None."""
    packages = sorted({package for tool, package in X_TOOLS.items() if not shutil.which(tool)})
    has_xlib = os.path.exists(SYSTEM_PYTHON) and subprocess.run(
        [SYSTEM_PYTHON, "-c", "import Xlib"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL).returncode == 0
    if not has_xlib:
        packages.append("python3-xlib")
    return f"needs {', '.join(packages)}" if packages else None


class XServer:
    """An Xvfb server on a display that it finds free itself (-displayfd), so that it never
    meets another one's; ended by stop()."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp"], pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("Xvfb named no display")
        self.display = ":" + number

    def stop(self):
        """Ends the server, and with it the prefix's desktop on its display, which would
        otherwise take the windows of the programs after it."""
        self.process.terminate()
        self.process.wait(timeout=20)
        wait_until(lambda: self.display not in desktop_displays(),
                   "the desktop on the display to go")


@functools.lru_cache(maxsize=None)
def windows_path(path):
    """The path as Wine's programs name it (Z:\\...)."""
    return subprocess.run([WINE, "winepath", "-w", path], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          check=True).stdout.strip()


def prefix_processes():
    """The processes of this Wine prefix, as (pid, first argument, variables): Wine gives a
    process the Windows path of its binary as its first argument."""
    prefix = f"WINEPREFIX={os.environ['WINEPREFIX']}".encode()
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                variables = f.read().split(b"\0")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                first = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:  # it has just ended
            continue
        if prefix in variables:
            yield int(entry), first, variables


def wine_process(program):
    """The pid of the process of this prefix that runs `program` (its Windows path), or
    None."""
    return next((pid for pid, first, _ in prefix_processes() if first.lower() == program.lower()),
                None)


def desktop_displays():
    """The displays of the prefix's desktop processes ("" for one without a display). Wine
    shows every window of a prefix on one desktop, which explorer.exe draws on the display
    that the first program to need it had (none for a program in a terminal), and which stays
    some seconds after its last window."""
    return [next((v[len(b"DISPLAY="):].decode() for v in variables if v.startswith(b"DISPLAY=")),
                 "")
            for _, first, variables in prefix_processes()
            if first.lower().endswith("\\explorer.exe")]


def batch_lines(program):
    """The batch file that cmd runs in the window: the console's own colours set to those that
    a console of Windows starts with (grey on black; Wine's window starts with white on
    black), the program started as at cmd's prompt, then its exit status written to a file."""
    return ["@echo off", "color 07", f'"{program}"', f"echo %ERRORLEVEL% > {STATUS_FILE}"]


class ConsoleWindow:
    """One run of the binary in Wine's console window, in `folder`, on the display of
    `x_server`. cmd inside the window runs it and writes its exit status; Wine ends every
    process of a console whose window goes, cmd too, so a closed window leaves no status."""

    def __init__(self, test, x_server, folder):
        self.program = windows_path(BINARY)
        self.status_file = os.path.join(folder, STATUS_FILE)
        with open(os.path.join(folder, BATCH_FILE), "w", newline="\r\n") as f:
            f.write("\n".join(batch_lines(self.program)) + "\n")
        self.environment = dict(os.environ, DISPLAY=x_server.display)
        self.view = ConsoleView()
        # The window would go to the desktop of a program before, which may have no display.
        wait_until(lambda: set(desktop_displays()) <= {x_server.display},
                   "the desktop of the programs before to go")
        self.process = subprocess.Popen([WINE, "wineconsole", "cmd", "/c", BATCH_FILE],
                                        cwd=folder, env=self.environment,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        test.addCleanup(self.end)
        wait_until(lambda: len(self.windows()) == 1, "the console window", WINDOW_TIMEOUT)
        self.window = self.windows()[0]

    def _x(self, *command, **options):
        return subprocess.run(command, env=self.environment, stdin=subprocess.DEVNULL, **options)

    def windows(self):
        """The console windows shown on the display: Wine's conhost draws them."""
        found = self._x("xdotool", "search", "--onlyvisible", "--classname", "conhost.exe",
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return found.stdout.split()

    def program_pid(self):
        return wine_process(self.program)

    def press(self, key):
        """Types a key into the window, as xdotool names it (F1, ctrl+c, Escape, x)."""
        typed = self._x("xdotool", "key", "--window", self.window, key,
                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        # A key that ends the program may take the window with it before the key is let go.
        if typed.returncode != 0 and self.window in self.windows():
            raise AssertionError(f"xdotool key {key}: {typed.stderr}")

    def wait_until_waiting(self, what="a key"):
        """Returns once the program waits for a key, longer than any pause that it makes."""
        wait_until(lambda: waited_throughout(self.program_pid(), LONGEST_PAUSE),
                   f"the program to wait for {what}")

    def press_when_waiting(self, key, what="a key"):
        """Types the key once the program waits for one."""
        self.wait_until_waiting(what)
        self.press(key)

    def text_rows(self):
        """The console's rows of text, or None while no program of it can be read."""
        try:
            return self.view.text_rows()
        except AssertionError:
            return None

    def wait_for(self, predicate, timeout=20.0, what="the screen"):
        """The console's rows of text, once the predicate holds for them."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.text_rows()
            if rows is not None and predicate(rows):
                return rows
            if time.monotonic() > deadline:
                shown = "\n".join(rows) if rows is not None else "(no console)"
                raise AssertionError(f"timed out waiting for {what}; console:\n{shown}")
            time.sleep(0.05)

    def picture(self):
        """The window as the display shows it, in PNM."""
        dump = self._x("xwd", "-silent", "-id", self.window, stdout=subprocess.PIPE,
                       check=True).stdout
        return subprocess.run(["xwdtopnm"], input=dump, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True).stdout

    def screenshot(self, name):
        """Keeps a picture of the window as NAME.png among the artefacts of the run, and says
        where. The window shows a change of its console a moment later, so the picture is
        taken once two in a row agree."""
        if not ARTEFACTS:
            print(f"screenshot {name}: not kept, FDBUTIL_ARTEFACTS names no folder", flush=True)
            return
        picture = self.picture()
        for _ in range(50):
            time.sleep(0.1)
            picture, before = self.picture(), picture
            if picture == before:
                break
        os.makedirs(ARTEFACTS, exist_ok=True)
        path = os.path.join(ARTEFACTS, name + ".png")
        with open(path, "wb") as f:
            f.write(subprocess.run(["pnmtopng"], input=picture, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, check=True).stdout)
        print(f"screenshot {name}: {path}", flush=True)

    def close(self, window=None):
        """Closes the window as the close button of its frame does."""
        self._x(SYSTEM_PYTHON, CLOSE_WINDOW, window or self.window, check=True)

    def program_ended(self):
        return self.program_pid() is None

    def exit_status(self, timeout=20.0):
        """The status that cmd wrote once the program ended."""
        def written():
            try:
                with open(self.status_file) as f:
                    return f.read().strip()
            except FileNotFoundError:
                return ""
        wait_until(lambda: written() != "", "the exit status", timeout)
        return int(written())

    def end(self):
        """Ends what still runs, the window first: closing it ends every process of it."""
        if self.process.poll() is None:
            for window in self.windows():
                self.close(window)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        wait_until(lambda: not self.windows(), "the window to go")
