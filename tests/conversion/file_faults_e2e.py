"""Real file faults and hostile conditions met by the real binary in batch mode. Each row
arranges one condition and types 1x2: key 1 runs a pass, x answers its report and 2 ends the
program, unless a failure ends it first. The row checks the exit status, which is the failure
code, the whole standard output up to its one report line or its normal end, and what the
database and the note file hold afterwards: blocks converted before a failure stay converted,
nothing else changes."""

import dataclasses
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import unittest
from typing import Callable, Optional, Union

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from blocked_call import BlockedCall, wait_until_blocked
from fault_scene import (ABSENT, DEVICE, DIRECTORY, LOOP_DEVICE, PIPE, ROOT, TIMEOUT, UNSANITIZED,
                         HeldCall, Launch, Scene, in_file_system_of_its_own, in_private_mounts,
                         missing, plain, read_only_file_system, run, sample, sample_ending_in_e,
                         sample_with_cut_pair, small_file_system, under_strace, unused_user,
                         what_is_at, without_privileges)
from fdbutil_e2e import (BINARY, MENU_STREAM, ONE_PASS, process_state, program_environment,
                         report_line, run_batch, scratch_dir, traced_environment, wait_until,
                         write_bytes)
from progress_screen import BAR_CELL, FRAME_STREAM, bar_cells, pass_stream
from reference_pass import BLOCK, DATABASE, NOTE_FILE, block, converted, total_blocks

PAGE = 4096
# How many pages above the least workable address space the sweep goes, which takes it past
# the first runs that end normally, and an address space that is plenty for the pass.
SWEEP_PAGES = 80
ENOUGH = 4 << 20

LINK_TO_FULL_DEVICE = ("symbolic link", "/dev/full")
# The note file is the database itself, and holds what the database holds.
SAME_AS_DATABASE = "the database's bytes"
# Another file holds what the database held before the run.
ORIGINAL = "the database's bytes before the run"
BACKUP = DATABASE + ".bak"
BACKUP_OPTION = ("--backup",)
# Files of another user beside the test's folder, which a link may lead to.
THESIS, CONFIG = "../thesis.txt", "../config"
THESIS_TEXT = b"Chapter 1\r\nThe only copy.\r\n"

# How far standard output got before the report or the normal end, besides the bar of the
# block in hand: nothing at all, the menu only, or the whole pass and the menu again.
NOTHING_SHOWN, MENU_ONLY, WHOLE_PASS = "nothing", None, "whole pass"


@dataclasses.dataclass
class WithRecord:
    """The database after the pass's `changes`, with a record that another program wrote
    over it at `offset` afterwards."""
    changes: int
    offset: int
    record: bytes


@dataclasses.dataclass
class LinkTo:
    """A symbolic link to `target` in place of the database, through which the pass made its
    first `changes` replacements in the target."""
    target: str
    changes: int


def replacements(database):
    return database.changes if isinstance(database, (WithRecord, LinkTo)) else database


def expected_database(database, original):
    """The bytes the database holds afterwards, or what stands in its place."""
    if isinstance(database, LinkTo):
        return ("symbolic link", database.target)
    if isinstance(database, WithRecord):
        data = bytearray(converted(original, database.changes))
        data[database.offset:database.offset + len(database.record)] = database.record
        return bytes(data)
    return converted(original, database) if isinstance(database, int) else database


def with_streams_closed(redirections):
    def launch(scene):
        return Launch(["sh", "-c", f'exec "$@" {redirections}', "sh"])
    return launch


def without_null_device(scene):
    """Standard input closed, and /dev/null covered by a file the program may not open."""
    return in_private_mounts('touch "$COVER"\n'
                             'chmod 000 "$COVER"\n'
                             'mount --bind "$COVER" /dev/null\n'
                             'exec setpriv --inh-caps=-all --bounding-set=-all -- "$@" <&-\n',
                             COVER=os.path.join(scene.root, "cover"))


def in_removed_folder(scene):
    return Launch(["sh", "-e", "-c", 'rmdir "$PWD"\nexec "$@"\n', "sh"])


def with_limit(limit):
    """The program runs under a resource limit that prlimit sets, such as --fsize=2048."""
    def launch(scene):
        return Launch(["prlimit", limit, "--"])
    return launch


def with_file_handles(spare):
    """The running program's limit of open files is lowered once it has started (its loader
    needs handles of its own), to leave `spare` handles above those it holds in the menu."""
    def set_limit(pid):
        limit = max(int(fd) for fd in os.listdir(f"/proc/{pid}/fd")) + 1 + spare
        subprocess.run(["prlimit", f"--pid={pid}", f"--nofile={limit}:{limit}"], check=True)

    def launch(scene):
        return Launch(while_menu_waits=set_limit)
    return launch


def locks_on(path):
    """The lines of /proc/locks for the file: the locks held on it and, marked "->", the
    requests that wait for them."""
    inode = os.stat(path).st_ino
    with open("/proc/locks") as f:
        return [line.split() for line in f if line.split()[-3].endswith(f":{inode}")]


def held_by_pass(path):
    return any(fields[1] == "OFDLCK" and fields[3] == "WRITE" for fields in locks_on(path))


def waiting(path, pid):
    return any(fields[1] == "->" and fields[5] == str(pid) for fields in locks_on(path))


# The other program: it asks for a POSIX lock on one block of the database, waiting as long
# as it takes, then updates a record there and says so.
COMPANION = r"""
import fcntl, os, sys
path, offset, record = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
database = os.open(path, os.O_RDWR)
print("asking", flush=True)
fcntl.lockf(database, fcntl.LOCK_EX, 1024, offset - offset % 1024, os.SEEK_SET)
os.pwrite(database, record, offset)
print("written", flush=True)
"""
RECORD_OFFSET, RECORD = BLOCK + 700, b"RECORD E:\\NEW"


