"""The manual page renders with groff in the man macros without a single warning, as man
shows it and in its Windows form."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")
PAGE = os.path.join(SOURCE, "fdbutil.1")


class PageVersion(unittest.TestCase):
    def test_the_page_names_the_version_of_the_project(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(fdbutil VERSION (\S+)", f.read()).group(1)
        with open(PAGE) as f:
            title = f.readline()
        self.assertRegex(title, rf'^\.TH FDBUTIL 1 \S+ "fdbutil {re.escape(version)}" ')


# The page as man shows it, and in the form of the Windows build's manual, the page's text for
# Windows.
FORMS = {"terminal": ["-Tutf8"], "windows": ["-Tascii", "-rwindows=1"]}


@unittest.skipUnless(shutil.which("groff"), "groff is not installed")
class ManualPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        for form, options in FORMS.items():
            with self.subTest(form):
                result = subprocess.run(["groff", "-man", *options, "-ww", PAGE],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=60)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(), "")
                # Both forms show bold and underlined letters by overstriking them.
                text = re.sub(".\b", "", result.stdout.decode())
                for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES",
                                "EXIT STATUS", "ENVIRONMENT", "EXAMPLES", "NOTES", "SEE ALSO"]:
                    self.assertIn(f"\n{section}\n", text)


if __name__ == "__main__":
    e2e_main.main()
