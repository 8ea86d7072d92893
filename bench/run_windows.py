#!/usr/bin/env python3
"""Benchmarks fdbutil.exe against the floor of its block I/O contract in Win32 calls
(windows/floor.cpp), both under Wine, in paired rounds, on a folder of the disk of the build.

Run it through tools/with_wine.sh, as `make bench-windows` does: every program of the run
then starts in one prefix with one Wine server that stays up, so that no run pays for a
server of its own. make bench-windows keeps the server and the programs on one processor
(taskset), where a call to the server costs the same in every round; a server woken on
another processor costs several times as much, more or less so with the load of the machine.
The rounds, the copies and the checks of each run are those of run.py: each contender runs
on a fresh copy of the workload, started as sh -c 'printf 1 | exec wine PROGRAM'. Before the
rounds, the floor's printed counts and fdbutil's report are checked against the reference
pass of the tests, and after every run the database and the note are. See bench/README.md.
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

import filesystems  # noqa: E402
import measure  # noqa: E402
import report  # noqa: E402
import run  # noqa: E402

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


class WineBench(run.Bench):
    """run.py's rounds and checks, with the Windows programs started through Wine."""

    def __init__(self, args):  # not run.Bench's, which looks for the Linux programs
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
        self.place = filesystems.Place("disk", self.work)
        self.problems = run.Problems()
        self.expected = {}

    def command(self, contender):
        return ["wine", self.programs[contender]], None

    def check_counts(self, name, source, expected):
        """The floor's printed reads, writes and notes, and fdbutil's report, against the
        reference pass."""
        wanted = (expected.reads, expected.writes, expected.notes)
        runs = {contender: measure.run_timed(self.command(contender)[0], self.fresh_copy(source),
                                             run.PASS_KEYS, capture=True)
                for contender in CONTENDERS}
        floor = run._printed_counts(runs["floor"].stdout)
        fdbutil = run._report_counts(runs["fdbutil"].stdout)
        if floor != wanted:
            self.problems.add(f"{name}: the floor counts {floor}, expected {wanted}")
        if fdbutil != wanted[:2]:
            self.problems.add(f"{name}: the report of fdbutil shows reads/writes {fdbutil}, "
                              f"expected {wanted[:2]}")
        run.log(f"{name}: expected {wanted}, floor {floor}, fdbutil report {fdbutil}")

    def timing(self):
        results = {}
        for name in self.args.workloads:
            started = time.monotonic()
            kind, size = WORKLOADS[name]
            source = self.source(kind, size)
            expected = self.expected_of(source)
            if "check" not in self.args.skip:
                self.check_counts(name, source, expected)
            results[name] = {"kind": kind, "bytes": size, "reads": expected.reads,
                             "writes": expected.writes, "notes": expected.notes,
                             "runs": self.rounds(name, source, expected)}
            run.log(f"{name}: {time.monotonic() - started:.1f} s in all")
        return results


def wine_version():
    return subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout.strip()


def workload_row(name, result, verdicts):
    """The floor's median time, fdbutil's with its ratio to the floor, and their difference,
    over the notes too where a note comes at least every hundred blocks."""
    runs = result["runs"]
    ratios = report.per_round(runs, "fdbutil", "floor")
    difference = report.median(
        a["seconds"] - b["seconds"] for a, b in zip(runs["fdbutil"], runs["floor"]))
    per_note = (f"{difference / result['notes'] * 1e6:.0f} us"
                if result["notes"] * 100 >= result["reads"] else "-")
    ratio = report.median(ratios)
    verdicts.judge(ratio <= TARGET_RATIO, f"fdbutil.exe within {TARGET_RATIO:.2f}x of the "
                   f"floor, {name}: {ratio:.3f}x")
    return (f"| {name} | {report._size(result['bytes'])} | {result['reads']}, "
            f"{result['writes']}, {result['notes']} | "
            f"{report._seconds(report.median(r['seconds'] for r in runs['floor']))} | "
            f"{report._seconds(report.median(r['seconds'] for r in runs['fdbutil']))}, "
            f"{report._spread(ratios)} | "
            f"{report._seconds(report.median(r['sync_seconds'] for r in runs['floor']))} | "
            f"{difference * 1e3:.1f} ms | {per_note} |")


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
    out += [workload_row(name, result, verdicts) for name, result in results.items()]
    if startup:
        out += report.startup_section(startup)
    return "\n".join(out + ["", "Targets:", ""] + verdicts.lines) + "\n"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    listed = lambda s: s.split(",")  # noqa: E731
    parser.add_argument("--build", default="build-bench-windows",
                        help="the Windows build folder with fdbutil.exe and the floor")
    parser.add_argument("--fdbutil", help="the program to measure (default: BUILD/fdbutil.exe)")
    parser.add_argument("--rounds", type=int, default=15, help="timed rounds per workload (15)")
    parser.add_argument("--warmups", type=int, default=2, help="rounds left out first (2)")
    parser.add_argument("--startup-rounds", type=int, default=20,
                        help="timed rounds of the start-up alone (20)")
    parser.add_argument("--workloads", type=listed, default=list(WORKLOADS),
                        help="of " + ",".join(WORKLOADS))
    parser.add_argument("--skip", type=listed, default=[], help="any of check,startup")
    parser.add_argument("--workdir", help="the folder of the runs and the workloads "
                        "(default: BUILD/bench-work, on the disk of the build)")
    parser.add_argument("--keep-workloads", action="store_true",
                        help="leave the generated files for the next run")
    parser.add_argument("--markdown", help="also write the figures to this file")
    args = parser.parse_args()
    args.contenders = CONTENDERS
    unknown = set(args.workloads) - set(WORKLOADS)
    if unknown:
        parser.error(f"unknown: {', '.join(sorted(unknown))}")
    return args


def main():
    args = parse_args()
    if not os.environ.get("WINEPREFIX") or shutil.which("wine") is None:
        sys.exit("run it through tools/with_wine.sh, as make bench-windows does")
    bench = WineBench(args)
    info = dict(run.machine(), wine=wine_version(), load_before=os.getloadavg()[0],
                rounds=args.rounds, warmups=args.warmups)
    run.log(f"machine: {info}")
    try:
        results = bench.timing()
        startup = None if "startup" in args.skip else bench.startup()
    finally:
        shutil.rmtree(bench.scratch(), ignore_errors=True)
        if not args.keep_workloads:
            shutil.rmtree(bench.work, ignore_errors=True)
    info["load_after"] = os.getloadavg()[0]
    text = markdown(info, results, startup)
    report.publish(text, bench.problems.items, args.markdown)
    sys.exit(1 if bench.problems.items else 0)


if __name__ == "__main__":
    main()