def companion_during_held_write(scene):
    """The pass is held inside the write of block 2; the companion asks for its lock on
    block 2 meanwhile, and gets it once the pass is over."""
    held = HeldCall(scene, "pwrite64", when=3, path=scene.path(DATABASE))

    def during_pass(pid):
        wait_until(lambda: held_by_pass(scene.path(DATABASE)), "the pass's lock", TIMEOUT)
        companion = subprocess.Popen([sys.executable, "-c", COMPANION, scene.path(DATABASE),
                                      str(RECORD_OFFSET), RECORD.decode()],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        scene.later(stop, companion)
        scene.test.assertEqual(companion.stdout.readline(), b"asking\n")
        wait_until(lambda: waiting(scene.path(DATABASE), companion.pid), "the companion's wait",
                   TIMEOUT)
        held.release()
        scene.afterwards(lambda: scene.test.assertEqual(companion.communicate(timeout=TIMEOUT),
                                                        (b"written\n", b"")))
    return Launch(while_menu_waits=held.attach, during_pass=during_pass)


def second_pass_during_held_write(scene):
    """While the first pass is held inside a write, a second one is refused at its open."""
    held = HeldCall(scene, "pwrite64", when=3, path=scene.path(DATABASE))

    def during_pass(pid):
        wait_until(lambda: held_by_pass(scene.path(DATABASE)), "the pass's lock", TIMEOUT)
        second = run_batch(ONE_PASS, scene.work, timeout=TIMEOUT)
        scene.test.assertEqual(second.returncode, 70, second)
        scene.test.assertRegex(second.stdout, b"\\A" + re.escape(MENU_STREAM) + report_line(DENIED)
                               + b"\\Z")
        scene.test.assertEqual(second.stderr, f"fdbutil: {DATABASE}: {LOCKED}\n".encode())
        held.release()
    return Launch(while_menu_waits=held.attach, during_pass=during_pass)


def sync_traced(scene):
    """strace logs the syscalls that store the database and write standard output."""
    log = os.path.join(scene.root, "trace")

    def synced_before_report():
        with open(log) as f:
            lines = f.read().splitlines()
        sync = next(i for i, line in enumerate(lines) if line.startswith("fdatasync(")
                    and f"<{scene.path(DATABASE)}>" in line and line.endswith("= 0"))
        report = next(i for i, line in enumerate(lines)
                      if line.startswith("write(1") and "NORMAL END" in line)
        scene.test.assertLess(sync, report, "the database is stored before the report")
    scene.afterwards(synced_before_report)
    return Launch(["strace", "-qq", "-y", "-s", "1000000", "-o", log, "-e",
                   "trace=fdatasync,write", "-e", "signal=none"], traced_environment())


def device_error_before_sync(scene):
    """The database lies on an ext4 image that an error turns read-only: the error comes
    after the pass's last write, while the program is held at the start of its sync. The
    files are then read from the image mounted anew, as the disk keeps them. The kernel may
    write the pass's blocks to the disk at any moment before the error, or not at all: the
    test writes that file system back itself before the error, so that the disk holds them."""
    held = HeldCall(scene, "fdatasync")
    device_file = os.path.join(scene.root, "device")
    launch = in_file_system_of_its_own(
        scene,
        'truncate -s 8M "$IMAGE"\n'
        'mkfs.ext4 -q "$IMAGE"\n'
        'mount -o loop,errors=remount-ro "$IMAGE" "$SMALL"\n'
        'findmnt -n -o SOURCE "$SMALL" > "$DEVICE"\n',
        prepare='sync "$SMALL/allfiles.dat"\n',
        after_run='cd /\n'
                  'umount "$SMALL"\n'
                  'mount -o loop "$IMAGE" "$SMALL"\n',
        after_copy='umount "$SMALL"\n'
                   'rm -rf "$WORK/lost+found"\n',
        IMAGE=os.path.join(scene.root, "image"), DEVICE=device_file)

    def during_pass(pid):
        database = f"/proc/{held_pid[0]}/cwd/{DATABASE}"
        whole = converted(scene.original)
        wait_until(lambda: what_is_at(database) == whole, "the pass's last write", TIMEOUT)
        subprocess.run(["sync", "--file-system", database], check=True)
        with open(device_file) as f:
            device = os.path.basename(f.read().strip())
        with open(f"/sys/fs/ext4/{device}/trigger_fs_error", "w") as f:
            f.write("the test's device error\n")
        held.release()

    held_pid = []
    launch.while_menu_waits = lambda pid: held_pid.append(held.attach(pid))
    launch.during_pass = during_pass
    return launch


# --- What rows arrange before the start ----------------------------------------------------

def database_only(data_of=sample):
    def arrange(scene):
        scene.database(data_of())
    return arrange


def read_only_database(data_of=sample):
    def arrange(scene):
        scene.database(data_of())
        os.chmod(scene.path(DATABASE), 0o444)
    return arrange


def write_only_database(scene):
    scene.database(sample())
    os.chmod(scene.path(DATABASE), 0o222)


def immutable_database(scene):
    scene.database(sample())
    path = scene.path(DATABASE)
    if subprocess.run(["chattr", "+i", path], stderr=subprocess.DEVNULL).returncode != 0:
        scene.test.skipTest("the file system keeps no immutable flag")
    scene.later(subprocess.run, ["chattr", "-i", path])


def folder_without_writing(scene):
    os.chmod(scene.work, 0o555)


def read_only_note(scene):
    scene.database(sample_ending_in_e())
    scene.note(b"")
    os.chmod(scene.path(NOTE_FILE), 0o444)


def note_present(scene):
    scene.database(sample_ending_in_e())
    scene.note(b"earlier note\r\n")


def directory_as(name, data_of=sample):
    def arrange(scene):
        if name != DATABASE:
            scene.database(data_of())
        os.mkdir(scene.path(name))
    return arrange


def note_linked_to_database(link):
    def arrange(scene):
        scene.database(sample_ending_in_e())
        link(scene, scene.path(NOTE_FILE))
    return arrange


def symbolic_link(scene, path):
    os.symlink(DATABASE, path)


def hard_link(scene, path):
    os.link(scene.path(DATABASE), path)


def note_is_full_device(scene):
    scene.database(sample_ending_in_e())
    full = os.stat("/dev/full").st_rdev
    os.mknod(scene.path(NOTE_FILE), stat.S_IFCHR | 0o666, full)


def note_linked_to_full_device(scene):
    scene.database(sample_ending_in_e())
    os.symlink("/dev/full", scene.path(NOTE_FILE))


def note_linked_to_backup(scene):
    """The note is a symbolic link to the backup that --backup makes."""
    scene.database(sample_ending_in_e())
    os.symlink(BACKUP, scene.path(NOTE_FILE))


def note_linked_to_thesis(link):
    """The note is a link to a precious file beside the folder."""
    def arrange(scene):
        scene.database(sample_ending_in_e())
        write_bytes(scene.path(THESIS), THESIS_TEXT)
        if link == "symbolic":
            os.symlink(THESIS, scene.path(NOTE_FILE))
        else:
            os.link(scene.path(THESIS), scene.path(NOTE_FILE))
    return arrange


def database_linked_to_backup(scene):
    """The database is a symbolic link to the name that its first backup takes."""
    write_bytes(scene.path(BACKUP), sample())
    os.symlink(BACKUP, scene.path(DATABASE))
    scene.original, scene.length = sample(), len(sample())


def database_linked_to(target):
    """The database is a symbolic link to `target`, which is not there."""
    def arrange(scene):
        os.symlink(target, scene.path(DATABASE))
    return arrange


OLD_BACKUP = b"an older backup\r\n"


# --- A folder shared with other users, such as /tmp ------------------------------------------

def as_user(uid, *command):
    subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--",
                    *command], check=True)


