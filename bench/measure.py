"""How one run of a contender is measured: the wall time of a batch run and, apart from it,
its peak RSS; the pass in a real terminal (tmux); the time to the first full menu through a
pty; and the system calls that a pass makes."""

import fcntl
import os
import pty
import re
import select
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
from dataclasses import dataclass, field

MENU_LAST_LINE = b"util change the drive letters for you."
REPORT_MARK = b"NORMAL END"
STAMPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pane_stamp.py")


class MeasureError(RuntimeError):
    pass


@dataclass
class Outcome:
    seconds: float
    exit_code: int
    stdout: bytes = b""
    stderr: bytes = b""


GNU_TIME = "/usr/bin/time"
# Every contender is started the same way, its keys piped in by the shell: the shell and the
# pipe cost each side alike, so that a ratio of two sides shows only their own work.
STARTER = 'keys=$1; shift; printf %s "$keys" | exec "$@"'


def find_gnu_time():
    """Whether GNU time is there, installed when missing and possible."""
    if not os.access(GNU_TIME, os.X_OK) and os.geteuid() == 0 and shutil.which("apt-get"):
        subprocess.run(["apt-get", "install", "-y", "-qq", "time"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    return os.access(GNU_TIME, os.X_OK)


def run_timed(argv, cwd, keys=b"", env=None, capture=False):
    """Runs `sh -c 'printf KEYS | exec ARGV'` in cwd to its end; the clock covers it from
    spawn to reaping. Standard output goes to /dev/null unless captured (into a file, so
    that a large output never blocks the program while it is waited for)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter_ns()
        proc = subprocess.Popen(["sh", "-c", STARTER, "sh", keys.decode(), *argv], cwd=cwd,
                                stdin=subprocess.DEVNULL,
                                stdout=out if capture else subprocess.DEVNULL, stderr=err,
                                env=env)
        try:
            _, status, _ = os.wait4(proc.pid, 0)
        except BaseException:
            # Interrupted: the contender must not outlive the run, nor keep a mount busy.
            proc.kill()
            proc.wait()
            raise
        seconds = (time.perf_counter_ns() - start) / 1e9
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return Outcome(seconds, proc.returncode, out.read(), err.read())


def peak_rss_kib(argv, cwd, keys=b"", env=None):
    """The peak RSS of one run, from GNU time, whose child starts from its own small
    footprint: a child of this Python process would inherit Python's high-water mark through
    fork and exec. 0 when GNU time is missing."""
    if not os.access(GNU_TIME, os.X_OK):
        return 0
    with tempfile.NamedTemporaryFile("r") as rss:
        run_timed([GNU_TIME, "-q", "-f", "%M", "-o", rss.name, *argv], cwd, keys, env)
        figures = rss.read().split()
    return int(figures[-1]) if figures else 0


@dataclass
class TerminalOutcome:
    seconds: float          # key 1 written to the pane's terminal -> report seen on it
    key_ack_seconds: float  # key 1 written -> tmux confirmed the key was sent
    pass_bytes: int         # bytes the program wrote to the terminal in that time
    peak_rss_kib: int       # VmHWM of the program at the report


class _ControlClient:
    """A tmux control-mode client: commands go in without a process start each, so the
    moment a key is sent is known to a fraction of a millisecond."""

    def __init__(self, tmux, session):
        self.proc = subprocess.Popen([*tmux, "-C", "attach-session", "-t", session],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        self.acks = []
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        for line in self.proc.stdout:
            if line.startswith((b"%end", b"%error")):
                with self.lock:
                    self.acks.append(time.monotonic_ns())
                    self.lock.notify_all()

    def command(self, text, timeout=10):
        """Sends one command; returns (sent, acknowledged) in CLOCK_MONOTONIC ns."""
        with self.lock:
            seen = len(self.acks)
        sent = time.monotonic_ns()
        self.proc.stdin.write(text.encode() + b"\n")
        with self.lock:
            if not self.lock.wait_for(lambda: len(self.acks) > seen, timeout):
                raise MeasureError(f"tmux did not answer {text!r}")
            return sent, self.acks[seen]

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        self.proc.wait(timeout=10)


def _wait_for(predicate, timeout, what, interval=0.002):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise MeasureError(f"timed out waiting for {what}")


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def _peak_rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


def terminal_pass(binary, cwd, scratch, timeout):
    """One pass in tmux at 80x25: the menu is waited for, then key 1 is sent through a control
    client and the pane's output is followed by pane_stamp.py under pipe-pane until the
    report's "NORMAL END" arrives; 'x' answers the report and '2' ends the program."""
    socket = f"fdbutil-bench-{os.getpid()}-{time.monotonic_ns()}"
    tmux = ["tmux", "-L", socket]
    env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "NO87")}
    env["TERM"] = "xterm-256color"
    log = os.path.join(scratch, "terminal.log")
    for leftover in (log, log + ".stamps", log + ".ready"):
        if os.path.exists(leftover):
            os.remove(leftover)

    def call(*args):
        return subprocess.run([*tmux, *args], check=True, env=env, text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout

    # As words, so that /bin/sh runs them and not the user's login shell.
    call("new-session", "-d", "-x", "80", "-y", "25", "-s", "b", "/bin/sh", "-c",
         f"cd {shlex.quote(cwd)} && exec {shlex.quote(binary)}")
    control = None
    try:
        call("set-option", "-g", "status", "off")
        call("resize-window", "-t", "b", "-x", "80", "-y", "25")
        pid = int(call("display-message", "-p", "-t", "b", "#{pane_pid}").strip())
        _wait_for(lambda: MENU_LAST_LINE.decode() in call("capture-pane", "-p", "-t", "b"),
                  10, "the menu in tmux")
        call("pipe-pane", "-t", "b", "-o",
             f"exec {shlex.quote(sys.executable)} {shlex.quote(STAMPER)} {shlex.quote(log)}")
        _wait_for(lambda: os.path.exists(log + ".ready"), 10, "the pane stamper")
        control = _ControlClient(tmux, "b")
        control.command("display-message -p ready")
        time.sleep(0.05)  # the menu's last bytes are long out; the log starts with the pass
        sent, acknowledged = control.command("send-keys -t b 1")
        report_end = _wait_for(lambda: _report_end(_read(log)), timeout, "the report")
        peak = _peak_rss_kib(pid)
        arrived = _stamp_at(log + ".stamps", report_end)
        control.command("send-keys -t b x 2")
        return TerminalOutcome((arrived - sent) / 1e9, (acknowledged - sent) / 1e9,
                               _bytes_to_piece_end(log + ".stamps", report_end), peak)
    finally:
        if control:
            control.close()
        subprocess.run([*tmux, "kill-server"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def _report_end(log_bytes):
    at = log_bytes.find(REPORT_MARK)
    return at + len(REPORT_MARK) if at >= 0 else None


def _stamps(path):
    with open(path) as f:
        return [tuple(map(int, line.split())) for line in f if line.strip()]


def _stamp_at(path, offset):
    """When the piece holding byte `offset - 1` reached the terminal."""
    for when, end in _stamps(path):
        if end >= offset:
            return when
    raise MeasureError("report bytes without a stamp")


def _bytes_to_piece_end(path, offset):
    for _, end in _stamps(path):
        if end >= offset:
            return end
    raise MeasureError("report bytes without a stamp")


def menu_latency(binary, cwd, timeout=10):
    """Seconds from spawning the program on a fresh 80x25 pty to the arrival of the menu's
    last line; the spawn itself is counted, so this is an upper bound."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = {k: v for k, v in os.environ.items() if k != "NO87"}
    env["TERM"] = "xterm-256color"
    try:
        start = time.perf_counter_ns()
        proc = subprocess.Popen([binary], cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                env=env, start_new_session=True)
        os.close(slave)
        slave = None
        seen = b""
        deadline = time.monotonic() + timeout
        while MENU_LAST_LINE not in seen:
            if time.monotonic() > deadline or not select.select([master], [], [], timeout)[0]:
                proc.kill()
                raise MeasureError("no menu on the pty")
            seen += os.read(master, 1 << 16)
        seconds = (time.perf_counter_ns() - start) / 1e9
        os.write(master, b"2")
        _drain_until_exit(master, proc)
        return seconds
    finally:
        if slave is not None:
            os.close(slave)
        os.close(master)


def _drain_until_exit(master, proc):
    while proc.poll() is None:
        if select.select([master], [], [], 0.05)[0]:
            try:
                os.read(master, 1 << 16)
            except OSError:
                break
    proc.wait(timeout=10)


# What the system-call trace of a pass shows, reduced to the calls that the contract fixes.
_CALL = re.compile(r"^(?:\d+ +)?(pread64|pwrite64|write|fdatasync|fsync)\((\d+)<([^>]*)>")
_POSITIONED = re.compile(r", (\d+), (\d+)\) += (-?\d+)")
_PLAIN = re.compile(r", (\d+)\) += (-?\d+)")


@dataclass
class IoTrace:
    # ("read", offset, got) ("write", offset, n) ("note",) ("sync",)
    events: list = field(default_factory=list)

    def count(self, kind):
        return sum(1 for e in self.events if e[0] == kind)

    def without(self, kind):
        return [e for e in self.events if e[0] != kind]


def trace_io(argv, cwd, keys=b""):
    """The pass's block reads and writes, its note writes and the syncs of the database, in
    order, from strace."""
    log = os.path.join(cwd, ".strace-io")
    run_timed(["strace", "-f", "-qq", "-y", "-e", "trace=pread64,pwrite64,write,fdatasync,fsync",
               "-e", "signal=none", "-o", log, "--", *argv], cwd, keys)
    trace = IoTrace()
    with open(log) as lines:
        for line in lines:
            trace.events.extend(_io_event(line))
    os.remove(log)
    return trace


def _io_event(line):
    call = _CALL.match(line)
    if not call:
        return []
    name, path = call.group(1), call.group(3)
    if path.endswith("/allfiles.dat") and name in ("fdatasync", "fsync"):
        return [("sync",)]
    if path.endswith("/allfiles.dat") and name in ("pread64", "pwrite64"):
        count, offset, result = map(int, _POSITIONED.search(line).groups())
        if name == "pread64":
            return [("read", offset, result)]
        return [("write", offset, count)]
    if path.endswith("/problem") and name == "write":
        return [("note",)]
    return []


def syscall_counts(argv, cwd, keys=b""):
    """Calls per system call over the whole run, from `strace -c -f`."""
    summary = os.path.join(cwd, ".strace-summary")
    run_timed(["strace", "-c", "-f", "-o", summary, "--", *argv], cwd, keys)
    counts = {}
    with open(summary) as lines:
        for line in lines:
            fields = line.split()
            if len(fields) >= 5 and fields[-1] != "total" and fields[3].isdigit():
                counts[fields[-1]] = int(fields[3])
    os.remove(summary)
    return counts
