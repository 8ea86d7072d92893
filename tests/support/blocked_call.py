"""What a process sleeps in, told from the kernel's documented interfaces alone: its state in
/proc/PID/stat, the system call and its arguments in /proc/PID/syscall, what the arguments
point at in /proc/PID/mem, and what a handle is in /proc/PID/fd. The last three need the
right to trace the process: root has it, and so has the program's own user where Yama's
ptrace_scope is 0 (at 1 only over its own descendants, which a program in tmux is not)."""

import dataclasses
import os
import platform
import struct
import time
import unittest
from typing import Callable, Optional

# The numbers of the system calls that a process of the tests may sleep in, or a tracer hold
# it at, by machine. The C library of aarch64 polls with ppoll, as it has no poll.
SYSTEM_CALLS = {
    "x86_64": {0: "read", 1: "write", 7: "poll", 16: "ioctl", 17: "pread64", 18: "pwrite64",
               35: "nanosleep", 74: "fsync", 75: "fdatasync", 230: "clock_nanosleep",
               257: "openat", 271: "ppoll"},
    "aarch64": {29: "ioctl", 56: "openat", 63: "read", 64: "write", 67: "pread64", 68: "pwrite64",
                73: "ppoll", 82: "fsync", 83: "fdatasync", 101: "nanosleep", 115: "clock_nanosleep"},
}
POLLS, WRITES = ("poll", "ppoll"), ("write", "pwrite64")
# The calls whose first argument is a handle; an ioctl of a terminal waits in tcdrain and in
# the tcsetattr that drains first.
ON_A_HANDLE = ("read", "pread64", "fsync", "fdatasync", "ioctl", *WRITES)
POLLIN = 0x1
POLL_FD = struct.Struct("ihh")  # struct pollfd: the handle, the events asked for, those seen
TIMESPEC = struct.Struct("qq")
# More handles than this in one poll are more than any process of the tests watches.
MOST_POLLED = 64
# The arguments in /proc/PID/syscall, after the call's number; the stack and the program
# counter follow them.
ARGUMENTS = 6


def system_calls():
    """The names of this machine's system call numbers; a test that needs them is skipped,
    with the reason, on a machine whose numbers are not known here."""
    calls = SYSTEM_CALLS.get(platform.machine())
    if calls is None:
        raise unittest.SkipTest(f"the system call numbers of {platform.machine()} are not known, "
                                f"so the tests cannot tell what the program sleeps in: add "
                                f"them to SYSTEM_CALLS in {os.path.basename(__file__)}")
    return calls


def proc_text(pid, name):
    """A file of /proc/PID as text, or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/{name}") as f:
            return f.read().strip()
    except (FileNotFoundError, ProcessLookupError):
        return None
    except PermissionError:
        raise AssertionError(f"/proc/{pid}/{name} may not be read: the tests must be allowed "
                             f"to trace the program: run them as root, or as its user where "
                             f"kernel.yama.ptrace_scope is 0") from None


def memory(pid, address, size):
    """`size` bytes of the process's memory at `address`, or None when they cannot be read."""
    try:
        with open(f"/proc/{pid}/mem", "rb", buffering=0) as f:
            f.seek(address)
            data = f.read(size)
    except OSError:
        return None
    return data if len(data) == size else None


def handle_link(pid, fd):
    """What the process's handle is: a path, pipe:[inode], socket:[inode] ..."""
    try:
        return os.readlink(f"/proc/{pid}/fd/{fd}")
    except OSError:
        return None


def signed_int(register):
    """An argument of type int, from the whole register that carries it."""
    low = register & 0xFFFFFFFF
    return low - (1 << 32) if low & 0x80000000 else low


