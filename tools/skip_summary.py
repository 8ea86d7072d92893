"""The summary at the end of make test: every test and sub-test that did not run in the last
ctest run of each build folder given, grouped by the reason, with what brings it.

    python3 tools/skip_summary.py BUILD_DIR...

It reads ctest's log of the run, Testing/Temporary/LastTest.log, where each test's output
names what it skipped: an end-to-end file lists each skipped test with its reason
(tests/support/e2e_main.py), and GoogleTest prints its reason before "[  SKIPPED ]"."""

import collections
import os
import re
import sys

# The form of an end-to-end file's list comes from its runner, which leaves no compiled copy
# in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))

from e2e_main import REASON_LINE, SKIPPED_LINE  # noqa: E402

LOG = os.path.join("Testing", "Temporary", "LastTest.log")

# Each test of the log begins with this line, its name after it; its output follows.
TEST_START = re.compile(r"^\d+/\d+ Testing: ", re.MULTILINE)
OUTPUT = re.compile(r"^Output:\n-+\n(.*?)^<end of output>$", re.MULTILINE | re.DOTALL)
SKIPPED_FILE_TEST = re.compile(f"^{re.escape(SKIPPED_LINE)}(.*)\n{re.escape(REASON_LINE)}(.*)$",
                               re.MULTILINE)
SKIPPED_GTEST = re.compile(r"^[^\n]*: Skipped\n(.*?)^\[  SKIPPED \] \S+ \(\d+ ms\)$",
                           re.MULTILINE | re.DOTALL)

# The package of each program that a test may need.
PACKAGES = {
    "chattr": "e2fsprogs", "filefrag": "e2fsprogs", "findmnt": "util-linux",
    "groff": "groff-base", "localedef": "locales", "losetup": "mount",
    "mkfs.btrfs": "btrfs-progs", "mkfs.exfat": "exfatprogs", "mkfs.ext4": "e2fsprogs",
    "mkfs.vfat": "dosfstools", "mkfs.xfs": "xfsprogs", "mount.exfat-fuse": "exfat-fuse",
    "prlimit": "util-linux", "setpriv": "util-linux", "strace": "strace", "tmux": "tmux",
    "unshare": "util-linux", "valgrind": "valgrind", "xfs_io": "xfsprogs",
}
MISSING_PROGRAM = re.compile(r"\bneeds (\S+)|^(\S+) is not installed|^(\S+) cannot build")

# What brings the tests of a reason, by a pattern of the reason; the first that matches.
BRINGERS = [
    (r"^only in CI", "CI=true, as root, on a machine without an fdbutil package"),
    (r"\broot\b", "run as root"),
    (r"pyte", "apt-get install python3-pyte"),
    (r"AddressSanitizer|sanitizer", "nothing: the Release build runs them"),
    (r"^the kernel has no (\S+)", r"a kernel with the \1 file system"),
    (r"ext4 does not fold case", "a kernel whose ext4 folds case (CONFIG_UNICODE)"),
    (r"loop device", "a free loop device, as root"),
    (r"immutable flag", "TMPDIR on ext4, XFS or btrfs"),
    (r"runs no programs", "TMPDIR on a file system mounted without noexec"),
    (r"^/dev/shm is no file system", "a /dev/shm that is a tmpfs of its own"),
    (r"user nobody", "a user nobody whose login shell is /usr/sbin/nologin, and who may "
                     "read the source tree and the build"),
]


def what_brings(reason):
    for pattern, bringer in BRINGERS:
        found = re.search(pattern, reason)
        if found:
            return found.expand(bringer)
    program = MISSING_PROGRAM.search(reason)
    if program:
        name = next(filter(None, program.groups()))
        return f"apt-get install {PACKAGES.get(name, name)}"
    return "not known here: see the reason"


def build_name(folder):
    """The build as the summary names it: the sanitizer build, or by its build type."""
    cache = {}
    try:
        with open(os.path.join(folder, "CMakeCache.txt")) as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                cache[name.partition(":")[0]] = value
    except FileNotFoundError:
        pass
    if cache.get("FDBUTIL_SANITIZE", "").upper() in ("ON", "TRUE", "1"):
        return "sanitizer build"
    return f"{cache.get('CMAKE_BUILD_TYPE') or 'default'} build"


def skips_in_log(text):
    """(test, sub-test or "", reason) for each test of the log that did not run."""
    for block in TEST_START.split(text)[1:]:
        name = block.partition("\n")[0].strip()
        output = OUTPUT.search(block)
        output = output.group(1) if output else ""
        for test, reason in SKIPPED_FILE_TEST.findall(output):
            yield name, test, reason
        for message in SKIPPED_GTEST.findall(output):
            yield name, "", " ".join(message.split()) or "no reason given"


def main(folders):
    labels = [build_name(folder) for folder in folders]
    # reason -> test -> the labels of the builds that skipped it
    skipped = collections.defaultdict(lambda: collections.defaultdict(list))
    for folder, label in zip(folders, labels):
        try:
            with open(os.path.join(folder, LOG), errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            print(f"skip_summary.py: {folder}: no test run recorded ({LOG})", file=sys.stderr)
            return 1
        for name, test, reason in skips_in_log(text):
            skipped[reason][f"{name}: {test}" if test else name].append(label)
    builds = " and ".join(f"the {label} ({folder})" for label, folder in zip(labels, folders))
    print()
    if not skipped:
        print(f"Skipped in {builds}: nothing; every test ran.")
        return 0
    print(f"Skipped in {builds}, by reason:")
    every = "both builds" if len(folders) == 2 else "every build"
    for reason in sorted(skipped):
        print(f"\n  {reason}\n  brought by: {what_brings(reason)}")
        for test, where in sorted(skipped[reason].items()):
            builds_of_test = every if len(where) == len(folders) else " and ".join(where)
            print(f"    {test}" + (f"  [{builds_of_test}]" if len(folders) > 1 else ""))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