def shared_folder(scene, owner=0):
    """The program's folder becomes sticky and writable by everyone, as /tmp is; the test's
    own folder above it lets the other user reach it."""
    os.chmod(scene.root, 0o755)
    os.chown(scene.work, owner, owner)
    os.chmod(scene.work, 0o1777)


# The victim's config file, whose "name:" a pass would make "namF:".
CONFIG_TEXT = b"name: victim\nhome: E:\\users\\victim\n"


def link_in_shared_folder(name, target, linker, folder_owner=0):
    """In a shared folder, `linker` (the user, root, or another) makes `name` a symbolic link
    to the victim's `target` beside the folder, which holds the config or the thesis; the
    database, when the link is not the database, is the victim's own."""
    def arrange(scene):
        other = unused_user()
        text = CONFIG_TEXT if target == CONFIG else THESIS_TEXT
        write_bytes(scene.path(target), text)
        if name == DATABASE:
            scene.original, scene.length = text, len(text)
        else:
            scene.database(sample_ending_in_e())
        shared_folder(scene, other if folder_owner == "other" else folder_owner)
        if linker == "other":
            as_user(other, "ln", "-s", target, scene.path(name))
        else:
            os.symlink(target, scene.path(name))
    return arrange


# --- A note on a named pipe whose reader reads nothing -------------------------------------

def note_pipe_with_stalled_reader(scene):
    """The note is a named pipe that a reader holds open and never reads; the pipe is full
    already, so the note's write waits for good."""
    scene.database(sample_ending_in_e())
    fifo = scene.path(NOTE_FILE)
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    scene.later(os.close, reader)
    writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    filled = 0
    try:
        while True:
            filled += os.write(writer, b"." * PAGE)
    except BlockingIOError:
        pass
    os.close(writer)

    def pipe_holds_only_the_filler():
        held = b""
        try:
            while chunk := os.read(reader, 1 << 16):
                held += chunk
        except BlockingIOError:
            pass
        scene.test.assertEqual(held, b"." * filled, "nothing of the note went in")
    scene.afterwards(pipe_holds_only_the_filler)
    scene.afterwards(lambda: scene.test.assertEqual(locks_on(scene.path(DATABASE)), []))


def terminated_while_the_note_waits(scene):
    """SIGTERM once the program sleeps in the note's write. It must end promptly; a bound of
    seconds keeps a hang from holding up the table."""
    def during_pass(pid):
        wait_until_blocked(pid, lambda look: look.writes_to(scene.path(NOTE_FILE)),
                           "the note's write to wait", TIMEOUT)
        os.kill(pid, signal.SIGTERM)
        try:
            wait_until(lambda: process_state(pid) in ("Z", None), "the end on the signal", 20)
        except AssertionError:
            os.kill(pid, signal.SIGKILL)
            raise
    return Launch(during_pass=during_pass)


# --- A disk that fails for good in the middle of the pass ----------------------------------

def failing_write_and_sync(scene):
    """The second write fails with EIO, and so does every sync after it, as on a disk that
    has failed for good."""
    return Launch(["strace", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64,fdatasync",
                   "-e", "inject=pwrite64:error=EIO:when=2", "-e", "inject=fdatasync:error=EIO",
                   "-P", scene.path(DATABASE), "-f"], traced_environment())


def xfs_shut_down_mid_pass(scene):
    """The database lies on an XFS image that is shut down while the program is held at the
    start of its second write, after the first was put on the disk; every call on it fails
    from then on. The files are then read from the image mounted anew."""
    held = HeldCall(scene, "pwrite64", when=2, path=os.path.join(scene.mount_point, DATABASE))
    launch = in_file_system_of_its_own(
        scene,
        'truncate -s 320M "$IMAGE"\n'
        'mkfs.xfs -q "$IMAGE"\n'
        'mount -o loop "$IMAGE" "$SMALL"\n',
        prepare='sync "$SMALL/allfiles.dat"\n',
        after_run='cd /\n'
                  'umount "$SMALL"\n'
                  'mount -o loop "$IMAGE" "$SMALL"\n',
        after_copy='umount "$SMALL"\n',
        IMAGE=os.path.join(scene.root, "image"))

    def during_pass(pid):
        folder = f"/proc/{held_pid[0]}/cwd"
        wait_until(lambda: what_is_at(f"{folder}/{DATABASE}") == converted(scene.original, 1),
                   "the pass's first write", TIMEOUT)
        descriptor = os.open(f"{folder}/{DATABASE}", os.O_RDONLY)
        os.fsync(descriptor)
        os.close(descriptor)
        subprocess.run(["xfs_io", "-x", "-c", "shutdown", folder], check=True)
        held.release()

    held_pid = []
    launch.while_menu_waits = lambda pid: held_pid.append(held.attach(pid))
    launch.during_pass = during_pass
    return launch


# The other process: it opens the file, takes hold of it as its first argument says, tells
# that it holds it, and keeps it until its input ends or it is killed.
HOLDER = r"""
import fcntl, os, signal, struct, sys

def posix_write_lock(path):
    fcntl.lockf(os.open(path, os.O_RDWR), fcntl.LOCK_EX | fcntl.LOCK_NB)

def ofd_read_lock(path):
    whole_file = struct.pack("hh4xqqi4x", fcntl.F_RDLCK, os.SEEK_SET, 0, 0, 0)
    fcntl.fcntl(os.open(path, os.O_RDONLY), fcntl.F_OFD_SETLK, whole_file)

def read_lease(path):
    # As a file server takes one for a client. The notice that someone opens the file for
    # writing would end the holder, which must keep its lease.
    signal.signal(signal.SIGIO, signal.SIG_IGN)
    fcntl.fcntl(os.open(path, os.O_RDONLY), fcntl.F_SETLEASE, fcntl.F_RDLCK)

globals()[sys.argv[1]](sys.argv[2])
print("held", flush=True)
sys.stdin.read()
"""


