"""The make targets that a user runs, in one script, since they share the Release build of the
source tree: make install and make uninstall into a staging folder given as DESTDIR, under the
default prefix and under another; make package, whose Debian package installs with dpkg, runs
and is removed again, as root on a machine that has no fdbutil yet; and make demo."""

import filecmp
import glob
import os
import re
import shutil
import subprocess
import time
import unittest

from fdbutil_e2e import MENU_STREAM, scratch_dir

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
# make install works on the Release build of the source tree, whatever build runs the tests.
BUILT = os.path.join(SOURCE, "build", "fdbutil")
TIMEOUT = 600


def make(*arguments):
    result = subprocess.run(["make", "-C", SOURCE, *arguments], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"make {' '.join(arguments)} failed:\n"
                             + result.stdout.decode(errors="replace"))
    return result.stdout.decode(errors="replace")


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in files)


class InstallAndUninstall(unittest.TestCase):
    ROWS = [
        # make arguments beyond DESTDIR, and the prefix they install under
        ([], "usr/local"),
        (["PREFIX=/opt/fdbutil"], "opt/fdbutil"),
    ]

    def test_each_file_goes_where_it_belongs_and_uninstall_leaves_none(self):
        for arguments, prefix in self.ROWS:
            with self.subTest(prefix=prefix):
                staging = scratch_dir(self)
                make("install", f"DESTDIR={staging}", *arguments)
                root = os.path.join(staging, prefix)
                placed = {
                    "bin/fdbutil": BUILT,
                    "share/man/man1/fdbutil.1": os.path.join(SOURCE, "fdbutil.1"),
                    "share/doc/fdbutil/README.md": os.path.join(SOURCE, "README.md"),
                }
                self.assertEqual(files_below(staging),
                                 sorted(os.path.join(prefix, name) for name in placed))
                for name, origin in placed.items():
                    self.assertTrue(filecmp.cmp(os.path.join(root, name), origin, shallow=False),
                                    name)
                program = os.path.join(root, "bin", "fdbutil")
                self.assertTrue(os.access(program, os.X_OK))
                version = subprocess.run([program, "--version"], stdout=subprocess.PIPE,
                                         timeout=TIMEOUT)
                self.assertRegex(version.stdout, rb"^fdbutil \d+\.\d+\.\d+\n$")

                make("uninstall", f"DESTDIR={staging}", *arguments)
                self.assertEqual(files_below(staging), [])
                self.assertFalse(os.path.exists(os.path.join(root, "share", "doc", "fdbutil")))


PACKAGED = ["/usr/bin/fdbutil", "/usr/share/man/man1/fdbutil.1",
            "/usr/share/doc/fdbutil/README.md"]


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=TIMEOUT)


def dpkg(*arguments):
    """dpkg, waiting while another package manager holds its lock."""
    deadline = time.monotonic() + 300
    while True:
        result = run("dpkg", *arguments)
        if not (result.returncode != 0 and b"lock" in result.stdout
                and time.monotonic() < deadline):
            return result
        time.sleep(1)


def why_no_package_test():
    """The reason why the package cannot be tried here, or None."""
    if os.geteuid() != 0:
        return "installing a package needs root"
    for tool in ("dpkg", "dpkg-deb", "dpkg-shlibdeps"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    # A machine that has fdbutil already keeps it: the test neither replaces nor removes it.
    if run("dpkg-query", "-W", "-f=${Status}", "fdbutil").stdout.startswith(b"install"):
        return "the fdbutil package is installed on this machine"
    present = [path for path in PACKAGED + ["/usr/share/doc/fdbutil"] if os.path.lexists(path)]
    if present:
        return f"{present[0]} exists on this machine"
    return None


class Package(unittest.TestCase):
    def test_package_installs_runs_and_is_removed(self):
        reason = why_no_package_test()
        if reason:
            self.skipTest(reason)
        # make package stages an install of its own; what make install did stays removable.
        staging = scratch_dir(self)
        make("install", f"DESTDIR={staging}")
        for old in glob.glob(os.path.join(SOURCE, "build", "fdbutil_*.deb")):
            os.remove(old)
        make("package")
        make("uninstall", f"DESTDIR={staging}")
        self.assertEqual(files_below(staging), [])
        packages = glob.glob(os.path.join(SOURCE, "build", "fdbutil_*.deb"))
        self.assertEqual(len(packages), 1, packages)
        package = packages[0]

        control = run("dpkg-deb", "--field", package, "Package", "Depends").stdout.decode()
        self.assertRegex(control, r"(?m)^Package: fdbutil$")
        for library in ("libc6", "libstdc++6"):
            self.assertRegex(control, rf"Depends:.*\b{re.escape(library)} \(>= [0-9.]+\)")
        contents = run("dpkg-deb", "--contents", package).stdout.decode()
        for path in PACKAGED:
            self.assertIn("." + path + "\n", contents)

        self.addCleanup(dpkg, "--purge", "fdbutil")
        installed = dpkg("-i", package)
        self.assertEqual(installed.returncode, 0, installed.stdout.decode(errors="replace"))
        version = run("/usr/bin/fdbutil", "--version")
        self.assertRegex(version.stdout, rb"^fdbutil \d+\.\d+\.\d+\n$")
        removed = dpkg("--purge", "fdbutil")
        self.assertEqual(removed.returncode, 0, removed.stdout.decode(errors="replace"))
        self.assertEqual([path for path in PACKAGED + ["/usr/share/doc/fdbutil"]
                          if os.path.lexists(path)], [])
        self.assertFalse(run("dpkg-query", "-W", "-f=${Status}", "fdbutil")
                         .stdout.startswith(b"install"))


class Demo(unittest.TestCase):
    def test_demo_tells_what_comes_before_the_menu_of_a_large_sample(self):
        # Without a terminal it waits for no Enter, and the end of the input ends the menu.
        output = make("--no-print-directory", "demo")
        announcement = output.find("fdbutil starts in demo/ with its menu")
        self.assertGreaterEqual(announcement, 0, output)
        self.assertGreater(output.find(MENU_STREAM.decode()), announcement)
        with open(os.path.join(SOURCE, "demo", "allfiles.dat"), "rb") as f:
            sample = f.read()
        self.assertGreaterEqual(len(sample), 16 * 1024 * 1024)
        self.assertGreater(sample.count(b"E:"), 100_000)


if __name__ == "__main__":
    unittest.main(verbosity=2)
