"""Real faults arranged around the real binary in batch mode: the folder a test's row works
in, the sample database, how the binary is started (behind a tool that makes the fault, in a
file system of its own), and what stands in place of a file afterwards."""

import dataclasses
import os
import pwd
import shutil
import stat
import subprocess
import time
from typing import Callable, Optional

from fdbutil_e2e import (BINARY, MENU_STREAM, ONE_PASS, binary_is_sanitized, injecting_strace,
                         program_environment, run_batch, scratch_dir, traced_environment,
                         write_bytes)
from reference_pass import BLOCK, DATABASE, NOTE_FILE

TIMEOUT = 120  # a hang fails the row instead of stopping the whole run

# What a row may need beyond a program on the PATH.
ROOT = "root"
UNSANITIZED = "a binary without AddressSanitizer"
LOOP_DEVICE = "a loop device"

# What is left in place of a file, when it is no regular file.
ABSENT, DIRECTORY, DEVICE, PIPE = "absent", "directory", "character device", "named pipe"


def sample():
    """Two whole blocks and a tail of 300 bytes running through every byte value, with four
    drive references: two in block 1, one in block 2 and one in the tail. No block ends in E."""
    data = bytearray(i % 256 for i in range(2 * BLOCK + 300))
    references = ((9, b"E:"), (599, b"e:"), (BLOCK + 4, b"E:"), (2 * BLOCK + 49, b"e:"))
    for offset, reference in references:
        data[offset:offset + 2] = reference
    return bytes(data)


def sample_ending_in_e(block_number=1):
    """The sample with that block ending in E, so that fixing it leaves a note first."""
    data = bytearray(sample())
    data[block_number * BLOCK - 1] = ord("E")
    return bytes(data)


def sample_with_cut_pair():
    """The sample's bytes with two drive references: one cut by the boundary of blocks 1 and
    2, an e that ends block 1 and the : that begins block 2, and one in the tail. The pass's
    first write is the one byte of the cut pair, made once block 2 is read; the second is the
    tail."""
    data = bytearray(i % 256 for i in range(2 * BLOCK + 300))
    for offset, reference in ((BLOCK - 1, b"e:"), (2 * BLOCK + 49, b"e:")):
        data[offset:offset + 2] = reference
    return bytes(data)


def what_is_at(path):
    """The bytes of a regular file, or the kind of thing that stands there instead."""
    if not os.path.lexists(path):
        return ABSENT
    mode = os.lstat(path).st_mode
    if stat.S_ISLNK(mode):
        return ("symbolic link", os.readlink(path))
    if stat.S_ISDIR(mode):
        return DIRECTORY
    if stat.S_ISCHR(mode):
        return DEVICE
    if stat.S_ISFIFO(mode):
        return PIPE
    with open(path, "rb") as f:
        return f.read()


