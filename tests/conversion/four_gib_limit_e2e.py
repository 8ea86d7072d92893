"""The 4 GiB limit of the block numbers, met by the real binary on sparse databases in a tmpfs
of their own: block 4,194,304 is the last whose position fits in 32 bits, and a pass that
asks for block 4,194,305 stops there with 63, "Bad record number". It asks for it when block
4,194,304 was read whole (a database of 4 GiB or more), or when a short last block 4,194,304
(a database of more than 4 GiB - 1024 bytes and less than 4 GiB) held a drive reference: its
write-back makes the pass read once more. Everything before that is converted."""

import dataclasses
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import e2e_main
from fault_scene import ROOT, Scene, in_private_mounts, missing, run
from fdbutil_e2e import MENU_STREAM, report_line
from progress_screen import BAR_CELL, FRAME_STREAM, FULL_BAR, report_stream
from reference_pass import BLOCK, DATABASE, NOTE_FILE

LAST_BLOCK = 4_194_304
FOUR_GIB = LAST_BLOCK * BLOCK
# The reason beside the report.
TOO_LARGE = "File too large (its blocks end at 4 GiB)"


@dataclasses.dataclass
class Case:
    name: str
    length: int
    # Where the drive references stand, and whether the pass converts each.
    pairs: dict
    code: int


CASES = [
    Case("a pair in the short last block below 4 GiB", FOUR_GIB - 896,
         {0: True, FOUR_GIB - 900: True}, 63),
    Case("the same length with no pair in the last block", FOUR_GIB - 896,
         {0: True, FOUR_GIB - 2000: True}, 0),
    Case("a pair in the last whole block below 4 GiB", FOUR_GIB - BLOCK,
         {0: True, FOUR_GIB - BLOCK - 10: True}, 0),
    Case("exactly 4 GiB", FOUR_GIB, {FOUR_GIB - 10: True}, 63),
    Case("past 4 GiB", FOUR_GIB + 100, {FOUR_GIB - 10: True, FOUR_GIB + 10: False}, 63),
]


# The redirected output receives the bar after each of the four million blocks: only its
# start and its end come back.
HEAD, TAIL = 2048, 4096


def sparse_pass(scene, case):
    """In a tmpfs of its own, the binary passes over a sparse database of the case's length
    with its pairs; the start and end of its output, the bytes at each pair, the length and
    the names of the folder come back to the test's folder."""
    pieces = "".join(f"printf 'E:' | dd of={DATABASE} bs=1 seek={offset} conv=notrunc "
                     "status=none\n" for offset in case.pairs)
    readings = "".join(f'dd if={DATABASE} bs=1 skip={offset} count=2 status=none '
                       f'> "$WORK/at-{offset}"\n' for offset in case.pairs)
    return in_private_mounts('mount -t tmpfs -o size=16m tmpfs "$SMALL"\n'
                             'cd "$SMALL"\n'
                             f'truncate -s {case.length} {DATABASE}\n'
                             + pieces +
                             '{ status=0; "$@" || status=$?; echo $status > "$WORK/status"; } |\n'
                             f'  {{ head -c {HEAD} > "$WORK/head"; tail -c {TAIL} > "$WORK/tail"; }}\n'
                             f'stat -c %s {DATABASE} > "$WORK/length"\n'
                             + readings +
                             'ls -A > "$WORK/names"\n'
                             'exit "$(cat "$WORK/status")"\n',
                             SMALL=scene.mount_point, WORK=scene.root)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FourGibLimit(unittest.TestCase):
    def check(self, case):
        reasons = [reason for reason in map(missing, (ROOT, "unshare", "truncate", "dd")) if reason]
        if reasons:
            self.skipTest(reasons[0])
        scene = Scene(self)
        result = run(sparse_pass(scene, case), scene.work)

        self.assertEqual(result.returncode, case.code, result.stderr)
        self.assertEqual(result.stderr, b"" if case.code == 0 else
                         f"fdbutil: {DATABASE}: {TOO_LARGE}\n".encode())
        self.assertTrue(read(os.path.join(scene.root, "head")).startswith(
            MENU_STREAM + FRAME_STREAM))
        # The bar is whole before the read that fails, or before the report.
        changes = sum(case.pairs.values())
        if case.code == 0:
            blocks = case.length // BLOCK + 2
            ending = re.escape(report_stream(blocks, changes) + MENU_STREAM)
        else:
            ending = report_line("Bad record number")
        self.assertRegex(read(os.path.join(scene.root, "tail")),
                         re.escape(BAR_CELL * FULL_BAR) + ending + b"\\Z")
        for offset, converted in case.pairs.items():
            self.assertEqual(read(os.path.join(scene.root, f"at-{offset}")),
                             b"F:" if converted else b"E:", offset)
        self.assertEqual(int(read(os.path.join(scene.root, "length"))), case.length)
        self.assertEqual(read(os.path.join(scene.root, "names")).split(),
                         [DATABASE.encode()], f"no {NOTE_FILE}, nothing else")


def case_test(case):
    def test(self):
        self.check(case)
    return test


# A test of its own for each case, as a pass over four million blocks takes long: the build
# gives each a ctest entry, which ctest -j runs beside the others.
for _case in CASES:
    setattr(FourGibLimit, "test_" + re.sub(r"\W+", "_", _case.name.lower()), case_test(_case))


if __name__ == "__main__":
    e2e_main.main()
