#!/usr/bin/env python3
"""Runs under `tmux pipe-pane`: copies what the pane's program writes to the terminal into
LOG, and for each piece that tmux hands over appends "<CLOCK_MONOTONIC ns> <end offset>" to
LOG.stamps, so that the time at which any byte reached the terminal can be read back. Makes
LOG.ready once it is listening."""

import os
import sys
import time


def main():
    log_path = sys.argv[1]
    with open(log_path, "wb", buffering=0) as log, open(log_path + ".stamps", "w") as stamps:
        open(log_path + ".ready", "w").close()
        offset = 0
        while True:
            piece = os.read(0, 1 << 16)
            now = time.monotonic_ns()
            if not piece:
                return
            log.write(piece)
            offset += len(piece)
            stamps.write(f"{now} {offset}\n")
            stamps.flush()


if __name__ == "__main__":
    main()