def stop(process):
    process.kill()
    process.communicate()


def hold(scene, name, how):
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, how, scene.path(name)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    scene.later(stop, holder)
    if holder.stdout.readline() != b"held\n":
        scene.test.fail(f"the other process could not take hold of {name}: "
                        f"{holder.stderr.read().decode(errors='replace')}")


def database_held(how):
    def arrange(scene):
        scene.database(sample())
        hold(scene, DATABASE, how)
    return arrange


def note_held(how):
    def arrange(scene):
        scene.database(sample_ending_in_e())
        scene.note(b"")
        hold(scene, NOTE_FILE, how)
    return arrange


def database_running_as_program(scene):
    path = scene.path(DATABASE)
    shutil.copy(shutil.which("cat"), path)
    os.chmod(path, 0o755)
    with open(path, "rb") as f:
        scene.original = f.read()
    try:
        # Popen returns once the program runs from the file; it waits for its input to end.
        program = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    except PermissionError:
        scene.test.skipTest("the scratch folder runs no programs")
    scene.later(stop, program)


def unused_character_major():
    """A character device number that no driver has taken, of those set aside for local use,
    which the kernel never hands out."""
    with open("/proc/devices") as f:
        character_section = f.read().split("Block devices:")[0]
    used = {int(fields[0]) for fields in map(str.split, character_section.splitlines())
            if fields and fields[0].isdigit()}
    return next((major for major in (*range(60, 64), *range(120, 128)) if major not in used), None)


def database_device_without_driver(scene):
    major = unused_character_major()
    if major is None:
        scene.test.skipTest("every local device number is taken")
    os.mknod(scene.path(DATABASE), stat.S_IFCHR | 0o666, os.makedev(major, 0))


def database_named_pipe(scene):
    os.mkfifo(scene.path(DATABASE))


def note_named_pipe(scene):
    scene.database(sample_ending_in_e())
    os.mkfifo(scene.path(NOTE_FILE))


# --- The table -----------------------------------------------------------------------------

@dataclasses.dataclass
class Row:
    name: str
    needs: tuple
    arrange: Callable[[Scene], None]
    launch: Callable[[Scene], Launch]
    code: int
    # The message of the report; None: a normal end, without one.
    message: Optional[str]
    # How far standard output got: the block in hand, as the bar shows it, or NOTHING_SHOWN,
    # MENU_ONLY (an open that fails before the progress frame, or input that ends in the
    # menu) or WHOLE_PASS.
    shown: Union[int, str, None]
    # The replacements that the database keeps, or what stands in its place.
    database: Union[int, str, WithRecord]
    # The bytes of the note file, or what stands in its place.
    note: Union[bytes, str, tuple] = ABSENT
    # The other files that the row involves, by their names from the program's folder, and
    # what each holds (ORIGINAL: the database's bytes before the run). Besides these, the
    # database and the note, the folder holds nothing.
    others: dict = dataclasses.field(default_factory=dict)
    arguments: tuple = ()
    # The file and the reason that the last line of standard error names beside the report;
    # None: no such line, for a normal end and a failure that concerns no file.
    reason: Optional[tuple] = None


ACCESS = "Path/File access error"
DENIED = "Permission denied"

# The system's own reasons beside the report.
LOOP = "Too many levels of symbolic links"
READ_ONLY = "Read-only file system"
NO_SPACE = "No space left on device"
TOO_LARGE = "File too large"
IO_ERROR = "Input/output error"
# The program's own: a lock of another process, a file that the program holds open under
# another name, symbolic links that lead nowhere or are not followed, and a database whose
# handle cannot read it for the backup.
LOCKED = "Permission denied (held locked by another process)"
IS_THE_DATABASE = "is the database under another name"
LINK_TO_MISSING_FILE = "is a symbolic link to a missing file"
NOT_FOLLOWED = "is a symbolic link (not followed)"
OTHER_USERS_LINK = "is another user's symbolic link in a shared folder"
MAY_ONLY_BE_WRITTEN = "Permission denied (may only be written)"


def database_named_as_numbered_backup(number):
    """The row of a database that has the numbered backup's name of `number`, the digits
    between the tildes, as its second name, beside an older backup: the backup stops before
    anything is copied."""
    name = f"{BACKUP}.~{number}~"

    def arrange(scene):
        scene.database(sample())
        write_bytes(scene.path(BACKUP), OLD_BACKUP)
        os.link(scene.path(DATABASE), scene.path(name))
    return Row(f"database has the numbered backup's name .~{number}~ too", (), arrange, plain, 75,
               ACCESS, MENU_ONLY, 0, others={BACKUP: OLD_BACKUP, name: ORIGINAL},
               arguments=BACKUP_OPTION, reason=(name, IS_THE_DATABASE))


