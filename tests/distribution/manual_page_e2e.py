"""The manual page renders with groff in the man macros without a single warning."""

import os
import re
import shutil
import subprocess
import unittest

PAGE = os.path.join(os.path.dirname(__file__), "..", "..", "fdbutil.1")


@unittest.skipUnless(shutil.which("groff"), "groff is not installed")
class ManualPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", PAGE], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode(), "")
        # The terminal form shows bold and underlined letters by overstriking them.
        text = re.sub(".\b", "", result.stdout.decode())
        for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES",
                        "EXIT STATUS", "ENVIRONMENT", "EXAMPLES", "NOTES"]:
            self.assertIn(f"\n{section}\n", text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
