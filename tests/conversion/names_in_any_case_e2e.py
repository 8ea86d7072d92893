"""Databases copied from systems whose names have no case, with the real binary in batch mode.
The database, the note and the backup are found in the folder without regard to ASCII case:
the exact lower-case name wins, one other spelling is the file under its own name, several
spellings without the exact one stop the pass before anything is created or written, and
only a name that no entry spells is created, in lower case. Each row checks the exit status,
the whole standard output, the last line of standard error, and every file of the folder
afterwards, byte for byte. On file systems that ignore case themselves, one pass converts the
database under its stored name and no second file appears but the backup, which FAT and
exFAT, without files of no name or further names, get under a temporary name first."""

import dataclasses
import fcntl
import os
import re
import struct
import sys
import unittest
from typing import Optional

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from blocked_call import memory, wait_until_blocked
from fault_scene import (DIRECTORY, LOOP_DEVICE, ROOT, TIMEOUT, HeldCall, Launch, Scene,
                         in_private_mounts, missing, plain, run, sample, sample_ending_in_e,
                         unused_user, what_is_at)
from fdbutil_e2e import MENU_STREAM, report_line, write_bytes
from progress_screen import BAR_CELL, FRAME_STREAM, bar_cells, pass_stream
from reference_pass import NOTE_LINE, converted, reference_pass

ACCESS = "Path/File access error"
DENIED = "Permission denied"
UPPER, MIXED, LOWER = "ALLFILES.DAT", "AllFiles.Dat", "allfiles.dat"
# The line at the end of a run that found no database and created an empty one.
CREATED = f"fdbutil: {LOWER}: not found; created an empty database"
SIX_SPELLINGS = (UPPER, MIXED, "ALLFILES.dat", "allfiles.DAT", "Allfiles.dat", "aLLFILES.DAT")
OLD_NOTE = b"an old note, longer than the line\r\n"
DOS_BACKUP = b"a backup made on DOS\r\n"
BACKUP_OPTION = ("--backup",)
THESIS = b"Chapter 1\r\nThe only copy.\r\n"
LINK_TO_THESIS = ("symbolic link", "thesis")

# Where a failing run stops: at the database's open, before the progress frame, or at the
# first note, once the frame and the first bar are shown.
AT_OPEN, AT_NOTE = "open", "note"

# Where the program runs: in its own folder, or, as another user, in a folder of mode 0733,
# which that user may write and search but not list.
OWN_FOLDER, UNLISTED = "own folder", "folder that cannot be listed"


@dataclasses.dataclass
class Meanwhile:
    """While the program is held at the open of `held`, once the pass has listed the folder,
    the file is renamed to `renamed_to`, or moved out of the folder when that is None."""
    held: str
    renamed_to: Optional[str]


def other_sample():
    """The sample with other bytes, so that two spellings of one name hold different files."""
    return sample().replace(b"E:", b"e:")


@dataclasses.dataclass
class Row:
    name: str
    # The folder's files before the run, by name.
    before: dict
    # Every file of the folder afterwards, by name.
    after: dict
    # The file that the pass converts, as the folder names it; None when the run fails.
    database: Optional[str] = LOWER
    code: int = 0
    stopped: Optional[str] = None
    # The last line of standard error; None: standard error stays empty.
    reason: Optional[str] = None
    arguments: tuple = ()
    runs: int = 1
    # A file that another process holds a lock on while the program runs.
    locked: Optional[str] = None
    message: str = ACCESS
    folder: str = OWN_FOLDER
    meanwhile: Optional[Meanwhile] = None


