"""What make test reports of the tests that did not run: ctest shows an end-to-end file whose
every test skipped as skipped, and tools/skip_summary.py sums up the skips of the last run
of each build, by reason, with what brings them. Each run here is ctest's own, on a Release
and a sanitizer build configured below a temporary folder, with the binary under test in
the place of theirs; the machine without pyte is this one, with pyte hidden in a mount
namespace of its own."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import BINARY, scratch_dir

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SUMMARY = os.path.join(SOURCE, "tools", "skip_summary.py")
TIMEOUT = 600
SECOND_EMULATOR = r"^e2e\.console\.second_emulator_e2e$"
PYTE_MISSING = "pyte is not installed (Debian package python3-pyte)"

# In a mount namespace of its own, an empty tmpfs goes over each folder from which a Python
# of the build's or the system's imports pyte, until none does; then the command runs.
HIDE_PYTE = """\
for python in "$PYTHON" /usr/bin/python3; do
  command -v "$python" >/dev/null || continue
  while site=$("$python" -c 'import importlib.util, os, sys
spec = importlib.util.find_spec("pyte")
if spec is None:
    sys.exit(1)
print(os.path.dirname(os.path.dirname(spec.origin)))'); do
    mount -t tmpfs tmpfs "$site"
  done
done
exec "$@"
"""


def python_of(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("_Python3_EXECUTABLE:"):
                return line.rstrip("\n").partition("=")[2]
    raise AssertionError(f"no Python in the cache of {build}")


def pyte_importable(python):
    return subprocess.run([python, "-c", "import pyte"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def run(command, **options):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=TIMEOUT, **options)


class SkipSummary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = scratch_dir(cls)
        cls.builds = {}
        for name, options in (("release", ["-DCMAKE_BUILD_TYPE=Release"]),
                              ("sanitizer", ["-DCMAKE_BUILD_TYPE=Debug", "-DFDBUTIL_SANITIZE=ON"])):
            build = os.path.join(folder, name)
            configured = run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", *options])
            if configured.returncode != 0:
                raise AssertionError(f"configuring {name} failed:\n{configured.stdout}")
            # The tests of these builds run the binary under test.
            shutil.copy2(BINARY, os.path.join(build, "fdbutil"))
            cls.builds[name] = build

    def ctest(self, build, tests, hiding_pyte=False):
        command = ["ctest", "--test-dir", build, "-R", tests, "--output-on-failure"]
        python = python_of(build)
        if hiding_pyte and (pyte_importable(python) or pyte_importable("/usr/bin/python3")):
            if os.geteuid() != 0:
                self.skipTest("needs root to hide pyte in a mount namespace")
            command = ["unshare", "--mount", "--propagation", "private", "sh", "-e", "-c",
                       HIDE_PYTE, "sh", *command]
        result = run(command, env={**os.environ, "PYTHON": python})
        self.assertEqual(result.returncode, 0, result.stdout)
        return result.stdout

    def last_log(self, build):
        with open(os.path.join(build, "Testing", "Temporary", "LastTest.log")) as f:
            return f.read()

    def summary(self, *builds):
        result = run([sys.executable, SUMMARY, *builds])
        self.assertEqual(result.returncode, 0, result.stdout)
        return result.stdout

    def test_file_whose_every_test_skips_is_skipped_and_summed_up_by_reason(self):
        release, sanitizer = self.builds["release"], self.builds["sanitizer"]
        for build in (release, sanitizer):
            output = self.ctest(build, SECOND_EMULATOR, hiding_pyte=True)
            self.assertRegex(output, r"Test +#\d+: e2e\.console\.second_emulator_e2e \.+\*+Skipped")
            self.assertIn("The following tests did not run:", output)
            log = self.last_log(build)
            self.assertIn(f"skipped: OnPyte.test_each_row\n    because {PYTE_MISSING}\n", log)
            self.assertIn("Every test of this file was skipped.", log)
        self.assertEqual(self.summary(release, sanitizer),
                         f"\nSkipped in the Release build ({release}) and the sanitizer build "
                         f"({sanitizer}), by reason:\n"
                         f"\n  {PYTE_MISSING}\n"
                         "  brought by: apt-get install python3-pyte\n"
                         "    e2e.console.second_emulator_e2e: OnPyte.test_each_row"
                         "  [both builds]\n")

    def test_run_without_skips_says_so(self):
        release = self.builds["release"]
        output = self.ctest(release, r"^e2e\.program\.command_line_e2e$")
        self.assertIn("100% tests passed", output)
        self.assertNotIn("did not run", output)
        self.assertEqual(self.summary(release),
                         f"\nSkipped in the Release build ({release}): nothing; every test ran.\n")


if __name__ == "__main__":
    e2e_main.main()