@dataclasses.dataclass
class BlockedCall:
    """One look at a process: its state, the system call it sleeps in with its arguments,
    what its poll watches and how long, and what the handles of the call are."""
    pid: int
    state: Optional[str]  # None once the process is gone
    line: str  # /proc/PID/syscall as read, or what stood in its way
    call: Optional[str] = None  # the call's name, when the process sleeps in a known one
    arguments: tuple = ()
    polled: tuple = ()  # (handle, events asked for) of a poll
    time_limit: Optional[float] = None  # the seconds a poll waits, None for no limit
    links: dict = dataclasses.field(default_factory=dict)  # handle: what it is
    doubt: str = ""  # why the look may not tell what the process sleeps in

    @property
    def asleep(self):
        return self.state in ("S", "D") and self.call is not None and not self.doubt

    def waits_for_input(self, fd=0):
        """Whether the process sleeps until `fd` has input, for as long as that takes: a pause
        or a poll with a time limit is no wait for a key."""
        if not self.asleep:
            return False
        if self.call in POLLS:
            return self.time_limit is None and any(
                handle == fd and events & POLLIN for handle, events in self.polled)
        return self.call == "read" and self.arguments[0] == fd

    def writes_to_pipe(self):
        """Whether the process sleeps in a write to a pipe, as when nobody reads it."""
        fd = self.writing()
        return fd is not None and self.links[fd].startswith("pipe:")

    def writes_to(self, path):
        """Whether the process sleeps in a write to the file at `path`, a terminal say."""
        fd = self.writing()
        if fd is None:
            return False
        try:
            return os.path.samefile(f"/proc/{self.pid}/fd/{fd}", path)
        except OSError:
            return False

    def writing(self):
        """The handle the process sleeps writing to, or None."""
        if not self.asleep or self.call not in WRITES:
            return None
        fd = self.arguments[0]
        return fd if self.links.get(fd) else None

    def __str__(self):
        seen = f"pid {self.pid}, state {self.state}, /proc/{self.pid}/syscall {self.line!r}"
        if self.call in POLLS:
            watched = ", ".join(f"{fd} ({self.links.get(fd)}) events {events:#x}"
                                for fd, events in self.polled)
            limit = "no limit" if self.time_limit is None else f"{self.time_limit} s"
            seen += f": {self.call} on [{watched}] for {limit}"
        elif self.call:
            handles = "".join(f" on {fd} ({link})" for fd, link in self.links.items())
            seen += f": {self.call}{handles}"
        return seen + (f"; {self.doubt}" if self.doubt else "")


def poll_details(look):
    """Fills in the handles and the time limit of the poll or ppoll that `look` sleeps in."""
    address, count, limit = look.arguments[:3]
    count = min(count & 0xFFFFFFFF, MOST_POLLED)
    data = memory(look.pid, address, count * POLL_FD.size)
    if data is None:
        look.doubt = "the poll's handles could not be read"
        return
    look.polled = tuple(POLL_FD.unpack_from(data, i * POLL_FD.size)[:2] for i in range(count))
    look.links = {fd: handle_link(look.pid, fd) for fd, _ in look.polled}
    if look.call == "poll":
        milliseconds = signed_int(limit)
        look.time_limit = None if milliseconds < 0 else milliseconds / 1000
    elif limit:
        timespec = memory(look.pid, limit, TIMESPEC.size)
        if timespec is None:
            look.doubt = "the ppoll's time limit could not be read"
            return
        seconds, nanoseconds = TIMESPEC.unpack(timespec)
        look.time_limit = seconds + nanoseconds / 1e9


def blocked_call(pid):
    """A look at what the process sleeps in. The call is read before and after its details,
    so that a process that has moved on meanwhile is not taken for one that sleeps."""
    names = system_calls()
    line = proc_text(pid, "syscall")
    stat = proc_text(pid, "stat")
    if line is None or stat is None:
        return BlockedCall(pid, None, "the process is gone")
    look = BlockedCall(pid, stat.rsplit(")", 1)[1].split()[0], line)
    fields = line.split()
    if fields[0] in ("running", "-1"):  # running, or asleep outside any system call
        return look
    look.call = names.get(int(fields[0]))
    look.arguments = tuple(int(field, 16) for field in fields[1:1 + ARGUMENTS])
    if look.call in POLLS:
        poll_details(look)
    elif look.call in ON_A_HANDLE:
        look.links = {look.arguments[0]: handle_link(pid, look.arguments[0])}
    if proc_text(pid, "syscall") != line:
        look.doubt = "the call ended while it was looked at"
    return look


def wait_until_blocked(pid, condition: Callable[[BlockedCall], bool], what, timeout=20.0,
                       between: Optional[Callable[[], None]] = None):
    """Looks at the process until `condition` holds for what it sleeps in, doing `between`
    (or a short sleep) between two looks; on a timeout the failure tells the last look."""
    deadline = time.monotonic() + timeout
    while not condition(look := blocked_call(pid)):
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}; last seen: {look}")
        if between is None:
            time.sleep(0.05)
        else:
            between()
    return look