ROWS = [
    Row("only ALLFILES.DAT", {UPPER: sample()}, {UPPER: converted(sample())}, UPPER),
    Row("only AllFiles.Dat", {MIXED: sample()}, {MIXED: converted(sample())}, MIXED),
    # The exact name wins; the other spelling is another file, which keeps every byte.
    Row("allfiles.dat beside ALLFILES.DAT", {LOWER: sample(), UPPER: other_sample()},
        {LOWER: converted(sample()), UPPER: other_sample()}),
    # Which of the two is meant cannot be told: nothing is opened, created or written.
    Row("two spellings and no exact name", {UPPER: sample(), MIXED: other_sample()},
        {UPPER: sample(), MIXED: other_sample()}, None, 75, AT_OPEN,
        f"fdbutil: {LOWER}: several names differ only in case: {UPPER}, {MIXED}"),
    # The reason lists the first four spellings in byte order.
    Row("six spellings and no exact name", dict.fromkeys(SIX_SPELLINGS, b"one of six"),
        dict.fromkeys(SIX_SPELLINGS, b"one of six"), None, 75, AT_OPEN,
        f"fdbutil: {LOWER}: several names differ only in case: "
        "ALLFILES.DAT, ALLFILES.dat, AllFiles.Dat, Allfiles.dat and 2 more"),
    Row("two spellings and no exact name, with --backup", {UPPER: sample(), MIXED: other_sample()},
        {UPPER: sample(), MIXED: other_sample()}, None, 75, AT_OPEN,
        f"fdbutil: {LOWER}: several names differ only in case: {UPPER}, {MIXED}",
        BACKUP_OPTION),
    Row("PROBLEM in upper case", {LOWER: sample_ending_in_e(), "PROBLEM": OLD_NOTE},
        {LOWER: converted(sample_ending_in_e()), "PROBLEM": NOTE_LINE}),
    Row("database and note as DOS names them", {UPPER: sample_ending_in_e(), "PROBLEM": b""},
        {UPPER: converted(sample_ending_in_e()), "PROBLEM": NOTE_LINE}, UPPER),
    # The note comes before the block's first write, so the database keeps every byte too.
    Row("two spellings of the note", {LOWER: sample_ending_in_e(), "PROBLEM": b"1",
                                      "Problem": b"2"},
        {LOWER: sample_ending_in_e(), "PROBLEM": b"1", "Problem": b"2"}, None, 75, AT_NOTE,
        "fdbutil: problem: several names differ only in case: PROBLEM, Problem"),
    Row("no database at all", {}, {LOWER: b""}, reason=CREATED),
    # What is found is the file, however it fails, and the rules of the open apply to it: the
    # note is never written through a link. The failure names it as the folder does.
    Row("ALLFILES.DAT is a directory", {UPPER: DIRECTORY}, {UPPER: DIRECTORY}, None, 75,
        AT_OPEN, f"fdbutil: {UPPER}: Is a directory"),
    Row("PROBLEM is a symbolic link", {LOWER: sample_ending_in_e(), "PROBLEM": LINK_TO_THESIS,
                                       "thesis": THESIS},
        {LOWER: sample_ending_in_e(), "PROBLEM": LINK_TO_THESIS, "thesis": THESIS}, None, 75,
        AT_NOTE, "fdbutil: PROBLEM: is a symbolic link (not followed)"),
    Row("ALLFILES.DAT locked by another process", {UPPER: sample()}, {UPPER: sample()}, None, 70,
        AT_OPEN, f"fdbutil: {UPPER}: Permission denied (held locked by another process)",
        locked=UPPER, message=DENIED),
    # The backup takes the database's name as found; the second run numbers its own.
    Row("--backup with ALLFILES.DAT, twice", {UPPER: sample()},
        {UPPER: converted(sample()), UPPER + ".bak": sample(),
         UPPER + ".bak.~1~": converted(sample())}, UPPER, arguments=BACKUP_OPTION, runs=2),
    # A backup name is taken in any case: a backup from DOS is never replaced.
    Row("--backup beside ALLFILES.DAT.BAK from DOS", {UPPER: sample(), UPPER + ".BAK": DOS_BACKUP},
        {UPPER: converted(sample()), UPPER + ".BAK": DOS_BACKUP, UPPER + ".bak.~1~": sample()},
        UPPER, arguments=BACKUP_OPTION),
    # A name that the listing found is never created anew: the file gone by its open is looked
    # for again, and only a folder that holds no spelling of it then gets the lower-case file.
    Row("ALLFILES.DAT renamed allfiles.dat before the open", {UPPER: sample()},
        {LOWER: converted(sample())}, UPPER, meanwhile=Meanwhile(UPPER, LOWER)),
    Row("ALLFILES.DAT moved away before the open", {UPPER: sample()}, {LOWER: b""},
        meanwhile=Meanwhile(UPPER, None), reason=CREATED),
    Row("PROBLEM renamed problem before the note's open",
        {LOWER: sample_ending_in_e(), "PROBLEM": OLD_NOTE},
        {LOWER: converted(sample_ending_in_e()), "problem": NOTE_LINE},
        meanwhile=Meanwhile("PROBLEM", "problem")),
    # Where the folder cannot be listed, the two spellings of a copy from DOS are looked up by
    # name; no other spelling can be found, and no backup number either.
    Row("ALLFILES.DAT in a folder that cannot be listed", {UPPER: sample()},
        {UPPER: converted(sample())}, UPPER, folder=UNLISTED),
    Row("PROBLEM in a folder that cannot be listed",
        {LOWER: sample_ending_in_e(), "PROBLEM": OLD_NOTE},
        {LOWER: converted(sample_ending_in_e()), "PROBLEM": NOTE_LINE}, folder=UNLISTED),
    Row("both spellings in a folder that cannot be listed",
        {LOWER: sample(), UPPER: other_sample()}, {LOWER: sample(), UPPER: other_sample()}, None,
        75, AT_OPEN,
        f"fdbutil: {LOWER}: several names differ only in case: {UPPER}, {LOWER}",
        folder=UNLISTED),
    Row("no database in a folder that cannot be listed", {}, {LOWER: b""}, folder=UNLISTED,
        reason=CREATED),
    Row("AllFiles.Dat in a folder that cannot be listed", {MIXED: sample()},
        {MIXED: sample(), LOWER: b""}, folder=UNLISTED, reason=CREATED),
    # The backup's names are read before the database is created.
    Row("--backup in a folder that cannot be listed", {}, {}, None, 75, AT_OPEN,
        f"fdbutil: {LOWER}.bak: Permission denied", BACKUP_OPTION, folder=UNLISTED),
]