ROWS = [
    # Closed standard streams: the program reads an ended input and touches nothing.
    Row("standard input and output closed", (), database_only(), with_streams_closed("<&- >&-"),
        0, None, NOTHING_SHOWN, 0),
    Row("standard input closed", (), database_only(), with_streams_closed("<&-"), 0, None,
        MENU_ONLY, 0),
    Row("standard input closed and /dev/null out of reach", (ROOT, "unshare", "setpriv"),
        database_only(), without_null_device, 75, ACCESS, NOTHING_SHOWN, 0),
    # The note file is the database under another name: it is left untouched, and so is the
    # database.
    Row("note is a symbolic link to the database", (), note_linked_to_database(symbolic_link),
        plain, 75, ACCESS, 1, 0, ("symbolic link", DATABASE), reason=(NOTE_FILE, NOT_FOLLOWED)),
    Row("note is a hard link to the database", (), note_linked_to_database(hard_link), plain, 75,
        ACCESS, 1, 0, SAME_AS_DATABASE, reason=(NOTE_FILE, IS_THE_DATABASE)),
    # Nor is any other file written through the note: not the fresh backup, not a file
    # elsewhere, not one that has another name too. Every byte of both stays.
    Row("note is a symbolic link to the backup", (), note_linked_to_backup, plain, 75, ACCESS, 1,
        0, ("symbolic link", BACKUP), others={BACKUP: ORIGINAL}, arguments=BACKUP_OPTION,
        reason=(NOTE_FILE, NOT_FOLLOWED)),
    Row("note is a symbolic link to another file", (), note_linked_to_thesis("symbolic"), plain,
        75, ACCESS, 1, 0, ("symbolic link", THESIS), others={THESIS: THESIS_TEXT},
        reason=(NOTE_FILE, NOT_FOLLOWED)),
    Row("note has a second name", (), note_linked_to_thesis("hard"), plain, 75, ACCESS, 1, 0,
        THESIS_TEXT, others={THESIS: THESIS_TEXT},
        reason=(NOTE_FILE, "has a second name (a hard link)")),
    # In a folder that is sticky and writable by everyone, a link that another user planted
    # is never followed; the user's own links and the folder owner's are.
    Row("database planted as a link by another user in a shared folder", (ROOT, "setpriv"),
        link_in_shared_folder(DATABASE, CONFIG, "other"), plain, 75, ACCESS, MENU_ONLY,
        LinkTo(CONFIG, 0), reason=(DATABASE, OTHER_USERS_LINK)),
    Row("note planted as a link by another user in a shared folder", (ROOT, "setpriv"),
        link_in_shared_folder(NOTE_FILE, THESIS, "other"), plain, 75, ACCESS, 1, 0,
        ("symbolic link", THESIS), others={THESIS: THESIS_TEXT},
        reason=(NOTE_FILE, NOT_FOLLOWED)),
    Row("database linked by the user in a shared folder", (ROOT, "setpriv"),
        link_in_shared_folder(DATABASE, CONFIG, "user"), plain, 0, None, WHOLE_PASS,
        LinkTo(CONFIG, 3)),
    Row("database linked by the shared folder's owner", (ROOT, "setpriv"),
        link_in_shared_folder(DATABASE, CONFIG, "other", folder_owner="other"), plain, 0, None,
        WHOLE_PASS, LinkTo(CONFIG, 3)),
    # A link that leads nowhere is never replaced by a new empty file; a loop of links keeps
    # the system's reason.
    Row("database is a symbolic link to a missing file", (), database_linked_to("missing"), plain,
        76, "Path not found", MENU_ONLY, ("symbolic link", "missing"),
        reason=(DATABASE, LINK_TO_MISSING_FILE)),
    Row("database is a symbolic link to itself", (), database_linked_to(DATABASE), plain, 75,
        ACCESS, MENU_ONLY, ("symbolic link", DATABASE), reason=(DATABASE, LOOP)),
    # The backup is never the database: the pass would convert it.
    Row("database is a symbolic link to its backup", (), database_linked_to_backup, plain, 75,
        ACCESS, MENU_ONLY, LinkTo(BACKUP, 0), arguments=BACKUP_OPTION,
        reason=(BACKUP, IS_THE_DATABASE)),
    # A number of any length, with leading zeros or not, is a backup's.
    *[database_named_as_numbered_backup(number)
      for number in ("1", "1234567890", "99999999999999999999", "0007")],
    # Access refused, and the fall-backs to writing only and to reading only.
    Row("database the user may only read", (ROOT, "setpriv"), read_only_database(),
        without_privileges, 75, ACCESS, 1, 0, reason=(DATABASE, "Permission denied")),
    Row("database the user may only write", (ROOT, "setpriv"), write_only_database,
        without_privileges, 75, ACCESS, 1, 0, reason=(DATABASE, "Permission denied")),
    # The backup reads the database through the pass's handle, before any copy is made.
    Row("backup of a database the user may only write", (ROOT, "setpriv"), write_only_database,
        without_privileges, 75, ACCESS, MENU_ONLY, 0, arguments=BACKUP_OPTION,
        reason=(DATABASE, MAY_ONLY_BE_WRITTEN)),
    Row("immutable database", (ROOT, "chattr"), immutable_database, plain, 75, ACCESS, 1, 0,
        reason=(DATABASE, "Operation not permitted")),
    Row("database missing in a folder the user may not write", (ROOT, "setpriv"),
        folder_without_writing, without_privileges, 75, ACCESS, None, ABSENT,
        reason=(DATABASE, "Permission denied")),
    Row("note the user may only read", (ROOT, "setpriv"), read_only_note, without_privileges,
        75, ACCESS, 1, 0, b"", reason=(NOTE_FILE, "Permission denied")),
    # A read-only file system is a write-protected medium, for the first write as for the
    # first file created or opened for writing; a database there is read in full.
    Row("database on a read-only file system", (ROOT, "unshare"), database_only(),
        read_only_file_system, 70, DENIED, 1, 0, reason=(DATABASE, READ_ONLY)),
    Row("database missing on a read-only file system", (ROOT, "unshare"), lambda scene: None,
        read_only_file_system, 70, DENIED, None, ABSENT, reason=(DATABASE, READ_ONLY)),
    Row("note missing on a read-only file system", (ROOT, "unshare"),
        database_only(sample_ending_in_e), read_only_file_system, 70, DENIED, 1, 0,
        reason=(NOTE_FILE, READ_ONLY)),
    Row("note on a read-only file system", (ROOT, "unshare"), note_present,
        read_only_file_system, 70, DENIED, 1, 0, b"earlier note\r\n",
        reason=(NOTE_FILE, READ_ONLY)),
    # Directories in place of files, and paths that are gone.
    Row("database is a directory", (), directory_as(DATABASE), plain, 75, ACCESS, None,
        DIRECTORY, reason=(DATABASE, "Is a directory")),
    Row("note is a directory", (), directory_as(NOTE_FILE, sample_ending_in_e), plain, 75,
        ACCESS, 1, 0, DIRECTORY, reason=(NOTE_FILE, "Is a directory")),
    Row("current directory removed", (), lambda scene: None, in_removed_folder, 76,
        "Path not found", None, ABSENT, reason=(DATABASE, "No such file or directory")),
    # No room for a new directory entry or for data, and no free file handle.
    Row("database missing where no inode is left", (ROOT, "unshare"), lambda scene: None,
        small_file_system("size=1m,nr_inodes=1"), 67, "Too many files", None, ABSENT,
        reason=(DATABASE, NO_SPACE)),
    Row("note missing where no inode is left", (ROOT, "unshare"),
        database_only(sample_ending_in_e), small_file_system("size=1m,nr_inodes=2"), 67,
        "Too many files", 1, 0, reason=(NOTE_FILE, NO_SPACE)),
    # The database fills the one page of the file system: the note that block 2 asks for
    # finds no room, after block 1 was converted.
    Row("note on a full file system after one block", (ROOT, "unshare"),
        database_only(lambda: sample_ending_in_e(2)), small_file_system("size=4k"), 61,
        "Disk full", 2, 2, b"", reason=(NOTE_FILE, NO_SPACE)),
    # The file size limit ends within the tail: its write fails, and no signal kills the
    # program first.
    Row("file size limit below the end of the database", ("prlimit",), database_only(),
        with_limit(f"--fsize={2 * BLOCK}"), 61, "Disk full", 3, 3, reason=(DATABASE, TOO_LARGE)),
    Row("no file handle for the database", ("prlimit", UNSANITIZED), database_only(),
        with_file_handles(0), 75, ACCESS, None, 0, reason=(DATABASE, "Too many open files")),
    Row("no file handle for the note", ("prlimit", UNSANITIZED),
        database_only(sample_ending_in_e), with_file_handles(1), 67, "Too many files", 1, 0,
        reason=(NOTE_FILE, "Too many open files")),
    # Other programs while the pass runs: a companion that locks the block it updates waits
    # for the pass, and a second pass is refused; the first pass counts every change once.
    Row("companion updates a record during the pass", ("strace",), database_only(),
        companion_during_held_write, 0, None, WHOLE_PASS, WithRecord(4, RECORD_OFFSET, RECORD)),
    Row("second pass during the pass", ("strace",), database_only(),
        second_pass_during_held_write, 0, None, WHOLE_PASS, 4),
    # A normal end means the database is on the disk: it is synced before the report, and a
    # sync that cannot store it fails.
    Row("database synced before the report", ("strace",), database_only(), sync_traced, 0, None,
        WHOLE_PASS, 4),
    Row("device error before the sync",
        (ROOT, "losetup", LOOP_DEVICE, "strace", "unshare", "mkfs.ext4", "findmnt"),
        database_only(), device_error_before_sync, 70, DENIED, 5, 4, reason=(DATABASE, READ_ONLY)),
    # The note goes to a device that has no room; a device is never cut. A note is never
    # written through a symbolic link, not even to a device.
    Row("note is the full device", (ROOT,), note_is_full_device, plain, 61, "Disk full", 1, 0,
        DEVICE, reason=(NOTE_FILE, NO_SPACE)),
    Row("note linked to the full device", (), note_linked_to_full_device, plain, 75, ACCESS, 1,
        0, LINK_TO_FULL_DEVICE, reason=(NOTE_FILE, NOT_FOLLOWED)),
    # Other processes holding the files; the open waits for none of them.
    Row("database write-locked by another process", (), database_held("posix_write_lock"),
        plain, 70, DENIED, None, 0, reason=(DATABASE, LOCKED)),
    Row("database read-locked by another process", (), database_held("ofd_read_lock"), plain,
        70, DENIED, None, 0, reason=(DATABASE, LOCKED)),
    Row("note write-locked by another process", (), note_held("posix_write_lock"), plain, 70,
        DENIED, 1, 0, b"", reason=(NOTE_FILE, LOCKED)),
    Row("database leased by another process", (), database_held("read_lease"), plain, 70,
        DENIED, None, 0, reason=(DATABASE, "Resource temporarily unavailable")),
    Row("note leased by another process", (), note_held("read_lease"), plain, 70, DENIED, 1, 0,
        b"", reason=(NOTE_FILE, "Resource temporarily unavailable")),
    Row("database is a running program", (), database_running_as_program, plain, 70, DENIED,
        None, 0, reason=(DATABASE, "Text file busy")),
    # Devices and named pipes. A pipe has no length and cannot be positioned; one that nobody
    # reads would make the open wait for good.
    Row("database is a device without driver", (ROOT,), database_device_without_driver, plain,
        68, "Device unavailable", None, DEVICE, reason=(DATABASE, "No such device or address")),
    Row("database is a named pipe", (), database_named_pipe, plain, 63, "Bad record number", 1,
        PIPE, reason=(DATABASE, "Illegal seek")),
    Row("note is a named pipe without reader", (), note_named_pipe, plain, 68,
        "Device unavailable", 1, 0, PIPE, reason=(NOTE_FILE, "No such device or address")),
    # No write outlives a termination signal: the program ends on it, the database closed and
    # unlocked.
    Row("note is a named pipe whose reader stalls, then SIGTERM", (),
        note_pipe_with_stalled_reader, terminated_while_the_note_waits, -signal.SIGTERM, None, 1,
        0, PIPE),
    # Failures of single system calls on the database, injected by a tracer.
    Row("first read fails", ("strace",), database_only(), under_strace("pread64", "error=EIO"),
        57, "Device I/O error", 1, 0, reason=(DATABASE, IO_ERROR)),
    Row("second read fails", ("strace",), database_only(),
        under_strace("pread64", "error=EIO:when=2"), 57, "Device I/O error", 2, 2,
        reason=(DATABASE, IO_ERROR)),
    Row("second write fails", ("strace",), database_only(),
        under_strace("pwrite64", "error=EIO:when=2"), 57, "Device I/O error", 1, 1,
        reason=(DATABASE, IO_ERROR)),
    # A disk that fails for good fails the end's sync too: still one failure, one report.
    Row("second write and every sync fail", ("strace",), database_only(), failing_write_and_sync,
        57, "Device I/O error", 1, 1, reason=(DATABASE, IO_ERROR)),
    Row("file system shut down mid-pass",
        (ROOT, "losetup", LOOP_DEVICE, "strace", "unshare", "mkfs.xfs", "xfs_io"),
        database_only(), xfs_shut_down_mid_pass, 57, "Device I/O error", 1, 1,
        reason=(DATABASE, IO_ERROR)),
    Row("third write finds the disk full", ("strace",), database_only(),
        under_strace("pwrite64", "error=ENOSPC:when=3"), 61, "Disk full", 2, 2,
        reason=(DATABASE, NO_SPACE)),
    # The tracer answers for the call without making it, so nothing of that write arrives.
    Row("first write stores less than the block", ("strace",), database_only(),
        under_strace("pwrite64", "retval=100"), 61, "Disk full", 1, 0, reason=(DATABASE, NO_SPACE)),
    Row("medium gone while reading", ("strace",), database_only(),
        under_strace("pread64", "error=ENOMEDIUM:when=3"), 71, "Disk not ready", 3, 3,
        reason=(DATABASE, "No medium found")),
    # The one-byte write of a pair cut by the boundary of blocks 1 and 2, made once block 2
    # is read, fails as the write of a block does; the write after it finds that byte stored.
    Row("cut pair in a database the user may only read", (ROOT, "setpriv"),
        read_only_database(sample_with_cut_pair), without_privileges, 75, ACCESS, 2, 0,
        reason=(DATABASE, "Permission denied")),
    Row("cut pair on a read-only file system", (ROOT, "unshare"),
        database_only(sample_with_cut_pair), read_only_file_system, 70, DENIED, 2, 0,
        reason=(DATABASE, READ_ONLY)),
    Row("file size limit at the letter of a cut pair", ("prlimit",),
        database_only(sample_with_cut_pair), with_limit(f"--fsize={BLOCK - 1}"), 61,
        "Disk full", 2, 0, reason=(DATABASE, TOO_LARGE)),
    Row("write of a cut pair stores nothing", ("strace",), database_only(sample_with_cut_pair),
        under_strace("pwrite64", "retval=0"), 61, "Disk full", 2, 0, reason=(DATABASE, NO_SPACE)),
    Row("write after a cut pair fails", ("strace",), database_only(sample_with_cut_pair),
        under_strace("pwrite64", "error=EIO:when=2"), 57, "Device I/O error", 3, 1,
        reason=(DATABASE, IO_ERROR)),
    # The pass is through: block 5 is the one read that found nothing.
    Row("close fails", ("strace",), database_only(), under_strace("close", "error=EIO"), 57,
        "Device I/O error", 5, 4, reason=(DATABASE, IO_ERROR)),
]


