"""Text from outside shown, never obeyed, in the character set of the locale: the NO87 line on
standard output and an argument in the line on standard error follow the same rules. In
UTF-8 every byte that is no part of a valid sequence is shown as \\xHH, and so are both bytes
of the C1 characters U+0080 to U+009F; in the C and POSIX locales every byte from 0x80 up;
in an 8-bit set the bytes 0x80 to 0x9F, its C1 codes. C0 codes and DEL are ^@ to ^_ and ^?
everywhere."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from built_locales import build_locales
from fdbutil_e2e import MENU_STREAM, run_batch, scratch_dir

LATIN1 = "en_US.ISO-8859-1"

# The locale, the text from outside, and how it is shown.
TABLE = [
    ("C.UTF-8", b"\xc2\x9b?1000h", rb"\xC2\x9B?1000h"),
    ("C.UTF-8", b"x\x9b?1000h", rb"x\x9B?1000h"),
    ("C.UTF-8", b"\x9c\x9d", rb"\x9C\x9D"),
    ("C.UTF-8", b"caf\xe9", rb"caf\xE9"),
    ("C.UTF-8", b"\xe2\x95", rb"\xE2\x95"),
    ("C.UTF-8", b"\xc0\x9b", rb"\xC0\x9B"),
    ("C.UTF-8", "caf\u00e9 \u2554".encode(), "caf\u00e9 \u2554".encode()),
    ("C.UTF-8", b"\x1b[2J\x7f", b"^[[2J^?"),
    ("C", b"x\x9b?1000h", rb"x\x9B?1000h"),
    ("C", b"\xc2\xa0\xc2\x9b", rb"\xC2\xA0\xC2\x9B"),
    ("C", "caf\u00e9".encode(), rb"caf\xC3\xA9"),
    ("POSIX", b"\x9c\xff", rb"\x9C\xFF"),
    ("C", b"\x1b[2J\x7f", b"^[[2J^?"),
    (LATIN1, b"x\x9b?1000h", rb"x\x9B?1000h"),
    (LATIN1, b"\x80\x9f", rb"\x80\x9F"),
    (LATIN1, b"\xc2\x9b", b"\xc2" + rb"\x9B"),
    (LATIN1, b"caf\xe9 \xa0\xff", b"caf\xe9 \xa0\xff"),
    (LATIN1, b"\x1b[2J\x7f", b"^[[2J^?"),
]


def as_environment_text(value):
    """The bytes as a text that the environment and the arguments of a process carry exactly."""
    return os.fsdecode(value)


class ShownInEachLocale(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.locales, cls.no_locales = build_locales(cls, [(LATIN1, "en_US", "ISO-8859-1")])

    def locale(self, name):
        if name != LATIN1:
            return {"LC_ALL": name}
        if not self.locales:
            self.skipTest(self.no_locales)
        return {"LOCPATH": self.locales, "LC_ALL": name}

    def test_the_no87_line(self):
        folder = scratch_dir(self)
        for name, value, shown in TABLE:
            with self.subTest(locale=name, value=value):
                environment = {**self.locale(name), "NO87": as_environment_text(value)}
                result = run_batch(b"2", folder, env=environment)
                self.assertEqual(result.stdout, shown + b"\r\n" + MENU_STREAM)

    def test_an_argument_in_the_line_on_standard_error(self):
        folder = scratch_dir(self)
        for name, value, shown in TABLE:
            with self.subTest(locale=name, value=value):
                result = run_batch(b"", folder, env=self.locale(name),
                                   arguments=("-C", as_environment_text(value)))
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr,
                                 b"fdbutil: cannot enter '" + shown +
                                 b"': No such file or directory\n")


if __name__ == "__main__":
    e2e_main.main()
