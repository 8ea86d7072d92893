#!/usr/bin/env python3
"""Benchmarks fdbutil.exe against the floor of its block I/O contract in Win32 calls
(windows/floor.cpp), both under Wine, in paired rounds, on a folder of the disk of the build.

Run it through tools/with_wine.sh, as `make bench-windows` does: every program of the run
then starts in one prefix with one Wine server that stays up, so that no run pays for a
server of its own. make bench-windows keeps the server and the programs on one processor
(taskset), where a call to the server costs the same in every round; a server woken on
another processor costs several times as much, more or less so with the load of the machine.
Each contender runs on a fresh copy of the workload, started as
sh -c 'printf 1 | exec wine PROGRAM'. Before the rounds, the floor's printed counts and
fdbutil's report are checked against the reference pass of the tests, and after every run
the database and the note are. See bench/README.md.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_TREE = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path[:0] = [HERE, os.path.join(SOURCE_TREE, "tests", "support"),
                os.path.join(SOURCE_TREE, "tools")]

import measure  # noqa: E402
import report  # noqa: E402
import sample_database  # noqa: E402
from reference_pass import DATABASE, NOTE_FILE, NOTE_LINE, file_digest, reference_pass  # noqa: E402
from run import (MENU_KEYS, PASS_KEYS, Problems, _printed, _printed_counts,  # noqa: E402
                 _report_counts, durable, log, machine)

MIB = 1 << 20
# Within a round the floor runs first and fdbutil second, and the other way round in the next.
CONTENDERS = ["floor", "fdbutil"]
# name: (kind of sample_database, bytes). Under Wine every positioned read or write of a block
# is a call to the Wine server, several microseconds, so the dense and worst files are smaller
# than on Linux; the dense tail holds a match, as there.
WORKLOADS = {
    "sparse-64M": ("sparse", 64 * MIB),
    "dense-4M": ("dense", 4 * MIB + 700),
    "worst-512K": ("worst", 512 * 1024),
    "realistic-5MB": ("realistic", 5_000_000),
}
TARGET_RATIO = 1.10


class Expected:
    """What a correct pass makes of a file, from the reference pass of the tests."""

    def __init__(self, path):
        with open(path, "rb") as f:
            result = reference_pass(f.read())
        self.digest = result.digest
        self.reads = result.blocks - 1  # TOTAL BLOCKS counts one more than the reads
        self.writes = result.changes + result.adjusts
        self.notes = result.notes


class WineBench:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build)
        self.programs = {
            "fdbutil": os.path.abspath(args.fdbutil or os.path.join(build, "fdbutil.exe")),
            "floor": os.path.join(build, "bench", "fdbutil_floor.exe"),
        }
        for program in self.programs.values():
            if not os.path.isfile(program):
                sys.exit(f"missing {program}: make bench-windows builds it")
        self.work = os.path.abspath(args.workdir or os.path.join(build, "bench-work"))
        self.sources = os.path.join(self.work, "workloads")
        os.makedirs(self.sources, exist_ok=True)
        self.problems = Problems()

    def source(self, kind, size):
        path = os.path.join(self.sources, f"{kind}-{size}.dat")
        if sample_database.ensure(kind, path, size):
            log(f"generated {kind} ({size} bytes)")
        return path

    def fresh_copy(self, source):
        """A fresh folder holding only allfiles.dat, a copy of `source` (or an empty file),
        on the device before the contender starts."""
        folder = os.path.join(self.work, "scratch")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        target = os.path.join(folder, DATABASE)
        if source:
            shutil.copyfile(source, target)
        else:
            open(target, "wb").close()
        durable(target)
        durable(folder)
        durable(self.work)
        return folder

    def run(self, contender, folder, keys=PASS_KEYS, capture=False):
        outcome = measure.run_timed(["wine", self.programs[contender]], folder, keys,
                                    capture=capture or contender == "floor")
        if outcome.exit_code != 0:
            self.problems.add(f"{contender} exited with {outcome.exit_code}: "
                              f"{outcome.stderr.decode(errors='replace').strip()}")
        return outcome

    def check_result(self, contender, workload, folder, expected):
        if file_digest(os.path.join(folder, DATABASE)) != expected.digest:
            self.problems.add(f"{contender} on {workload}: the file after the pass is wrong")
        note = os.path.join(folder, NOTE_FILE)
        has_note = os.path.exists(note)
        if has_note != (expected.notes > 0) or (has_note and measure._read(note) != NOTE_LINE):
            self.problems.add(f"{contender} on {workload}: the note file is wrong")

    def check_counts(self, name, source, expected):
        """The floor's printed reads, writes and notes, and fdbutil's report, against the
        reference pass."""
        wanted = (expected.reads, expected.writes, expected.notes)
        floor = self.run("floor", self.fresh_copy(source))
        if _printed_counts(floor.stdout) != wanted:
            self.problems.add(f"{name}: the floor counts {_printed_counts(floor.stdout)}, "
                              f"expected {wanted}")
        fdbutil = self.run("fdbutil", self.fresh_copy(source), capture=True)
        if _report_counts(fdbutil.stdout) != wanted[:2]:
            self.problems.add(f"{name}: the report of fdbutil shows reads/writes "
                              f"{_report_counts(fdbutil.stdout)}, expected {wanted[:2]}")
        log(f"{name}: expected {wanted}, floor {_printed_counts(floor.stdout)}, "
            f"fdbutil report {_report_counts(fdbutil.stdout)}")

    def timing(self):
        results = {}
        for name in self.args.workloads:
            started = time.monotonic()
            kind, size = WORKLOADS[name]
            source = self.source(kind, size)
            expected = Expected(source)
            if "check" not in self.args.skip:
                self.check_counts(name, source, expected)
            results[name] = {"kind": kind, "bytes": size, "reads": expected.reads,
                             "writes": expected.writes, "notes": expected.notes,
                             "runs": self.rounds(name, source, expected)}
            log(f"{name}: {time.monotonic() - started:.1f} s in all")
        return results

    def rounds(self, name, source, expected):
        """The figures of each contender, one per round; the warm-up rounds are left out."""
        figures_of = {c: [] for c in CONTENDERS}
        for number in range(self.args.warmups + self.args.rounds):
            order = CONTENDERS if number % 2 == 0 else CONTENDERS[::-1]
            seconds = {}
            for contender in order:
                folder = self.fresh_copy(source)
                outcome = self.run(contender, folder)
                self.check_result(contender, name, folder, expected)
                seconds[contender] = outcome.seconds
                figures = {"seconds": outcome.seconds}
                if contender == "floor":
                    figures["sync_seconds"] = _printed(outcome.stdout).get("sync_seconds", 0.0)
                if number >= self.args.warmups:
                    figures_of[contender].append(figures)
            label = "warm-up" if number < self.args.warmups else "round"
            log(f"{name} {label} {number + 1}: " + ", ".join(
                f"{c} {seconds[c]:.4f} s" for c in CONTENDERS))
        return figures_of

    def startup(self):
        """Seconds of fdbutil from start to end at its menu (key 2), and of the floor over an
        empty database, in paired rounds."""
        sides = {"floor": PASS_KEYS, "fdbutil": MENU_KEYS}
        figures_of = {side: [] for side in sides}
        for number in range(self.args.warmups + self.args.startup_rounds):
            order = list(sides) if number % 2 == 0 else list(sides)[::-1]
            for side in order:
                seconds = self.run(side, self.fresh_copy(None), sides[side]).seconds
                if number >= self.args.warmups:
                    figures_of[side].append(seconds)
        return figures_of


def wine_version():
    return subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout.strip()


def markdown(info, results, startup):
    out = [f"Run of {info['date']} under {info['wine']}; {info['nproc']} cores, {info['cpu']}, "
           f"kernel {info['kernel']}; load average {info['load_before']:.1f} before, "
           f"{info['load_after']:.1f} after; {info['rounds']} rounds after {info['warmups']} "
           "warm-ups, on a folder of the disk of the build. Each cell: the median time, and "
           "the median of the ratios to the floor of the same round with the middle half of "
           "those ratios in brackets. fdbutil - floor: the median of the rounds' "
           "differences, and the same over the notes where a note comes at least every "
           "hundred blocks.", "",
           "| workload | size | reads, writes, notes | floor | fdbutil | floor's sync | "
           "fdbutil - floor | per note |", "|---|---|---|---|---|---|---|---|"]
    verdicts = report.Verdicts()
    for name, result in results.items():
        runs = result["runs"]
        ratios = report.per_round(runs, "fdbutil", "floor")
        difference = report.median(
            a["seconds"] - b["seconds"] for a, b in zip(runs["fdbutil"], runs["floor"]))
        per_note = (f"{difference / result['notes'] * 1e6:.0f} us"
                    if result["notes"] * 100 >= result["reads"] else "-")
        out.append(
            f"| {name} | {report._size(result['bytes'])} | {result['reads']}, "
            f"{result['writes']}, {result['notes']} | "
            f"{report._seconds(report.median(r['seconds'] for r in runs['floor']))} | "
            f"{report._seconds(report.median(r['seconds'] for r in runs['fdbutil']))}, "
            f"{report._spread(ratios)} | "
            f"{report._seconds(report.median(r['sync_seconds'] for r in runs['floor']))} | "
            f"{difference * 1e3:.1f} ms | {per_note} |")
        ratio = report.median(ratios)
        verdicts.judge(ratio <= TARGET_RATIO, f"fdbutil.exe within {TARGET_RATIO:.2f}x of the "
                       f"floor, {name}: {ratio:.3f}x")
    if startup:
        fdbutil, floor = startup["fdbutil"], startup["floor"]
        ratios = [a / b for a, b in zip(fdbutil, floor)]
        middle, low, high = report.spread([(a - b) * 1e3 for a, b in zip(fdbutil, floor)])
        out += ["", f"Start-up alone, {len(fdbutil)} rounds after the warm-ups: fdbutil.exe "
                "from its start to its end at the menu (`printf 2`), the floor over an empty "
                "database:", "", "| fdbutil | floor | fdbutil/floor | fdbutil - floor |",
                "|---|---|---|---|",
                f"| {report._seconds(report.median(fdbutil))} | "
                f"{report._seconds(report.median(floor))} | {report._spread(ratios)} | "
                f"{middle:.2f} ms ({low:.2f}-{high:.2f}) |"]
    return "\n".join(out + ["", "Targets:", ""] + verdicts.lines) + "\n"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench-windows",
                        help="the Windows build folder with fdbutil.exe and the floor")
    parser.add_argument("--fdbutil", help="the program to measure (default: BUILD/fdbutil.exe)")
    parser.add_argument("--rounds", type=int, default=15, help="timed rounds per workload (15)")
    parser.add_argument("--warmups", type=int, default=2, help="rounds left out first (2)")
    parser.add_argument("--startup-rounds", type=int, default=20,
                        help="timed rounds of the start-up alone (20)")
    parser.add_argument("--workloads", type=lambda s: s.split(","), default=list(WORKLOADS),
                        help="of " + ",".join(WORKLOADS))
    parser.add_argument("--skip", type=lambda s: s.split(","), default=[],
                        help="any of check,startup")
    parser.add_argument("--workdir", help="the folder of the runs and the workloads "
                        "(default: BUILD/bench-work, on the disk of the build)")
    parser.add_argument("--keep-workloads", action="store_true",
                        help="leave the generated files for the next run")
    parser.add_argument("--markdown", help="also write the figures to this file")
    args = parser.parse_args()
    unknown = set(args.workloads) - set(WORKLOADS)
    if unknown:
        parser.error(f"unknown: {', '.join(sorted(unknown))}")
    return args


def main():
    args = parse_args()
    if not os.environ.get("WINEPREFIX") or shutil.which("wine") is None:
        sys.exit("run it through tools/with_wine.sh, as make bench-windows does")
    bench = WineBench(args)
    info = dict(machine(), wine=wine_version(), load_before=os.getloadavg()[0],
                rounds=args.rounds, warmups=args.warmups)
    log(f"machine: {info}")
    try:
        results = bench.timing()
        startup = None if "startup" in args.skip else bench.startup()
    finally:
        shutil.rmtree(os.path.join(bench.work, "scratch"), ignore_errors=True)
        if not args.keep_workloads:
            shutil.rmtree(bench.work, ignore_errors=True)
    info["load_after"] = os.getloadavg()[0]
    text = markdown(info, results, startup)
    if bench.problems.items:
        text += "\nMISMATCHES (the figures above are not to be trusted):\n\n" + "\n".join(
            f"- {p}" for p in bench.problems.items) + "\n"
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text)
    sys.exit(1 if bench.problems.items else 0)


if __name__ == "__main__":
    main()
