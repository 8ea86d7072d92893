"""The program on terminals whose locale has another character set than UTF-8, driven in a
real terminal (tmux). The terminal must receive the frame and bar in its own character set,
or as ASCII look-alikes, and never a byte from 0x80 to 0x9F, which it would obey as a control
code; keys typed in that set must not act as other keys."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from fdbutil_e2e import BINARY, Tmux, menu_screen_rows, requires_tmux, scratch_dir, wait_until
from progress_screen import BOTTOM_BORDER_ROW, TOP_BORDER_ROW, track_row

DATABASE = "allfiles.dat"
# Every block written back 512 times: the pass lasts long enough to paint the bar growing.
DENSE_BLOCKS = 200
REPORT_END = " " * 23 + "All done hit any key to continue."

# Locales that the tests build for themselves, as (name, source, character set).
LOCALES = [
    ("en_US.ISO-8859-1", "en_US", "ISO-8859-1"),
    ("ru_RU.KOI8-R", "ru_RU", "KOI8-R"),
    ("en_US.CP1252", "en_US", "CP1252"),
    ("zh_CN.GB18030", "zh_CN", "GB18030"),
]

# How each frame and bar character of the code page shows where the set lacks it.
LOOK_ALIKES = str.maketrans("\u2554\u2557\u255a\u255d\u2567\u2550\u2551\u2593\u2591",
                            "+++++-|#.")


def build_locales():
    """The locales, built into a folder of their own; None, with the reason, if they cannot
    be built here."""
    if not shutil.which("localedef"):
        return None, "localedef is not installed"
    folder = tempfile.mkdtemp(prefix="fdbutil-locales-")
    for name, source, charset in LOCALES:
        built = subprocess.run(["localedef", "-i", source, "-f", charset,
                                os.path.join(folder, name)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if not os.path.isdir(os.path.join(folder, name)):
            shutil.rmtree(folder, True)
            return None, f"localedef cannot build {name}: {built.stderr.strip()[:200]}"
    return folder, None


def frames(output, codec):
    """Plays what the program sent through an 80x25 terminal of that character set and gives
    the rows of text after each frame the painter sent (each ends with an SGR reset)."""
    cells = [[" "] * 80 for _ in range(25)]
    row = column = 0
    for sequence, params, final, text in re.findall(
            rb"(\x1b\[([0-9;?]*)([A-Za-z]))|([^\x1b]+)", output):
        if text:
            for character in text.decode(codec):
                if character == "\r":
                    column = 0
                elif character == "\n":
                    row = min(row + 1, 24)
                elif column < 80:
                    cells[row][column] = character
                    column += 1
        elif final == b"H":
            numbers = [int(p) for p in params.split(b";")] if params else [1, 1]
            row, column = numbers[0] - 1, numbers[1] - 1
        elif final == b"J":
            cells = [[" "] * 80 for _ in range(25)]
        elif final == b"m" and params == b"0":
            yield ["".join(line) for line in cells]


def control_bytes(output):
    return sorted({byte for byte in output if 0x80 <= byte <= 0x9F})


@requires_tmux
class CharacterSets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.locales, cls.no_locales = build_locales()

    @classmethod
    def tearDownClass(cls):
        if cls.locales:
            shutil.rmtree(cls.locales, True)

    def start(self, environment, database):
        """Runs the program in tmux with that environment, with every byte it sends
        recorded from its start."""
        self.dir = scratch_dir(self)
        self.database = os.path.join(self.dir, DATABASE)
        with open(self.database, "wb") as f:
            f.write(database)
        settings = " ".join(f"{key}='{value}'" for key, value in environment.items())
        # The program starts once the recording is in place.
        tmux = Tmux(self, self.dir, command=f"read -r _; env -u LANG -u LC_CTYPE {settings} {BINARY}")
        tmux.record_output()
        tmux.send("Enter")
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu")
        return tmux

    def built(self, locale):
        if not self.locales:
            self.skipTest(self.no_locales)
        return {"LOCPATH": self.locales, "LC_ALL": locale}

    def run_pass(self, environment):
        tmux = self.start(environment, b"E:" * 512 * DENSE_BLOCKS)
        tmux.send("1")
        tmux.wait_for_text(10, REPORT_END, timeout=60)
        tmux.send("x")
        tmux.wait_for(lambda rows: rows == menu_screen_rows(), what="the menu after the report")
        tmux.send("2")
        self.assertEqual(tmux.exit_status(), 0)
        return tmux.output()

    def test_frame_and_bar_in_the_terminal_character_set(self):
        cases = [
            ("C locale: UTF-8", {"LC_ALL": "C"}, "utf-8", {}),
            ("UTF-8 locale", {"LC_ALL": "C.UTF-8"}, "utf-8", {}),
            ("a locale that is not installed: as C", {"LC_ALL": "xx_XX.ISO-8859-1"}, "utf-8", {}),
            ("Latin-1: look-alikes", "en_US.ISO-8859-1", "latin-1", LOOK_ALIKES),
            ("CP1252: look-alikes", "en_US.CP1252", "cp1252", LOOK_ALIKES),
            # KOI8-R has the double lines, but its shades lie in 0x80-0x9F.
            ("KOI8-R: its lines, look-alike shades", "ru_RU.KOI8-R", "koi8-r",
             str.maketrans("\u2593\u2591", "#.")),
            ("GB18030: look-alikes", "zh_CN.GB18030", "gb18030", LOOK_ALIKES),
        ]
        for name, locale, codec, shown_as in cases:
            with self.subTest(name):
                environment = self.built(locale) if isinstance(locale, str) else locale
                output = self.run_pass(environment)
                if codec != "utf-8":  # where they carry the characters
                    self.assertEqual(control_bytes(output), [])

                def view(row):
                    return row.decode("cp437").translate(shown_as)

                bars = set()
                for rows in frames(output, codec):
                    if rows[8].strip() != "Fixing File Database":
                        continue
                    self.assertEqual(rows[11], view(TOP_BORDER_ROW))
                    self.assertEqual(rows[13], view(BOTTOM_BORDER_ROW))
                    bar = [n for n in range(79) if rows[12] == view(track_row(n))]
                    self.assertEqual(len(bar), 1, f"no bar in {rows[12]!r}")
                    bars |= set(bar)
                self.assertTrue(bars - {0}, "a frame with the bar grown")

    def test_typed_character_of_a_multi_byte_set_is_no_key(self):
        key = "\u060c".encode("gb18030")  # its second and fourth bytes are the digits 1 and 2
        self.assertEqual(key, b"\x81\x31\x81\x32")
        content = b"E:" * 100
        tmux = self.start(self.built("zh_CN.GB18030"), content)
        read_before = tmux.bytes_read()
        tmux.send_bytes(key)
        wait_until(lambda: tmux.bytes_read() >= read_before + len(key), "the key read")
        tmux.send("2")
        self.assertEqual(tmux.exit_status(), 0)
        with open(self.database, "rb") as f:
            self.assertEqual(f.read(), content)


if __name__ == "__main__":
    unittest.main(verbosity=2)