def missing(need):
    """Why a row that needs this cannot run here, or None."""
    if need == ROOT:
        return None if os.geteuid() == 0 else "needs root to arrange the fault"
    if need == UNSANITIZED:
        # The sanitizer runtime needs file handles of its own for its checks.
        return "the binary is built with AddressSanitizer" if binary_is_sanitized() else None
    if need == LOOP_DEVICE:
        free = subprocess.run(["losetup", "-f"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
        return None if free else "no loop device can be set up"
    return None if shutil.which(need) else f"needs {need} to arrange the fault"


class Scene:
    """One row's folders: the program runs in `work`; a file system of its own, when a row
    mounts one, goes on `mount_point` in a private mount namespace."""

    def __init__(self, test):
        self.test = test
        self.root = os.path.realpath(scratch_dir(test))
        self.work = os.path.join(self.root, "work")
        self.mount_point = os.path.join(self.root, "small")
        os.mkdir(self.work)
        os.mkdir(self.mount_point)
        self.original = b""
        self.length = 0  # what the pass finds as the database's length
        self.checks = []  # run once the program has ended, before its files are looked at

    def path(self, name):
        return os.path.join(self.work, name)

    def database(self, data):
        write_bytes(self.path(DATABASE), data)
        self.original, self.length = data, len(data)

    def note(self, data):
        write_bytes(self.path(NOTE_FILE), data)

    def later(self, cleanup, *args):
        self.test.addCleanup(cleanup, *args)

    def afterwards(self, check):
        self.checks.append(check)


@dataclasses.dataclass
class Launch:
    """How the binary is started: behind these commands, with these variables, with a step
    taken while the menu waits for its first key, and one taken once the keys are typed,
    while the pass runs. The steps get the pid of the process started."""
    prefix: list = dataclasses.field(default_factory=list)
    env: dict = dataclasses.field(default_factory=dict)
    while_menu_waits: Optional[Callable[[int], None]] = None
    during_pass: Optional[Callable[[int], None]] = None


def run(launch, cwd, keys=ONE_PASS, arguments=()):
    command = [BINARY, *arguments]
    if (not launch.prefix and not launch.env and launch.while_menu_waits is None
            and launch.during_pass is None):
        return run_batch(keys, cwd, timeout=TIMEOUT, arguments=arguments)
    # A wrapper or a step in the middle needs the process in hand; the conventions are those
    # of run_batch.
    with subprocess.Popen(launch.prefix + command, cwd=cwd, env=program_environment(launch.env),
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as process:
        head = b""
        if launch.while_menu_waits is not None:
            head = process.stdout.read(len(MENU_STREAM))
            launch.while_menu_waits(process.pid)
        if launch.during_pass is not None:
            process.stdin.write(keys)
            process.stdin.flush()
            launch.during_pass(process.pid)
            keys = None
        try:
            out, err = process.communicate(keys, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            raise
    return subprocess.CompletedProcess(process.args, process.returncode, head + out, err)


# --- How rows start the binary -------------------------------------------------------------

def plain(scene):
    return Launch()


def without_privileges(scene):
    # Still the owner of every file, but with no capability to pass over its permissions.
    return Launch(["setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"])


def in_private_mounts(script, **variables):
    """The binary runs from a shell script in a mount namespace of its own, so that the
    mounts vanish with it, whatever happens to the test; the script's arguments are the
    command that starts it."""
    return Launch(["unshare", "--mount", "--propagation", "private", "sh", "-e", "-c", script,
                   "sh"], env=variables)


def in_file_system_of_its_own(scene, mount, prepare="", after_run="", after_copy="",
                              **variables):
    """The binary runs in a file system of its own, which the shell lines `mount` put on
    $SMALL in a private mount namespace: the folder's files ($WORK) are copied there first,
    and what it holds at the end is copied back for the checks. `prepare` runs once the files
    are in, `after_run` once the binary has ended, `after_copy` last."""
    return in_private_mounts(mount +
                             'cp -a "$WORK/." "$SMALL"\n'
                             + prepare +
                             'cd "$SMALL"\n'
                             'status=0\n'
                             '"$@" || status=$?\n'
                             + after_run +
                             'rm -rf "$WORK"\n'
                             'cp -a "$SMALL" "$WORK"\n'
                             + after_copy +
                             'exit $status\n',
                             SMALL=scene.mount_point, WORK=scene.work, **variables)


def small_file_system(options, then=""):
    """The binary runs in a tmpfs with these limits. `then` is a mount option the tmpfs is
    remounted with once the files are in."""
    remount = 'mount -o "remount,$THEN" "$SMALL"\n' if then else ""
    def launch(scene):
        return in_file_system_of_its_own(scene, 'mount -t tmpfs -o "$OPTIONS" tmpfs "$SMALL"\n',
                                         prepare=remount, OPTIONS=options, THEN=then)
    return launch


read_only_file_system = small_file_system("size=1m", then="ro")


def under_strace(call, injection, on_database=True):
    """strace fails the system call that the injection names: on the database, or on any
    file."""
    def launch(scene):
        database = scene.path(DATABASE) if on_database else None
        return Launch([*injecting_strace(call, injection, database), "-f"],
                      traced_environment())
    return launch


def unused_user():
    """A user number that no account has: another user, made for the test by setpriv."""
    return next(uid for uid in range(61000, 65000) if not has_account(uid))


def has_account(uid):
    try:
        pwd.getpwuid(uid)
        return True
    except KeyError:
        return False


def program_pid(pid):
    """The binary's process: `pid` itself or one of its descendants."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        pending = [pid]
        while pending:
            candidate = pending.pop()
            try:
                if os.readlink(f"/proc/{candidate}/exe") == os.path.realpath(BINARY):
                    return candidate
                with open(f"/proc/{candidate}/task/{candidate}/children") as f:
                    pending += [int(child) for child in f.read().split()]
            except OSError:  # gone meanwhile
                pass
        time.sleep(0.01)
    raise AssertionError("the program did not start")


class HeldCall:
    """strace, attached to the program while its menu waits, holds the program at the start
    of the `when`th `call` (on the file `path`, when that is given, as strace finds it behind
    the handles or in the call's own path) until it is released; the call then goes on as
    usual."""

    def __init__(self, scene, call, when=1, path=None):
        self.scene, self.call, self.when = scene, call, when
        self.path = path
        self.tracer = None

    def attach(self, pid):
        pid = program_pid(pid)
        self.tracer = subprocess.Popen(
            [*injecting_strace(self.call, f"delay_enter={TIMEOUT * 1_000_000}:when={self.when}",
                               self.path, quiet=False), "-p", str(pid)],
            stderr=subprocess.PIPE)
        self.scene.later(self.release)
        # strace tells that it has attached once it has asked the program to stop for it, and
        # from then on no call escapes it. The program's TracerPid is set earlier, while the
        # program still runs untraced: keys typed then could start the pass unseen.
        notice = self.tracer.stderr.readline()
        self.scene.test.assertRegex(notice, rb"Process %d attached" % pid)
        return pid

    def release(self):
        """A tracer that ends lets the program go on at once, the held call included."""
        if self.tracer is not None and self.tracer.poll() is None:
            self.tracer.terminate()
            self.tracer.communicate()