def stream_shown(row, scene):
    """What standard output holds before the report, or all of it after a normal end: the
    menu, then, once the pass has opened the database, the frame and every bar drawn up to
    the block in hand."""
    if row.shown == NOTHING_SHOWN:
        return b""
    if row.shown == MENU_ONLY:
        return MENU_STREAM
    if row.shown == WHOLE_PASS:
        blocks = total_blocks(scene.original)
        return (MENU_STREAM + pass_stream(blocks, scene.length, replacements(row.database))
                + MENU_STREAM)
    bars = [bar_cells(0, scene.length)] + [bar_cells(n * BLOCK, scene.length)
                                            for n in range(2, row.shown + 1)]
    return MENU_STREAM + FRAME_STREAM + b"".join(BAR_CELL * n for n in bars)


class FileFaults(unittest.TestCase):

    def test_each_fault_reports_its_code_and_keeps_what_was_written(self):
        for row in ROWS:
            with self.subTest(row.name):
                self.check(row)

    def check(self, row):
        for need in row.needs:
            reason = missing(need)
            if reason:
                self.skipTest(reason)
        scene = Scene(self)
        row.arrange(scene)

        result = run(row.launch(scene), scene.work, arguments=row.arguments)
        for check in scene.checks:
            check()

        detail = f"stdout {result.stdout!r}\nstderr {result.stderr!r}"
        self.assertEqual(result.returncode, row.code, detail)
        report = b"" if row.message is None else report_line(row.message)
        self.assertRegex(result.stdout,
                         b"\\A" + re.escape(stream_shown(row, scene)) + report + b"\\Z")
        if row.reason is None:
            self.assertNotIn(b"fdbutil: ", result.stderr)
        else:
            self.assertEqual(result.stderr.splitlines()[-1:],
                             [("fdbutil: %s: %s" % row.reason).encode()], detail)
        database = expected_database(row.database, scene.original)
        self.assertEqual(what_is_at(scene.path(DATABASE)), database)
        note = database if row.note == SAME_AS_DATABASE else row.note
        self.assertEqual(what_is_at(scene.path(NOTE_FILE)), note)
        if isinstance(row.database, LinkTo):
            self.assertEqual(what_is_at(scene.path(row.database.target)),
                             converted(scene.original, row.database.changes))
        for name, held in row.others.items():
            held = scene.original if held == ORIGINAL else held
            self.assertEqual(what_is_at(scene.path(name)), held, name)
        present = {name for name, held in [(DATABASE, database), (NOTE_FILE, note),
                                           *row.others.items()]
                   if held != ABSENT and "/" not in name}
        if isinstance(row.database, LinkTo) and "/" not in row.database.target:
            present.add(row.database.target)
        left = os.listdir(scene.work) if os.path.isdir(scene.work) else []
        self.assertEqual(sorted(left), sorted(present))

    def test_every_address_space_limit_gives_a_report_or_a_normal_end(self):
        """From the least address space in which the program's own code runs, page by page up
        to what a whole pass needs: every run ends with its report, 7 or 14, or normally, and
        the database keeps whole replacements. Below that least limit the system's loader
        cannot map or relocate the libraries, and ends with 127 before the program starts."""
        for need in ("prlimit", UNSANITIZED):
            reason = missing(need)
            if reason:
                self.skipTest(reason)
        scene = Scene(self)
        # Enough blocks that the output of the pass grows its buffers; a change every 300
        # bytes, so that a failure in the middle leaves a mix of converted and unconverted.
        data = bytearray(random.Random(8).randbytes(1024 * 1024))
        for at in range(0, len(data) - 2, 300):
            data[at:at + 2] = b"E:"
        data[BLOCK - 1::BLOCK] = b"-" * (len(data) // BLOCK)  # no block ends in E: no note
        scene.database(bytes(data))
        places = [start + match.start() for start in range(0, len(data), BLOCK)
                  for match in re.finditer(rb"[Ee]:", data[start:start + BLOCK])]
        whole = (MENU_STREAM + pass_stream(total_blocks(scene.original), scene.length,
                                           len(places)) + MENU_STREAM)

        def outcome(limit):
            scene.database(scene.original)
            result = run(with_limit(f"--as={limit}")(scene), scene.work)
            # The program itself never ends with 127, nor without showing anything.
            if result.returncode == 127 and not result.stdout:
                return "loader"
            at = f"under a limit of {limit} bytes: {result.stderr[-300:]!r}"
            self.assertIn(result.returncode, (0, 7, 14), at)
            database = what_is_at(scene.path(DATABASE))
            kept = next((n for n, place in enumerate(places) if database[place] != ord("F")),
                        len(places))
            self.assertEqual(database, converted(scene.original, kept), at)
            self.assertEqual(what_is_at(scene.path(NOTE_FILE)), ABSENT, at)
            if result.returncode == 0:
                self.assertEqual(result.stdout, whole, at)
                return "normal end"
            message = "Out of memory" if result.returncode == 7 else "Out of string space"
            shown = re.fullmatch(b"(?s)(.*)" + report_line(message), result.stdout)
            self.assertIsNotNone(shown, at)
            self.assertTrue(whole.startswith(shown.group(1)), at)
            return "report"

        # The least limit in which the loader maps the program, found by halving.
        low, high = 1 << 20, 64 << 20
        self.assertEqual(outcome(low), "loader")
        self.assertNotEqual(outcome(high), "loader")
        while high - low > PAGE:
            middle = (low + high) // 2 // PAGE * PAGE
            if outcome(middle) == "loader":
                low = middle
            else:
                high = middle
        outcomes = [outcome(limit) for limit in range(high, high + SWEEP_PAGES * PAGE, PAGE)]
        self.assertNotIn("loader", outcomes)
        self.assertIn("report", outcomes)
        self.assertIn("normal end", outcomes)
        self.assertEqual(outcome(high + ENOUGH), "normal end")


class KilledPass(unittest.TestCase):
    """A pass killed in the middle leaves every drive reference converted or whole, so that
    the next pass finds the rest."""

    def test_pass_killed_before_the_write_of_a_cut_pair_leaves_it_to_the_next_pass(self):
        reason = missing("strace")
        if reason:
            self.skipTest(reason)
        scene = Scene(self)
        # Block 1 holds a match and ends in E; block 2 begins with the colon of that pair.
        data = block(b"E:\\A", b"E") + block(b":\\B e:\\C") + b"tail"
        scene.database(data)
        held = HeldCall(scene, "pwrite64", when=2, path=scene.path(DATABASE))
        program = []

        def kill_in_the_write_of_the_pair(pid):
            # Held at the start of the write: its count and offset are those of the letter.
            wait_until_blocked(program[0], lambda look: look.call == "pwrite64"
                               and look.arguments[2:4] == (1, BLOCK - 1),
                               "the write of the cut pair, after the read of block 2", TIMEOUT)
            os.kill(program[0], signal.SIGKILL)
            # The killed program leaves the stop only when the tracer lets it go; the write
            # is not made then, since the program is already being killed.
            held.release()

        killed = run(Launch(while_menu_waits=lambda pid: program.append(held.attach(pid)),
                            during_pass=kill_in_the_write_of_the_pair), scene.work)
        self.assertEqual(killed.returncode, -signal.SIGKILL, killed.stderr)
        self.assertEqual(what_is_at(scene.path(DATABASE)), converted(data, 1),
                         "block 1 is fixed, and the letter that ends it is not")

        second = run_batch(ONE_PASS, scene.work, timeout=TIMEOUT)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stdout, MENU_STREAM + pass_stream(4, len(data), 1, adjusts=1)
                         + MENU_STREAM)
        one_pass = scratch_dir(self)
        write_bytes(os.path.join(one_pass, DATABASE), data)
        self.assertEqual(run_batch(ONE_PASS, one_pass, timeout=TIMEOUT).returncode, 0)
        for name in (DATABASE, NOTE_FILE):
            self.assertEqual(what_is_at(scene.path(name)), what_is_at(os.path.join(one_pass, name)),
                             name)
        self.assertEqual(what_is_at(scene.path(DATABASE)), converted(data))


