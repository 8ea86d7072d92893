"""The zip that make package makes of the Windows build: one folder with the program, its
README for Windows users, the licence and the manual in its Windows form, made by CPack from
the Windows build of this test run into a folder of the test and unpacked there. The texts
read as a Windows program's: ASCII with CR LF line ends, and Windows commands where the Linux
documents have theirs; the program runs from the unpacked folder under Wine, its usage and a
batch pass through cmd as the README shows them."""

import os
import re
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fdbutil_e2e import BINARY, RUNNER, program_command, read_bytes, scratch_dir, write_bytes

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(BINARY)
TIMEOUT = 600
CRLF = b"\r\n"

# What only Linux has or says: its commands, signals, terminal settings, files and manual
# sections.
LINUX_ONLY = [rb"\bcp ", rb"\bman ", rb"\bmake ", rb"\bprintf\b", rb"\bsed\b", rb"\bTERM\b",
              rb"\bSIG[A-Z]+", rb"ESCDELAY", rb"\bLC_[A-Z]+", rb"\bLANG\b", rb"nohup",
              rb"fcntl", rb"/dev/", rb"/tmp", rb"\$\?", rb"\b[a-z]+\([1-8]\)"]

# Each text of the zip, and what it must say in the words of Windows.
TEXTS = {
    "LICENSE.txt": [b"MIT License", b"Copyright (c) "],
    "README.txt": [b"copy allfiles.dat.bak allfiles.dat", b"echo 1x2| C:\\Tools\\fdbutil.exe",
                   b"--from=D --to=E", b"echo 1x2| C:\\Tools\\fdbutil.exe -n",
                   b"-C D:\\Catalogue", b"%ERRORLEVEL%", b"$LASTEXITCODE", b"143"],
    "fdbutil.txt": [b"copy allfiles.dat.bak allfiles.dat", b"echo 1x2| fdbutil",
                    b"%ERRORLEVEL%", b"143", b"Ctrl-Break", b"README.txt",
                    b"-n --from=D --to=E > preview.txt"],
}

HELP_SAYS = [b"copy allfiles.dat.bak allfiles.dat", b"echo 1x2| fdbutil.exe > log.txt",
             b"See fdbutil.txt."]

