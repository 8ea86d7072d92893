"""The end-to-end files that show the program in tmux, each run by itself with `python3 FILE`,
as the user nobody, whose login shell is nologin, with SHELL unset and without PYTHONPATH.
tmux hands a command of one word to the user's login shell, so each pane must start its own
/bin/sh; and a file must find the shared test code without help."""

import glob
import os
import pwd
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import BINARY, scratch_dir

TESTS = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
TIMEOUT = 600
# The variables passed on to the files as they are: the locale, and the sanitizers' options,
# so that a report of theirs still fails the file.
PASSED_ON = ("LANG", "LC_ALL", "LC_CTYPE", "ASAN_OPTIONS", "UBSAN_OPTIONS")
STANDARD_PATH = "/usr/local/bin:/usr/bin:/bin"


def files_in_tmux():
    """Every end-to-end file of the Linux build that starts the program in a tmux pane."""
    found = []
    for path in sorted(glob.glob(os.path.join(TESTS, "*", "*_e2e.py"))):
        with open(path) as f:
            if not path.endswith("_wine_e2e.py") and re.search(r"\bTmux\(", f.read()):
                found.append(path)
    return found


def nologin_user():
    """The user nobody, or why the files cannot run as that user here."""
    if os.geteuid() != 0:
        return None, "needs root to run the files as the user nobody"
    try:
        entry = pwd.getpwnam("nobody")
    except KeyError:
        return None, "this system has no user nobody"
    if os.path.basename(entry.pw_shell) != "nologin":
        return None, f"the login shell of the user nobody is {entry.pw_shell}, not nologin"
    return entry, None


class NologinUser(unittest.TestCase):
    def setUp(self):
        self.user, reason = nologin_user()
        if reason:
            self.skipTest(reason)
        if not shutil.which("setpriv"):
            self.skipTest("needs setpriv to run the files as the user nobody")
        self.python = shutil.which("python3", path=STANDARD_PATH)
        if not self.python:
            self.skipTest(f"the user nobody finds no python3 on {STANDARD_PATH}")
        # The user's own temporary folder, inside the test's.
        folder = scratch_dir(self)
        os.chmod(folder, 0o711)
        self.temporary = os.path.join(folder, "tmp")
        os.mkdir(self.temporary)
        os.chown(self.temporary, self.user.pw_uid, self.user.pw_gid)
        self.logs = folder
        probe = self.as_user([self.python, "-c", "import os, sys; sys.exit(not (os.access("
                              "sys.argv[1], os.R_OK) and os.access(sys.argv[2], os.X_OK)))",
                              __file__, BINARY])
        if self.finish(probe) != 0:
            self.skipTest("the user nobody cannot read the tests or run the binary here")

    def as_user(self, command, output=subprocess.DEVNULL):
        """Starts the command as the user, with only the variables that a user starting it by
        hand would have: no SHELL, so that tmux takes the login shell of the user's entry."""
        environment = {"PATH": STANDARD_PATH, "HOME": self.user.pw_dir, "USER": "nobody",
                       "LOGNAME": "nobody", "TMPDIR": self.temporary, "FDBUTIL_BINARY": BINARY,
                       "PYTHONDONTWRITEBYTECODE": "1"}
        environment.update({name: os.environ[name] for name in PASSED_ON if name in os.environ})
        return subprocess.Popen(["setpriv", f"--reuid={self.user.pw_uid}",
                                 f"--regid={self.user.pw_gid}", "--clear-groups", *command],
                                cwd="/", env=environment, stdin=subprocess.DEVNULL,
                                stdout=output, stderr=subprocess.STDOUT)

    def finish(self, process):
        """The exit status of a process of the user; one that outlives the timeout is
        killed."""
        try:
            return process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise

    def test_each_file_in_tmux_passes_as_the_user_nobody(self):
        files = files_in_tmux()
        self.assertTrue(files, "no end-to-end file uses tmux")
        # One after another, as each would run by itself: their screens wait for seconds at
        # most, which a machine busy with all of them at once might not give.
        for path in files:
            with self.subTest(os.path.relpath(path, TESTS)):
                with open(os.path.join(self.logs, os.path.basename(path) + ".log"), "w+b") as log:
                    status = self.finish(self.as_user([self.python, path], output=log))
                    log.seek(0)
                    self.assertEqual(status, 0, log.read().decode(errors="replace")[-6000:])


if __name__ == "__main__":
    e2e_main.main()
