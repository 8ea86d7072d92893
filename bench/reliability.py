"""What a pass killed at a random moment leaves in the note file `problem`.

Each kill starts fdbutil in batch mode on a fresh copy of a workload whose blocks often end
in "E" (no note file at the start), sends SIGKILL after a delay drawn evenly from the time
of one whole pass, and looks at `problem`: absent (killed before the first note), empty,
the note's line, or anything else. An empty note is the one outcome that a rerun cannot
mend, since the blocks whose note it was are converted already.
"""

import os
import random
import signal
import subprocess
import time

from reference_pass import NOTE_FILE, NOTE_LINE

OUTCOMES = ("absent", "empty", "line", "other")


def note_outcome(folder):
    path = os.path.join(folder, NOTE_FILE)
    if not os.path.exists(path):
        return "absent"
    with open(path, "rb") as f:
        held = f.read()
    return "empty" if not held else "line" if held == NOTE_LINE else "other"


def one_pass(binary, folder, keys, delay=None):
    """Seconds until the pass ended, by itself or by the kill after `delay` seconds."""
    start = time.perf_counter()
    process = subprocess.Popen([binary], cwd=folder, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        process.stdin.write(keys)
        process.stdin.close()
        process.wait(timeout=delay)
    except subprocess.TimeoutExpired:  # the kill that is measured
        process.send_signal(signal.SIGKILL)
        process.wait()
    except BaseException:  # the run is interrupted: the pass must not outlive it
        process.kill()
        process.wait()
        raise
    return time.perf_counter() - start


def kill_check(binary, fresh_copy, keys, kills, seed):
    """Counts of each outcome over `kills` random kills; `fresh_copy()` gives a folder with
    a new copy of the workload and nothing else."""
    whole = one_pass(binary, fresh_copy(), keys)
    chance = random.Random(seed)
    counts = dict.fromkeys(OUTCOMES, 0)
    for _ in range(kills):
        folder = fresh_copy()
        one_pass(binary, folder, keys, delay=chance.uniform(0, whole))
        counts[note_outcome(folder)] += 1
    return {"pass_seconds": whole, "kills": kills, **counts}
