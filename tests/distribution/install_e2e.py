"""make install and make uninstall, as a user runs them: into a staging folder given as DESTDIR,
under the default prefix and under another."""

import filecmp
import os
import subprocess
import unittest

from fdbutil_e2e import scratch_dir

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
# make install works on the Release build of the source tree, whatever build runs the tests.
BUILT = os.path.join(SOURCE, "build", "fdbutil")
TIMEOUT = 600


def make(*arguments):
    result = subprocess.run(["make", "-C", SOURCE, *arguments], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=TIMEOUT)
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