def start(folder, stdout, **options):
    """The binary with standard input from a pipe, as run_batch starts it."""
    return subprocess.Popen([BINARY], stdin=subprocess.PIPE, stdout=stdout,
                            stderr=subprocess.PIPE, cwd=folder, env=program_environment(),
                            **options)


# One drive reference at the start of every block: each block is written once, and the bars
# of the pass come to far more than a pipe holds.
ONE_CHANGE_A_BLOCK = (b"E:" + b"-" * (BLOCK - 2)) * 8192


def whole_run(data):
    """All that a run of 1x2 over blocks of ONE_CHANGE_A_BLOCK prints: the menu, the pass
    with one change for each block, and the menu again."""
    changes = len(data) // BLOCK
    return MENU_STREAM + pass_stream(total_blocks(data), len(data), changes) + MENU_STREAM


class SignalsInBatchMode(unittest.TestCase):
    """Signals from other processes while standard input and output are redirected: a
    termination ends the program promptly even while its output waits for a reader that
    reads nothing, and a stop and continue put nothing of their own into the output."""

    def test_termination_ends_the_program_while_its_output_pipe_is_full(self):
        folder = scratch_dir(self)
        write_bytes(os.path.join(folder, DATABASE), ONE_CHANGE_A_BLOCK)
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        program = start(folder, writer)
        self.addCleanup(program.kill)
        os.close(writer)
        program.stdin.write(ONE_PASS)
        program.stdin.flush()
        wait_until_blocked(program.pid, BlockedCall.writes_to_pipe,
                           "a write that waits for a reader", TIMEOUT)

        program.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(timeout=TIMEOUT), -signal.SIGTERM)

        shown = b""
        while chunk := os.read(reader, 1 << 16):
            shown += chunk
        self.assertTrue(whole_run(ONE_CHANGE_A_BLOCK).startswith(shown))
        database = what_is_at(os.path.join(folder, DATABASE))
        blocks_done = next(n for n in range(len(ONE_CHANGE_A_BLOCK) // BLOCK)
                           if database[n * BLOCK] != ord("F"))
        self.assertGreater(blocks_done, 0, "the pass was under way")
        self.assertEqual(database, converted(ONE_CHANGE_A_BLOCK, blocks_done))
        self.assertEqual(what_is_at(os.path.join(folder, NOTE_FILE)), ABSENT)

    def test_stop_and_continue_write_nothing_into_a_redirected_output(self):
        folder = scratch_dir(self)
        data = ONE_CHANGE_A_BLOCK[:4 * BLOCK]
        write_bytes(os.path.join(folder, DATABASE), data)
        log = os.path.join(folder, "log")
        with open(log, "wb") as output:
            # A process group of its own below this one, so that the system really stops it.
            program = start(folder, output, process_group=0)
        self.addCleanup(program.kill)
        wait_until(lambda: os.path.getsize(log) >= len(MENU_STREAM), "the menu", TIMEOUT)

        program.send_signal(signal.SIGTSTP)
        wait_until(lambda: process_state(program.pid) == "T", "the program to stop", TIMEOUT)
        program.send_signal(signal.SIGCONT)
        wait_until(lambda: process_state(program.pid) != "T", "the program to go on", TIMEOUT)
        _, errors = program.communicate(ONE_PASS, timeout=TIMEOUT)

        self.assertEqual(program.returncode, 0, errors)
        written = what_is_at(log)
        self.assertNotIn(b"\x1b", written)
        self.assertEqual(written, whole_run(data))
        self.assertEqual(what_is_at(os.path.join(folder, DATABASE)), converted(data, 4))
        self.assertEqual(what_is_at(os.path.join(folder, NOTE_FILE)), ABSENT)


if __name__ == "__main__":
    e2e_main.main()
