"""--backup with the real binary: the database as it was before the run's first pass stays in
allfiles.dat.bak, and in allfiles.dat.bak.~N~ once earlier backups exist, which are never
replaced; copied on a disk that shares no data between files and cloned where the file system
can. A backup that cannot be made, or a run ended while it is made, leaves nothing half-made:
the database and the earlier backups are all that the folder holds."""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fault_scene import (ABSENT, ROOT, TIMEOUT, Launch, Scene, in_file_system_of_its_own,
                         missing, plain, program_pid, read_only_file_system, run, sample,
                         small_file_system, under_strace, what_is_at, without_privileges)
from fdbutil_e2e import (MENU_STREAM, ONE_PASS, injecting_strace, report_line,
                         traced_environment, wait_until, write_bytes)
from file_system import file_system_type
from reference_pass import DATABASE, NOTE_FILE, converted

BACKUP = DATABASE + ".bak"
# The system's reasons beside the report.
NO_SPACE = "No space left on device"
IO_ERROR = "Input/output error"
TWO_PASSES = b"1x1x2"
OLD_BACKUP = b"an older backup\r\n"


def numbered(number):
    """The name of the backup after `number` earlier ones."""
    return BACKUP if number == 0 else f"{BACKUP}.~{number}~"


def backed_up(test, scene, keys=ONE_PASS, launch=plain, backup=BACKUP):
    result = run(launch(scene), scene.work, keys=keys, arguments=["--backup"])
    test.assertEqual(result.returncode, 0, result.stderr)
    test.assertEqual(what_is_at(scene.path(backup)), scene.original)
    return result