def expected_stdout(row, before):
    """All of standard output: a whole pass and the menu again, or what came before the
    report of a failure and the report."""
    if row.stopped == AT_OPEN:
        return re.escape(MENU_STREAM) + report_line(row.message)
    if row.stopped == AT_NOTE:
        length = len(before[LOWER])
        return (re.escape(MENU_STREAM + FRAME_STREAM + BAR_CELL * bar_cells(0, length))
                + report_line(row.message))
    data = before.get(row.database, b"")
    done = reference_pass(data)
    return re.escape(MENU_STREAM + pass_stream(done.blocks, len(data), done.changes,
                                               adjusts=done.adjusts) + MENU_STREAM)


def folder_files(folder):
    return {name: what_is_at(os.path.join(folder, name)) for name in os.listdir(folder)}


def needs(row):
    """What the row needs beyond a program on the PATH."""
    return ((ROOT, "setpriv") if row.folder == UNLISTED else ()) + \
        (("strace",) if row.meanwhile else ())


def as_user_in_unlisted_folder(scene):
    """The folder becomes root's with mode 0733, its files writable by everyone, and the
    program runs as another user, who may create and open files there but not list them."""
    os.chmod(scene.root, 0o755)
    os.chmod(scene.work, 0o733)
    for name in os.listdir(scene.work):
        os.chmod(scene.path(name), 0o666)
    other = unused_user()
    return Launch(["setpriv", f"--reuid={other}", f"--regid={other}", "--clear-groups", "--"])


def changed_before_the_open(scene, meanwhile):
    """The program is held at the open of `meanwhile.held`, after the listing at the start of
    the pass, while the file is renamed or moved away."""
    held = HeldCall(scene, "openat", path=meanwhile.held)
    program = []

    def opens_the_held_name(look):
        path = meanwhile.held.encode() + b"\0"
        return look.call == "openat" and memory(look.pid, look.arguments[1], len(path)) == path

    def during_pass(pid):
        wait_until_blocked(program[0], opens_the_held_name, f"the open of {meanwhile.held}",
                           TIMEOUT)
        elsewhere = os.path.join(scene.root, meanwhile.held)
        os.rename(scene.path(meanwhile.held),
                  scene.path(meanwhile.renamed_to) if meanwhile.renamed_to else elsewhere)
        held.release()
    return Launch(while_menu_waits=lambda pid: program.append(held.attach(pid)),
                  during_pass=during_pass)


def launch_of(row, scene):
    if row.folder == UNLISTED:
        return as_user_in_unlisted_folder(scene)
    if row.meanwhile:
        return changed_before_the_open(scene, row.meanwhile)
    return plain(scene)


