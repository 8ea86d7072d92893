"""The zip that make package makes of the Windows build: one folder with the program, the
README, the licence and the manual page as plain text, made by CPack from the Windows build of
this test run into a folder of the test; the program from the zip runs under Wine."""

import os
import re
import subprocess
import unittest
import zipfile

from fdbutil_e2e import BINARY, program_command, scratch_dir

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(BINARY)
TIMEOUT = 600


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(fdbutil VERSION (\S+)", f.read()).group(1)


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = scratch_dir(cls)
        made = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                               "-B", cls.folder], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
        if made.returncode != 0:
            raise AssertionError("cpack failed:\n" + made.stdout.decode(errors="replace"))
        cls.top = f"fdbutil-{project_version()}-win64"
        cls.zip = os.path.join(cls.folder, cls.top + ".zip")

    def member(self, name):
        with zipfile.ZipFile(self.zip) as z:
            return z.read(f"{self.top}/{name}")

    def test_one_folder_with_the_program_the_readme_the_licence_and_the_manual(self):
        with zipfile.ZipFile(self.zip) as z:
            files = sorted(info.filename for info in z.infolist() if not info.is_dir())
        self.assertEqual(files, [f"{self.top}/{name}" for name in
                                 ("LICENSE", "README.md", "fdbutil.exe", "fdbutil.txt")])
        for name in ("README.md", "LICENSE"):
            with open(os.path.join(SOURCE, name), "rb") as f:
                self.assertEqual(self.member(name), f.read(), name)

    def test_manual_is_plain_text_with_cr_lf(self):
        text = self.member("fdbutil.txt")
        self.assertNotIn(b"\x1b", text, "no escape sequences")
        self.assertNotIn(b"\b", text, "no overstriking")
        lines = text.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "every line ends in CR LF")
        self.assertNotIn(b"\n", b"".join(lines), "no LF without CR")
        for section in [b"NAME", b"SYNOPSIS", b"OPTIONS", b"EXIT STATUS"]:
            self.assertIn(section, lines)

    def test_program_from_the_zip_runs(self):
        folder = scratch_dir(self)
        with zipfile.ZipFile(self.zip) as z:
            z.extract(f"{self.top}/fdbutil.exe", folder)
        program = os.path.join(folder, self.top, "fdbutil.exe")
        # The packed program is stripped: smaller than the one built, and the same program.
        self.assertLess(os.path.getsize(program), os.path.getsize(BINARY))
        command = program_command("--version")
        command[command.index(BINARY)] = program
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0)
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            copyright_line = next(line for line in f if line.startswith("Copyright "))
        self.assertTrue(result.stdout.startswith(
            f"fdbutil {project_version()}\n{copyright_line}".encode()), result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