class BackupOnThisDisk(unittest.TestCase):
    def test_backup_holds_the_database_as_it_was_before_the_pass(self):
        scene = Scene(self)
        scene.database(sample())
        os.chmod(scene.path(DATABASE), 0o640)
        backed_up(self, scene)
        self.assertEqual(what_is_at(scene.path(DATABASE)), converted(scene.original))
        self.assertEqual(stat.S_IMODE(os.stat(scene.path(BACKUP)).st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(scene.work)), [DATABASE, BACKUP])
        print(f"backup copied on {file_system_type(scene.work)}")

    def test_a_backup_that_root_makes_belongs_to_the_owner_of_the_database(self):
        reason = missing(ROOT)
        if reason:
            self.skipTest(reason)
        scene = Scene(self)
        scene.database(sample())
        os.chown(scene.path(DATABASE), 65534, 65534)
        os.chmod(scene.path(DATABASE), 0o600)
        backed_up(self, scene)
        backup = os.stat(scene.path(BACKUP))
        self.assertEqual((backup.st_uid, backup.st_gid, stat.S_IMODE(backup.st_mode)),
                         (65534, 65534, 0o600))

    def test_a_second_pass_of_the_run_keeps_the_first_state(self):
        scene = Scene(self)
        scene.database(sample())
        backed_up(self, scene, keys=TWO_PASSES)

    def test_an_older_backup_is_kept_and_the_new_one_takes_the_next_number(self):
        scene = Scene(self)
        scene.database(sample())
        write_bytes(scene.path(BACKUP), OLD_BACKUP)
        backed_up(self, scene, backup=numbered(1))
        self.assertEqual(what_is_at(scene.path(BACKUP)), OLD_BACKUP)
        self.assertEqual(sorted(os.listdir(scene.work)), [DATABASE, BACKUP, numbered(1)])

    def test_an_older_backup_that_is_a_link_is_kept_and_not_followed(self):
        scene = Scene(self)
        scene.database(sample())
        precious = os.path.join(scene.root, "precious")
        write_bytes(precious, OLD_BACKUP)
        os.symlink(precious, scene.path(BACKUP))
        backed_up(self, scene, backup=numbered(1))
        self.assertEqual(what_is_at(scene.path(BACKUP)), ("symbolic link", precious))
        self.assertEqual(what_is_at(precious), OLD_BACKUP)

    def test_three_runs_keep_three_backups_the_oldest_the_original(self):
        # Each run begins on what the run before left, with new records on E: added.
        scene = Scene(self)
        scene.database(sample())
        states = []
        for run_number in range(3):
            states.append(what_is_at(scene.path(DATABASE)))
            scene.original = states[-1]
            backed_up(self, scene, backup=numbered(run_number))
            with open(scene.path(DATABASE), "ab") as f:
                f.write(b"new record on E:\\\r\n")
        self.assertEqual(sorted(os.listdir(scene.work)),
                         [DATABASE, BACKUP, numbered(1), numbered(2)])
        self.assertEqual(what_is_at(scene.path(BACKUP)), sample())
        for number, state in enumerate(states):
            self.assertEqual(what_is_at(scene.path(numbered(number))), state)

    def test_the_next_number_is_one_above_the_highest_in_use(self):
        # As cp --backup=numbered counts: a gap is not filled, only ".~N~" names count, and
        # the number is counted on as digits, so that none is too long. A leading zero is no
        # other number.
        cases = [
            # name, the names beside the database, the next backup's number
            ("a gap", [BACKUP, numbered(3), BACKUP + ".~x~", BACKUP + ".old"], "4"),
            ("beyond 32 bits", [BACKUP, numbered(2147483647)], "2147483648"),
            ("beyond 64 bits", [numbered(99999999999999999999)], "100000000000000000000"),
            ("leading zeros", [BACKUP, BACKUP + ".~0007~", BACKUP + ".~07~"], "8"),
        ]
        for name, others, number in cases:
            with self.subTest(name):
                scene = Scene(self)
                scene.database(sample())
                for other in others:
                    write_bytes(scene.path(other), OLD_BACKUP)
                backed_up(self, scene, backup=f"{BACKUP}.~{number}~")
                for other in others:
                    self.assertEqual(what_is_at(scene.path(other)), OLD_BACKUP)
                self.assertEqual(sorted(os.listdir(scene.work)),
                                 sorted([DATABASE, f"{BACKUP}.~{number}~", *others]))

    def test_a_missing_database_is_backed_up_as_the_empty_file_the_pass_makes(self):
        scene = Scene(self)
        backed_up(self, scene)
        self.assertEqual(what_is_at(scene.path(DATABASE)), b"")

    def test_without_the_option_no_backup_is_made(self):
        scene = Scene(self)
        scene.database(sample())
        self.assertEqual(run(plain(scene), scene.work).returncode, 0)
        self.assertEqual(sorted(os.listdir(scene.work)), [DATABASE])


def sparse_database(scene, pieces, length):
    """A database of `length` bytes that holds these (offset, bytes) pieces and holes between."""
    with open(scene.path(DATABASE), "wb") as f:
        for offset, data in pieces:
            f.seek(offset)
            f.write(data)
        f.truncate(length)
    with open(scene.path(DATABASE), "rb") as f:
        scene.original, scene.length = f.read(), length


SPARSE = 64 * 1024 * 1024