class NamesInAnyCase(unittest.TestCase):
    def test_each_row_finds_the_files_as_the_folder_names_them(self):
        for row in ROWS:
            with self.subTest(row.name):
                reason = next(filter(None, map(missing, needs(row))), None)
                if reason:
                    self.skipTest(reason)
                scene = Scene(self)
                for name, data in row.before.items():
                    if data == DIRECTORY:
                        os.mkdir(scene.path(name))
                    elif isinstance(data, tuple):
                        os.symlink(data[1], scene.path(name))
                    else:
                        write_bytes(scene.path(name), data)
                if row.locked:
                    self.hold_locked(scene.path(row.locked))
                for _ in range(row.runs):
                    before = folder_files(scene.work)
                    result = run(launch_of(row, scene), scene.work, arguments=row.arguments)
                    detail = f"stdout {result.stdout!r}\nstderr {result.stderr!r}"
                    self.assertEqual(result.returncode, row.code, detail)
                    self.assertRegex(result.stdout, b"\\A" + expected_stdout(row, before) + b"\\Z")
                    reason = b"" if row.reason is None else row.reason.encode() + b"\n"
                    self.assertEqual(result.stderr, reason)
                self.assertEqual(folder_files(scene.work), row.after)

    def hold_locked(self, path):
        """A write lock of this process over the whole file, as another program takes one. It
        belongs to its open file, so that reading the file meanwhile keeps it."""
        held = os.open(path, os.O_RDWR)
        self.addCleanup(os.close, held)
        whole_file = struct.pack("hh4xqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        fcntl.fcntl(held, fcntl.F_OFD_SETLK, whole_file)


# --- File systems that ignore case themselves ------------------------------------------------

# Each mounts a file system image on $SMALL and leaves the folder for the database in $FOLDER;
# the trap takes it down however the script ends.
EXFAT_THROUGH_FUSE = ('mkfs.exfat "$IMAGE" > /dev/null\n'
                      'device=$(losetup -f --show "$IMAGE")\n'
                      'if ! mount.exfat-fuse "$device" "$SMALL" > /dev/null 2>&1; then\n'
                      '  losetup -d "$device"\n'
                      '  exit 1\n'
                      'fi\n'
                      # Detached while the file system holds it, it goes when that ends.
                      'losetup -d "$device"\n'
                      'FOLDER="$SMALL"\n')
VFAT = ('mkfs.vfat "$IMAGE" > /dev/null\n'
        'mount -t vfat -o loop "$IMAGE" "$SMALL"\n'
        'FOLDER="$SMALL"\n')
EXT4_CASEFOLD = ('mkfs.ext4 -q -O casefold "$IMAGE"\n'
                 'mount -o loop "$IMAGE" "$SMALL"\n'
                 'FOLDER="$SMALL/database"\n'
                 'mkdir "$FOLDER"\n'
                 'chattr +F "$FOLDER"\n')


def on_file_system(scene, mount):
    """The binary runs in the folder that `mount` makes in a file system image of its own;
    the folder's files are copied there first, and back for the checks afterwards, under
    the names that the file system lists."""
    return in_private_mounts('trap \'cd /; umount "$SMALL" 2> /dev/null || true\' EXIT\n'
                             'truncate -s 64M "$IMAGE"\n'
                             + mount +
                             'cp -r "$WORK/." "$FOLDER"\n'
                             'cd "$FOLDER"\n'
                             'status=0\n'
                             '"$@" || status=$?\n'
                             'rm -rf "$WORK"\n'
                             'mkdir "$WORK"\n'
                             'cp -r "$FOLDER/." "$WORK"\n'
                             'exit $status\n',
                             SMALL=scene.mount_point, WORK=scene.work,
                             IMAGE=os.path.join(scene.root, "image"))


def fuse_device():
    return None if os.path.exists("/dev/fuse") else "no /dev/fuse for a file system in FUSE"


def casefold_in_kernel():
    return None if os.path.exists("/sys/fs/ext4/features/casefold") else \
        "the kernel's ext4 does not fold case"


@dataclasses.dataclass
class CaseBlind:
    name: str
    needs: tuple
    mount: str


FILE_SYSTEMS = [
    CaseBlind("exFAT through FUSE", (ROOT, "unshare", "losetup", LOOP_DEVICE, "mkfs.exfat",
                                     "mount.exfat-fuse", fuse_device), EXFAT_THROUGH_FUSE),
    CaseBlind("vfat", (ROOT, "unshare", "losetup", LOOP_DEVICE, "mkfs.vfat"), VFAT),
    CaseBlind("ext4 that folds case", (ROOT, "unshare", "losetup", LOOP_DEVICE, "mkfs.ext4",
                                       "chattr", casefold_in_kernel), EXT4_CASEFOLD),
]


def not_at_hand(need):
    return need() if callable(need) else missing(need)


class CaseBlindFileSystems(unittest.TestCase):
    def test_one_pass_converts_the_database_under_its_stored_name(self):
        for system in FILE_SYSTEMS:
            with self.subTest(system.name):
                reason = next(filter(None, map(not_at_hand, system.needs)), None)
                if reason:
                    self.skipTest(reason)
                scene = Scene(self)
                data = sample_ending_in_e()
                write_bytes(scene.path(UPPER), data)
                write_bytes(scene.path("PROBLEM"), OLD_NOTE)
                result = run(on_file_system(scene, system.mount), scene.work,
                             arguments=BACKUP_OPTION)
                if result.returncode == 32 and b"unknown filesystem type" in result.stderr:
                    self.skipTest(f"the kernel has no {system.name}")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(folder_files(scene.work), {UPPER: converted(data),
                                                            "PROBLEM": NOTE_LINE,
                                                            UPPER + ".bak": data})


if __name__ == "__main__":
    e2e_main.main()