MENU_TITLE = b"Velmarion File Database Util"


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(fdbutil VERSION (\S+)", f.read()).group(1)


def windows_path(path):
    """The path as Windows programs under Wine name it: on the drive that is the root."""
    return "Z:" + path.replace("/", "\\")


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
        cls.unpacked = os.path.join(cls.folder, "unpacked")
        with zipfile.ZipFile(cls.zip) as z:
            z.extractall(cls.unpacked)
        cls.program = os.path.join(cls.unpacked, cls.top, "fdbutil.exe")

    def member(self, name):
        return read_bytes(os.path.join(self.unpacked, self.top, name))

    def run_program(self, *arguments):
        command = program_command(*arguments)
        command[command.index(BINARY)] = self.program
        return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIMEOUT)

    def test_one_folder_with_the_program_the_readme_the_licence_and_the_manual(self):
        with zipfile.ZipFile(self.zip) as z:
            files = sorted(info.filename for info in z.infolist() if not info.is_dir())
        self.assertEqual(files, [f"{self.top}/{name}" for name in
                                 ("LICENSE.txt", "README.txt", "fdbutil.exe", "fdbutil.txt")])
        # The README is its source with the version filled in and CR LF line ends, and so is
        # the licence.
        source = read_bytes(os.path.join(SOURCE, "windows", "README.txt"))
        self.assertEqual(self.member("README.txt"),
                         source.replace(b"@PROJECT_VERSION@", project_version().encode())
                         .replace(b"\n", CRLF))
        self.assertIn(f"This folder, {self.top}, holds:".encode(), self.member("README.txt"))
        self.assertEqual(self.member("LICENSE.txt"),
                         read_bytes(os.path.join(SOURCE, "LICENSE")).replace(b"\n", CRLF))

    def test_texts_are_ascii_with_cr_lf_in_the_words_of_windows(self):
        for name, says in TEXTS.items():
            with self.subTest(name):
                text = self.member(name)
                lines = text.split(CRLF)
                self.assertEqual(lines[-1], b"", "the last line ends in CR LF")
                for number, line in enumerate(lines, 1):
                    self.assertRegex(line, rb"^[ -~]*$",
                                     f"line {number}: only printable ASCII between line ends")
                for linux in LINUX_ONLY:
                    self.assertNotRegex(text, linux)
                for part in says:
                    self.assertIn(part, text)
        for section in [b"NAME", b"SYNOPSIS", b"OPTIONS", b"KEYS", b"EXIT STATUS", b"FILES",
                        b"NOTES", b"EXAMPLES"]:
            self.assertIn(section, self.member("fdbutil.txt").split(CRLF))

    def test_help_of_the_program_from_the_zip_is_in_the_words_of_windows(self):
        result = self.run_program("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.split(CRLF)
        self.assertEqual(lines[-1], b"", "the last line ends in CR LF")
        self.assertNotIn(b"\n", b"".join(lines), "no LF without CR")
        self.assertNotIn(b"\r", b"".join(lines), "no CR without LF")
        for part in HELP_SAYS:
            self.assertIn(part, result.stdout)
        for linux in LINUX_ONLY:
            self.assertNotRegex(result.stdout, linux)

    def test_program_from_the_zip_is_the_stripped_build(self):
        self.assertLess(os.path.getsize(self.program), os.path.getsize(BINARY))
        result = self.run_program("--version")
        self.assertEqual(result.returncode, 0)
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            copyright_line = next(line for line in f if line.startswith("Copyright "))
        self.assertTrue(result.stdout.startswith(
            f"fdbutil {project_version()}\r\n{copyright_line.rstrip()}\r\n".encode()),
            result.stdout)

    def test_batch_pass_through_cmd_as_the_readme_shows_it(self):
        # The command line for cmd, and the menus of the log: echo sends the keys and CR LF,
        # which 2 leaves unread; without the x, 2 answers the report and the CR and the LF
        # paint the menu again.
        rows = [
            ("echo 1x2| {program} > log.txt", 2),
            ("echo 1x2| {program} -C {database} > {database}\\log.txt", 2),
            ("echo 12| {program} > log.txt", 4),
        ]
        for line, menus in rows:
            with self.subTest(line):
                folder = scratch_dir(self)
                database = os.path.join(folder, "allfiles.dat")
                write_bytes(database, b"E:\\GAMES\\DOOM.EXE\r\ne:\\TOOLS\r\n")
                command = line.format(program=windows_path(self.program),
                                      database=windows_path(folder))
                # Where -C names the folder, cmd runs in the folder of the program.
                cwd = os.path.dirname(self.program) if "-C" in line else folder
                result = subprocess.run([*RUNNER, "cmd", "/c", command], cwd=cwd,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=TIMEOUT)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(read_bytes(database), b"F:\\GAMES\\DOOM.EXE\r\nF:\\TOOLS\r\n")
                log = read_bytes(os.path.join(folder, "log.txt"))
                self.assertIn(b"    NORMAL END" + CRLF, log)
                self.assertIn(b"    TOTAL CHANGES NORMAL =  2 " + CRLF, log)
                self.assertEqual(log.count(MENU_TITLE), menus)

    def test_preview_of_other_letters_through_cmd_as_the_readme_shows_it(self):
        folder = scratch_dir(self)
        database = os.path.join(folder, "allfiles.dat")
        data = b"D:\\GAMES\\DOOM.EXE\r\nd:\\TOOLS\r\nE:\\OLD\r\n"
        write_bytes(database, data)
        command = f"echo 1x2| {windows_path(self.program)} -n --from=D --to=E > preview.txt"
        result = subprocess.run([*RUNNER, "cmd", "/c", command], cwd=folder,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read_bytes(database), data)
        log = read_bytes(os.path.join(folder, "preview.txt"))
        self.assertIn(b"This will only change D: to E: in your database." + CRLF, log)
        self.assertIn(b"    TOTAL CHANGE WITH ADJUST =  0 " + CRLF
                      + b"    NOTHING WRITTEN: PREVIEW ONLY" + CRLF, log)
        self.assertIn(b"    TOTAL CHANGES NORMAL =  2 " + CRLF, log)
        self.assertEqual(sorted(os.listdir(folder)), ["allfiles.dat", "preview.txt"])


if __name__ == "__main__":
    e2e_main.main()