class BackupOfASparseDatabase(unittest.TestCase):
    def test_holes_stay_holes_on_a_disk_too_small_for_them(self):
        # 64 MiB of which a few blocks hold data, on a file system of 1 MiB: a copy that
        # filled the holes would not fit. Where the system cannot tell the data from the
        # holes, the copy takes all the bytes.
        head, middle, tail = (0, b"E:head"), (SPARSE // 2, b"mid e: x"), (SPARSE - 6, b"E:tail")
        cases = [
            # name, needs, pieces, launch
            ("a hole at the end", (ROOT, "unshare"), [head, middle], small_file_system("size=1m")),
            ("data at the end", (ROOT, "unshare"), [head, tail], small_file_system("size=1m")),
            ("no answer where the data lie", ("strace",), [head, middle, tail],
             under_strace("lseek", "error=EINVAL")),
        ]
        for name, needs, pieces, launch in cases:
            with self.subTest(name):
                reasons = [reason for reason in map(missing, needs) if reason]
                if reasons:
                    self.skipTest(reasons[0])
                scene = Scene(self)
                sparse_database(scene, pieces, SPARSE)
                backed_up(self, scene, launch=launch)
                self.assertEqual(what_is_at(scene.path(DATABASE)), converted(scene.original))


def linked_to_another_file_system(scene):
    """The database is a symbolic link to a file in /dev/shm, a file system apart from the
    folder; the reason, when there is none such here."""
    shm = "/dev/shm"
    if not os.path.isdir(shm) or os.stat(shm).st_dev == os.stat(scene.work).st_dev:
        return "/dev/shm is no file system apart from the test's folder"
    elsewhere = tempfile.mkdtemp(prefix="fdbutil-e2e-", dir=shm)
    scene.later(shutil.rmtree, elsewhere, True)
    target = os.path.join(elsewhere, DATABASE)
    write_bytes(target, sample())
    os.symlink(target, scene.path(DATABASE))
    scene.original = sample()
    return None


def database_beside(scene):
    scene.database(sample())


class BackupThroughMemory(unittest.TestCase):
    def test_a_copy_that_the_system_cannot_make_goes_through_memory(self):
        cases = [
            # name, needs, arrange (the reason when it cannot), launch
            ("database on another file system", (), linked_to_another_file_system, plain),
            ("no copy call in the system", ("strace",), database_beside,
             under_strace("copy_file_range", "error=ENOSYS", on_database=False)),
            ("no copy call in the file system", ("strace",), database_beside,
             under_strace("copy_file_range", "error=EOPNOTSUPP", on_database=False)),
        ]
        for name, needs, arrange, launch in cases:
            with self.subTest(name):
                reasons = [reason for reason in map(missing, needs) if reason]
                scene = Scene(self)
                reason = reasons[0] if reasons else arrange(scene)
                if reason:
                    self.skipTest(reason)
                backed_up(self, scene, launch=launch)
                self.assertEqual(what_is_at(os.path.realpath(scene.path(DATABASE))),
                                 converted(scene.original))


def on_btrfs_image(image, tracer=()):
    """The folder's files go to a btrfs file system in a loop image, the binary runs there,
    behind the `tracer` command when one is given, and the files and the backup's extent map
    come back for the checks. Only that file system is written back, before and after the
    run: a sync of the whole machine would write back the files of every other test as
    well."""
    def launch(scene):
        mounted = in_file_system_of_its_own(
            scene, 'mount -o loop "$IMAGE" "$SMALL"\n', prepare='sync --file-system "$SMALL"\n',
            after_run='sync --file-system .\n'
                      'if [ -e allfiles.dat.bak ]; then\n'
                      '  filefrag -v allfiles.dat.bak > "$ROOT/extents"\n'
                      'fi\n',
            IMAGE=image, ROOT=scene.root)
        mounted.prefix += list(tracer)
        if tracer:
            mounted.env.update(traced_environment())
        return mounted
    return launch


def btrfs_image(scene):
    """An empty btrfs image, or the reason why none can be had here."""
    for need in (ROOT, "mkfs.btrfs", "unshare", "filefrag", "losetup"):
        reason = missing(need)
        if reason:
            return None, reason
    if subprocess.run(["losetup", "-f"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return None, "no loop device can be set up"
    image = os.path.join(scene.root, "btrfs.img")
    with open(image, "wb") as f:
        f.truncate(128 * 1024 * 1024)
    made = subprocess.run(["mkfs.btrfs", "-q", image], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    if made.returncode != 0:
        return None, f"mkfs.btrfs failed: {made.stdout.decode(errors='replace')}"
    return image, None


class BackupOnBtrfs(unittest.TestCase):
    def test_backup_is_a_clone_that_shares_the_unchanged_data(self):
        # A megabyte with references in its first block only: the pass writes that block
        # anew, and the rest stays shared between the database and its backup. A clone that
        # the file system could make but that fails on the way stops the run before the pass,
        # and is not taken for one that cannot be made here, which a copy would stand in for.
        cases = [
            # name, tracer, exit status, stderr
            ("clone", (), 0, b""),
            ("clone that meets a device error",
             (*injecting_strace("ioctl", "error=EIO"), "-f"), 57,
             f"fdbutil: {BACKUP}: {IO_ERROR}\n".encode()),
        ]
        for name, tracer, code, errors in cases:
            with self.subTest(name):
                if tracer and missing("strace"):
                    self.skipTest(missing("strace"))
                scene = Scene(self)
                image, reason = btrfs_image(scene)
                if image is None:
                    self.skipTest(reason)
                data = bytearray(b"x" * (1024 * 1024))
                data[0:2], data[600:602] = b"E:", b"e:"
                scene.database(bytes(data))
                result = run(on_btrfs_image(image, tracer)(scene), scene.work,
                             arguments=["--backup"])
                if result.returncode == 32 and b"mount" in result.stderr:
                    self.skipTest(f"the image cannot be mounted: {result.stderr.decode()}")
                self.assertEqual((result.returncode, result.stderr), (code, errors))
                if code != 0:
                    self.assertEqual(sorted(os.listdir(scene.work)), [DATABASE])
                    self.assertEqual(what_is_at(scene.path(DATABASE)), scene.original)
                    continue
                self.assertEqual(what_is_at(scene.path(BACKUP)), scene.original)
                self.assertEqual(what_is_at(scene.path(DATABASE)), converted(scene.original, 2))
                with open(os.path.join(scene.root, "extents")) as f:
                    extents = f.read()
                self.assertRegex(extents, r"\bshared\b", "the backup shares no data:\n" + extents)


# Of the opens of the folder, the first reads the names of the pass's files, the second those
# of the backups, the third makes the file without a name; with the database's name watched
# too, its open comes third, between the last two.
UNNAMED_FILE_AMONG_FOLDER_OPENS = "error=EOPNOTSUPP:when=3"
UNNAMED_FILE_AMONG_DATABASE_AND_FOLDER_OPENS = "error=EOPNOTSUPP:when=4"


def without_unnamed_files(scene, *injections):
    """strace tells the program that the folder makes no files without a name, so that the
    copy is made under a temporary name, and injects the further faults given as (call,
    injection) pairs, on the backup's names."""
    injected = [("openat", UNNAMED_FILE_AMONG_FOLDER_OPENS), *injections]
    return Launch(["strace", "-qq", "-o", "/dev/null", "-f",
                   "-e", "trace=" + ",".join(call for call, _ in injected),
                   *[f"--inject={call}:{injection}" for call, injection in injected],
                   "-P", ".", "-P", BACKUP, "-P", numbered(1)],
                  traced_environment())


class BackupUnderATemporaryName(unittest.TestCase):
    def test_the_copy_is_named_and_its_temporary_name_removed(self):
        # The copy gets its name as a further one; where the file system keeps one name a
        # file (link fails with EPERM, as on FAT), the temporary name becomes the name, by a
        # rename that never replaces an older backup.
        cases = [
            # name, the further injections, an older backup beside, the new backup's name
            ("a further name", (), False, BACKUP),
            ("one name a file", (("link", "error=EPERM"),), False, BACKUP),
            ("one name a file, beside an older backup", (("link", "error=EPERM"),), True,
             numbered(1)),
        ]
        for name, injections, older, backup in cases:
            with self.subTest(name):
                reason = missing("strace")
                if reason:
                    self.skipTest(reason)
                scene = Scene(self)
                scene.database(sample())
                if older:
                    write_bytes(scene.path(BACKUP), OLD_BACKUP)
                backed_up(self, scene, backup=backup,
                          launch=lambda scene: without_unnamed_files(scene, *injections))
                self.assertEqual(sorted(os.listdir(scene.work)),
                                 sorted({DATABASE, BACKUP, backup}))
                self.assertEqual(what_is_at(scene.path(DATABASE)), converted(scene.original))
                if older:
                    self.assertEqual(what_is_at(scene.path(BACKUP)), OLD_BACKUP)


def old_backup_beside(data_of=sample):
    def arrange(scene):
        scene.database(data_of())
        write_bytes(scene.path(BACKUP), OLD_BACKUP)
    return arrange


def folder_without_writing(scene):
    old_backup_beside()(scene)
    os.chmod(scene.work, 0o555)
    scene.later(os.chmod, scene.work, 0o755)


def failing_once(call, error):
    """strace fails the first call of this kind, which the backup makes."""
    return under_strace(call, f"error={error}:when=1", on_database=False)


def failing_clone(error):
    """strace fails every ioctl: of those that the program makes in batch mode, the questions
    whether a standard stream is a terminal fail on a pipe anyway, and the other is the
    clone."""
    return under_strace("ioctl", f"error={error}", on_database=False)


# A 40 KiB database with an older backup beside it on file systems with little room.
def forty_kib():
    return (sample() * 20)[:40 * 1024]


FAILURES = [
    # name, needs, arrange, launch, code, message, the file and the reason beside the report
    ("read-only file system", (ROOT, "unshare"), old_backup_beside(), read_only_file_system, 70,
     "Permission denied", (BACKUP, "Read-only file system")),
    ("folder the user may not write", (ROOT, "setpriv"), folder_without_writing,
     without_privileges, 75, "Path/File access error", (BACKUP, "Permission denied")),
    ("file system too full for the copy", (ROOT, "unshare"), old_backup_beside(forty_kib),
     small_file_system("size=64k"), 61, "Disk full", (BACKUP, NO_SPACE)),
    ("no inode left for the copy", (ROOT, "unshare"), old_backup_beside(),
     small_file_system("size=1m,nr_inodes=3"), 67, "Too many files", (BACKUP, NO_SPACE)),
    # A clone that the file system began and could not finish is the backup's failure, as a
    # copy's would be; only a clone that cannot be made here is left to the copy.
    ("clone that meets a device error", ("strace",), old_backup_beside(), failing_clone("EIO"),
     57, "Device I/O error", (BACKUP, IO_ERROR)),
    ("clone that finds the disk full", ("strace",), old_backup_beside(), failing_clone("ENOSPC"),
     61, "Disk full", (BACKUP, NO_SPACE)),
    ("clone over the quota", ("strace",), old_backup_beside(), failing_clone("EDQUOT"), 61,
     "Disk full", (BACKUP, "Disk quota exceeded")),
    ("clone without memory", ("strace",), old_backup_beside(), failing_clone("ENOMEM"), 75,
     "Path/File access error", (BACKUP, "Cannot allocate memory")),
    ("copy that cannot be put on the disk", ("strace",), old_backup_beside(),
     failing_once("fsync", "EIO"), 57, "Device I/O error", (BACKUP, IO_ERROR)),
    ("name that cannot be given", ("strace",), old_backup_beside(),
     failing_once("linkat", "EACCES"), 75, "Path/File access error",
     (numbered(1), "Permission denied")),
    ("name that cannot be given to a copy under a temporary name", ("strace",),
     old_backup_beside(), lambda scene: without_unnamed_files(scene, ("link", "error=EACCES")),
     75, "Path/File access error", (numbered(1), "Permission denied")),
]


class BackupThatCannotBeMade(unittest.TestCase):
    def test_each_fault_reports_and_leaves_database_and_older_backup(self):
        for name, needs, arrange, launch, code, message, reason in FAILURES:
            with self.subTest(name):
                reasons = [reason for reason in map(missing, needs) if reason]
                if reasons:
                    self.skipTest(reasons[0])
                scene = Scene(self)
                arrange(scene)
                result = run(launch(scene), scene.work, arguments=["--backup"])
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertRegex(result.stdout, b"\\A" + re.escape(MENU_STREAM)
                                 + report_line(message) + b"\\Z")
                self.assertEqual(result.stderr.splitlines()[-1:],
                                 [("fdbutil: %s: %s" % reason).encode()])
                self.assertEqual(what_is_at(scene.path(DATABASE)), scene.original)
                self.assertEqual(what_is_at(scene.path(BACKUP)), OLD_BACKUP)
                self.assertEqual(sorted(os.listdir(scene.work)), [DATABASE, BACKUP])
                self.assertEqual(what_is_at(scene.path(NOTE_FILE)), ABSENT)


# Twelve pieces of the copy inside the system, each held up by strace for half a second after
# it is done.
SLOW_PIECES = 12
PIECE = 8 << 20


def slow_copy(scene, log, without_unnamed):
    """strace holds up the end of every copy inside the system and logs it, so that a
    termination meets the copy between two pieces; with `without_unnamed`, the copy is made
    under a temporary name."""
    temporary = ([f"--inject=openat:{UNNAMED_FILE_AMONG_DATABASE_AND_FOLDER_OPENS}", "-P", ".",
                  "-P", DATABASE] if without_unnamed else [])
    return Launch(["strace", "-qq", "-f", "-o", log, "-e", "trace=copy_file_range,openat",
                   "--inject=copy_file_range:delay_exit=500000", *temporary],
                  traced_environment())


def holds_a_copy_open(pid, scene):
    """Whether the program holds a file of its folder open besides the database: the copy."""
    try:
        targets = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
    except OSError:  # gone meanwhile
        return False
    return any(target.startswith(scene.work + "/") and target != scene.path(DATABASE)
               for target in targets)


class BackupEndedBySignal(unittest.TestCase):
    def test_termination_during_a_slow_copy_leaves_no_copy_behind(self):
        cases = [("copy without a name", False, False),
                 ("copy under a temporary name, beside an older backup", True, True)]
        for name, without_unnamed, older in cases:
            with self.subTest(name):
                reason = missing("strace")
                if reason:
                    self.skipTest(reason)
                scene = Scene(self)
                scene.database(bytes(range(256)) * (SLOW_PIECES * PIECE // 256))
                if older:
                    write_bytes(scene.path(BACKUP), OLD_BACKUP)
                log = os.path.join(scene.root, "trace")
                launch = slow_copy(scene, log, without_unnamed)

                def terminate_during_the_copy(pid):
                    pid = program_pid(pid)
                    wait_until(lambda: holds_a_copy_open(pid, scene), "the copy", TIMEOUT)
                    os.kill(pid, signal.SIGTERM)
                launch.during_pass = terminate_during_the_copy
                result = run(launch, scene.work, arguments=["--backup"])

                self.assertEqual(result.returncode, -signal.SIGTERM, result.stderr)
                self.assertEqual(sorted(os.listdir(scene.work)),
                                 [DATABASE, BACKUP] if older else [DATABASE])
                if older:
                    self.assertEqual(what_is_at(scene.path(BACKUP)), OLD_BACKUP)
                self.assertEqual(what_is_at(scene.path(DATABASE)), scene.original)
                with open(log) as f:
                    copied = sum(int(match.group(1)) for match in
                                 re.finditer(r"copy_file_range\(.*\) = (\d+)", f.read()))
                self.assertLess(copied, len(scene.original), "the copy stopped part way")
                print(f"{name}: {copied >> 20} MiB of {len(scene.original) >> 20} copied")


if __name__ == "__main__":
    e2e_main.main()
