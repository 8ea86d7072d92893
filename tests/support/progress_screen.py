"""The progress screen of a pass as the program draws it, for tests that check its bytes."""

from fractions import Fraction

from fdbutil_e2e import BRIGHT_WHITE, CRLF, FAILURE_PROMPT, YELLOW
from reference_pass import BLOCK


def _top_border_row():
    row = bytearray(b"\xc9" + b"\xcd" * 78 + b"\xbb")
    for column in (2, 22, 41, 59, 79):
        row[column - 1] = 0xCF
    return bytes(row)


# The progress screen in code page 437.
TITLE = b"Fixing File Database"
SCALE_ROW = (b" 0%" + b" " * 17 + b"25%" + b" " * 16 + b"50%" + b" " * 15 + b"75%" + b" " * 16
             + b"100%")
TOP_BORDER_ROW = _top_border_row()
BOTTOM_BORDER_ROW = b"\xc8" + b"\xcd" * 78 + b"\xbc"
BAR_CELL, TRACK_CELL = b"\xb2", b"\xb0"
FULL_BAR = 78
PROMPT = b"All done hit any key to continue."
# The prompt's row of the report screen, as a terminal's row of text reads.
PROMPT_ROW = " " * 23 + PROMPT.decode()


def track_row(bar_cells=0):
    return b"\xba" + BAR_CELL * bar_cells + TRACK_CELL * (FULL_BAR - bar_cells) + b"\xba"


def progress_rows(bar_cells):
    """The progress screen with a bar of `bar_cells`, as the 25 rows of text of a terminal."""
    rows = [""] * 25
    rows[8] = " " * 29 + TITLE.decode("cp437")
    rows[10:14] = [row.decode("cp437") for row in
                   (SCALE_ROW, TOP_BORDER_ROW, track_row(bar_cells), BOTTOM_BORDER_ROW)]
    return rows


def bar_of(rows):
    """The cells of the bar that the progress screen shows, or None when it shows none."""
    for cells in range(FULL_BAR + 1):
        if rows == progress_rows(cells):
            return cells
    return None


def partly_done(rows):
    """Whether the rows show the progress screen in the middle of a pass."""
    cells = bar_of(rows)
    return cells is not None and 0 < cells < FULL_BAR


def progress_foreground(char):
    """The colour of a character of the progress screen: the bar's cells in yellow, the rest
    in white."""
    return YELLOW if char == BAR_CELL.decode("cp437") else BRIGHT_WHITE


# The row of the report line and of the prompt after a failure while the bar is drawn.
FAILURE_REPORT_ROW, FAILURE_PROMPT_ROW = 14, 16


def failure_rows(report, bar_cells):
    """The screen that a failure leaves while the bar is drawn, as the 25 rows of text of a
    terminal: the progress screen with a bar of `bar_cells`, the report line over the frame's
    bottom row, whose frame characters stay to its right, and the prompt two rows below."""
    rows = progress_rows(bar_cells)
    bottom = BOTTOM_BORDER_ROW.decode("cp437")
    rows[FAILURE_REPORT_ROW - 1] = report + bottom[len(report):]
    rows[FAILURE_PROMPT_ROW - 1] = FAILURE_PROMPT
    return rows


# The title with its line end and an empty line; then the four frame rows, each filled to
# column 80, so that the fit rule puts a line end before the first text of the next row and
# none follows the last.
FRAME_STREAM = (TITLE + CRLF + CRLF
                + CRLF.join([SCALE_ROW, TOP_BORDER_ROW, track_row(), BOTTOM_BORDER_ROW]))


def rounded(value, bits):
    """A positive Fraction rounded to `bits` significant bits, ties to even."""
    exponent = value.numerator.bit_length() - value.denominator.bit_length()
    if Fraction(2) ** exponent > value:
        exponent -= 1
    unit = Fraction(2) ** (exponent - bits + 1)
    return round(value / unit) * unit


def bar_cells(bytes_done, file_length):
    """The bar for bytes_done of file_length: the quotient with a 64-bit significand, stored in
    single precision, capped at 78, rounded half to even. An empty database counts as done."""
    if file_length == 0:
        return FULL_BAR
    quotient = Fraction(bytes_done * 78) / rounded(Fraction(file_length), 24)
    return round(min(rounded(rounded(quotient, 64), 24), FULL_BAR))


def number_text(value):
    """The printed form of a whole number below 10,000,000: its digits between blanks."""
    return b" %d " % value


# The line below the counters of a preview's report.
PREVIEW_LINE = b"    NOTHING WRITTEN: PREVIEW ONLY"


def report_lines(blocks, changes, adjusts=0, preview=False):
    """The report's lines of counters, as printed from the top of the screen: the changes
    inside blocks, then those of pairs cut by a block boundary; after a preview, the line that
    says that nothing was written."""
    return [b"    NORMAL END", b"    TOTAL BLOCKS =" + number_text(blocks),
            b"    TOTAL CHANGES NORMAL = " + number_text(changes),
            b"    TOTAL CHANGE WITH ADJUST = " + number_text(adjusts),
            *([PREVIEW_LINE] if preview else [])]


def report_stream(blocks, changes, adjusts=0, preview=False):
    return (b"".join(line + CRLF for line in report_lines(blocks, changes, adjusts, preview))
            + PROMPT + CRLF)


def pass_stream(blocks, file_length, changes, carried_bytes_done=0, adjusts=0, preview=False):
    """All that one pass prints to a redirected standard output: the frame, the first bar
    from the bytes done that an earlier pass left, the bar after every block read, the report
    and the prompt. The counters are those of the run so far."""
    bars = [bar_cells(carried_bytes_done, file_length)]
    bars += [bar_cells(number * BLOCK, file_length) for number in range(2, blocks + 1)]
    return (FRAME_STREAM + b"".join(BAR_CELL * n for n in bars)
            + report_stream(blocks, changes, adjusts, preview))
