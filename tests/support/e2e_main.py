"""Runs the tests of one end-to-end file, as `python3 FILE` does, and tells what did not run:
each skipped test or sub-test and why, after unittest's own report, and an exit status of
its own when nothing ran at all, which ctest shows as a skipped test (SKIP_RETURN_CODE).
`python3 FILE Class.test` runs the one test, and `python3 FILE --list` lists every test of
the file so, one a line, for a build that gives each test a ctest entry of its own."""

import sys
import unittest

# The status that ctest is told to show as a skip; the one that automake uses.
ALL_SKIPPED = 77

# How each skipped test is listed at the end of the output, where tools/skip_summary.py finds
# it: the test on one line, the reason on the next.
SKIPPED_LINE = "skipped: "
REASON_LINE = "    because "


class _Result(unittest.TextTestResult):
    """unittest's result, which also notes whether any test or sub-test ran to an outcome."""

    ran = False

    def addSuccess(self, test):
        self.ran = True
        super().addSuccess(test)

    def addSubTest(self, test, subtest, err):
        if err is None:
            self.ran = True
        super().addSubTest(test, subtest, err)


def _one_line(text):
    return " ".join(str(text).split())


def _test_name(test):
    """The test as Class.method, with the sub-test's description when it is one."""
    return _one_line(test.id().removeprefix("__main__."))


def _every_test(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from _every_test(test)
        else:
            yield test


def main():
    if sys.argv[1:] == ["--list"]:
        for test in _every_test(unittest.defaultTestLoader.loadTestsFromModule(
                sys.modules["__main__"])):
            print(_test_name(test))
        sys.exit(0)
    runner = unittest.TextTestRunner(resultclass=_Result, verbosity=2)
    result = unittest.main(module="__main__", testRunner=runner, exit=False).result
    # After unittest's report, on the stream it writes to.
    for test, reason in result.skipped:
        print(f"{SKIPPED_LINE}{_test_name(test)}\n{REASON_LINE}{_one_line(reason)}",
              file=sys.stderr)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and not result.ran and not result.expectedFailures:
        print("Every test of this file was skipped.", file=sys.stderr)
        sys.exit(ALL_SKIPPED)
    sys.exit(0)
