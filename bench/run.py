#!/usr/bin/env python3
"""Benchmarks fdbutil against the floor of its block I/O contract, side by side in one run.

Contenders, each on a fresh copy of each workload (the copy is not timed):
  fdbutil   batch: printf '1x2' | fdbutil > /dev/null, in the folder of the copy
  terminal  fdbutil in tmux at 80x25, from key 1 to the report
  floor     bench/floor.cpp: exactly the system calls a pass must make
  sed       sed -i 's/[Ee]:/F:/g' allfiles.dat
  perl      perl -pi -e 's/[Ee]:/F:/g' allfiles.dat
Before timing anything, the floor's reads, writes and notes are checked against fdbutil's
under strace on small files. Then come the peak RSS over file sizes, the terminal bytes of
a pass, the time to the first menu, and the block microbenchmark. See bench/README.md.
"""

import argparse
import datetime
import hashlib
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True

import generate  # noqa: E402
import measure  # noqa: E402

MIB = 1 << 20
KEYS = b"1x2"  # key 1 runs the pass, x answers the report's wait, 2 ends the program
CONTENDERS = ["fdbutil", "terminal", "floor", "sed", "perl"]
WORKLOADS = ["sparse", "dense", "worst"]
QUICK_SIZES = {"sparse": 16 * MIB, "dense": 16 * MIB + 700, "worst": 1 * MIB}
RSS_SIZES = [1 * MIB, 64 * MIB, 1024 * MIB]
QUICK_RSS_SIZES = [1 * MIB, 16 * MIB, 64 * MIB]
# Small files for the system-call check: a tail without a match, a tail with one and blocks
# ending in "E", and an exact multiple of the block length.
CHECK_SIZES = {"sparse": 1 * MIB + 300, "dense": 1 * MIB + 700, "worst": 64 * 1024}

TARGET_BATCH_RATIO = 1.05
TARGET_TERMINAL_RATIO = 1.05
TARGET_RSS_KIB = 4096
TARGET_RSS_SPREAD_KIB = 256
TARGET_TERMINAL_BYTES = 64 * 1024
TARGET_MENU_SECONDS = 0.010


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


class Problems:
    """Everything that makes the figures untrustworthy; printed loudly and failing the run."""

    def __init__(self):
        self.items = []

    def add(self, text):
        self.items.append(text)
        log(f"!!! MISMATCH: {text}")


# --- what a correct pass does, worked out independently of both programs -------------------

class Expected:
    def __init__(self, path):
        self.blockwise_digest, self.reads, self.writes, self.notes = _blockwise(path)
        self.wholefile_digest, self.wholefile_changes = _wholefile(path)


def _blockwise(path):
    """Digest of the file after a pass, and the pass's reads, writes and notes."""
    digest = hashlib.sha256()
    reads = writes = notes = 0
    at_end = False
    with open(path, "rb") as f:
        while not at_end:
            block = f.read(1024)
            reads += 1
            at_end = len(block) < 1024
            matches = block.count(b"E:") + block.count(b"e:")
            if matches:
                writes += matches
                if len(block) == 1024 and block[-1] == ord("E"):
                    notes += matches + 1
                block = block.replace(b"E:", b"F:").replace(b"e:", b"F:")
                at_end = False
            digest.update(block)
    return digest.hexdigest(), reads, writes, notes


def _wholefile(path):
    with open(path, "rb") as f:
        data = f.read()
    changes = data.count(b"E:") + data.count(b"e:")
    data = data.replace(b"E:", b"F:").replace(b"e:", b"F:")
    return hashlib.sha256(data).hexdigest(), changes


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(4 * MIB):
            digest.update(chunk)
    return digest.hexdigest()


# --- the contenders ------------------------------------------------------------------------

class Bench:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build)
        self.fdbutil = os.path.join(build, "fdbutil")
        self.floor = os.path.join(build, "bench", "fdbutil_floor")
        self.micro = os.path.join(build, "bench", "block_rewrite_bench")
        for binary in (self.fdbutil, self.floor, self.micro):
            if not os.access(binary, os.X_OK):
                sys.exit(f"missing {binary}: build with -DFDBUTIL_BENCH=ON first")
        self.work = os.path.abspath(args.workdir)
        self.sources = os.path.join(self.work, "workloads")
        self.scratch = os.path.join(self.work, "scratch")
        os.makedirs(self.sources, exist_ok=True)
        self.problems = Problems()
        self.c_env = dict(os.environ, LC_ALL="C")

    def source(self, name, size):
        path = os.path.join(self.sources, f"{name}-{size}.dat")
        if generate.ensure(name, path, size):
            log(f"generated {name} ({size} bytes)")
        return path

    def fresh_copy(self, source):
        """An empty folder holding only allfiles.dat, a copy of `source`."""
        shutil.rmtree(self.scratch, ignore_errors=True)
        os.makedirs(self.scratch)
        shutil.copyfile(source, os.path.join(self.scratch, "allfiles.dat"))
        return self.scratch

    def run(self, contender, folder):
        """Seconds and peak RSS (KiB; 0 where unknown) of one contender on the copy in folder,
        with what it left behind checked by the caller."""
        if contender == "fdbutil":
            outcome = measure.run_timed([self.fdbutil], folder, KEYS)
        elif contender == "floor":
            outcome = measure.run_timed([self.floor], folder, capture=True)
        elif contender == "sed":
            outcome = measure.run_timed(["sed", "-i", "s/[Ee]:/F:/g", "allfiles.dat"], folder,
                                        env=self.c_env)
        elif contender == "perl":
            outcome = measure.run_timed(["perl", "-pi", "-e", "s/[Ee]:/F:/g", "allfiles.dat"],
                                        folder, env=self.c_env)
        else:
            terminal = measure.terminal_pass(self.fdbutil, folder, self.work, self.args.timeout)
            return {"seconds": terminal.seconds, "rss_kib": terminal.peak_rss_kib,
                    "terminal_bytes": terminal.pass_bytes,
                    "key_ack_seconds": terminal.key_ack_seconds}
        if outcome.exit_code != 0:
            self.problems.add(f"{contender} exited with {outcome.exit_code}: "
                              f"{outcome.stderr.decode(errors='replace').strip()}")
        return {"seconds": outcome.seconds, "rss_kib": outcome.max_rss_kib}

    def check_result(self, contender, workload, folder, expected):
        digest = file_digest(os.path.join(folder, "allfiles.dat"))
        wanted = (expected.wholefile_digest if contender in ("sed", "perl")
                  else expected.blockwise_digest)
        if digest != wanted:
            self.problems.add(f"{contender} on {workload}: the file after the pass is wrong")
        if contender in ("fdbutil", "terminal", "floor"):
            note = os.path.join(folder, "problem")
            has_note = os.path.exists(note)
            if has_note != (expected.notes > 0) or (
                    has_note and measure._read(note) != b"found an e at end\r\n"):
                self.problems.add(f"{contender} on {workload}: the note file is wrong")

    # --- the system-call check -------------------------------------------------------------

    def check_contract(self):
        """fdbutil and the floor must make the same block reads, block writes and notes, in
        the same order, as the independent count says."""
        rows = []
        for name in WORKLOADS:
            source = self.source(name, CHECK_SIZES[name])
            expected = Expected(source)
            fdbutil = measure.trace_io([self.fdbutil], self.fresh_copy(source), KEYS)
            self.check_result("fdbutil", f"{name} (small)", self.scratch, expected)
            floor = measure.trace_io([self.floor], self.fresh_copy(source))
            self.check_result("floor", f"{name} (small)", self.scratch, expected)
            printed = measure.run_timed([self.floor], self.fresh_copy(source), capture=True)
            report = measure.run_timed([self.fdbutil], self.fresh_copy(source), KEYS,
                                       capture=True)
            row = {
                "workload": name, "bytes": CHECK_SIZES[name],
                "expected": (expected.reads, expected.writes, expected.notes),
                "fdbutil": _counts(fdbutil), "floor": _counts(floor),
                "floor_printed": _printed_counts(printed.stdout),
                "fdbutil_report": _report_counts(report.stdout),
            }
            rows.append(row)
            if row["fdbutil_report"] != row["expected"][:2]:
                self.problems.add(f"{name}: the report of fdbutil shows reads/writes "
                                  f"{row['fdbutil_report']}, expected {row['expected'][:2]}")
            for who in ("fdbutil", "floor", "floor_printed"):
                if row[who] != row["expected"]:
                    self.problems.add(f"{name}: {who} counts reads/writes/notes {row[who]}, "
                                      f"expected {row['expected']}")
            if fdbutil.events != floor.events:
                self.problems.add(f"{name}: fdbutil and the floor make different block reads, "
                                  f"writes or notes, or in another order")
            log(f"contract {name}: expected {row['expected']} fdbutil {row['fdbutil']} "
                f"floor {row['floor']} report {row['fdbutil_report']}")
        source = self.source("dense", CHECK_SIZES["dense"])
        calls = {
            "fdbutil": measure.syscall_counts([self.fdbutil], self.fresh_copy(source), KEYS),
            "floor": measure.syscall_counts([self.floor], self.fresh_copy(source)),
        }
        return {"rows": rows, "syscalls_dense_small": calls}

    # --- timing rounds ---------------------------------------------------------------------

    def timing(self):
        sizes = QUICK_SIZES if self.args.quick else generate.DEFAULT_SIZES
        results = {}
        for name in self.args.workloads:
            source = self.source(name, sizes[name])
            log(f"working out the expected result of {name}")
            expected = Expected(source)
            runs = {c: [] for c in self.args.contenders}
            for round_number in range(self.args.runs):
                # Rotating the order spreads any drift of the machine over all contenders.
                shift = round_number % len(self.args.contenders)
                order = self.args.contenders[shift:] + self.args.contenders[:shift]
                for contender in order:
                    folder = self.fresh_copy(source)
                    figures = self.run(contender, folder)
                    self.check_result(contender, name, folder, expected)
                    runs[contender].append(figures)
                    log(f"{name} round {round_number + 1} {contender}: "
                        f"{figures['seconds']:.3f} s, {figures['rss_kib']} KiB")
            results[name] = {"bytes": sizes[name], "reads": expected.reads,
                             "writes": expected.writes, "notes": expected.notes,
                             "wholefile_changes": expected.wholefile_changes, "runs": runs}
        shutil.rmtree(self.scratch, ignore_errors=True)
        return results

    def rss_series(self):
        """Batch peak RSS and terminal bytes on sparse files of growing size."""
        sizes = QUICK_RSS_SIZES if self.args.quick else RSS_SIZES
        rows = []
        for size in sizes:
            source = self.source("sparse", size)
            batch = [self.run("fdbutil", self.fresh_copy(source)) for _ in range(3)]
            floor = self.run("floor", self.fresh_copy(source))
            terminal = self.run("terminal", self.fresh_copy(source))
            rows.append({"bytes": size, "batch_rss_kib": max(r["rss_kib"] for r in batch),
                         "batch_seconds": statistics.median(r["seconds"] for r in batch),
                         "floor_rss_kib": floor["rss_kib"],
                         "terminal_rss_kib": terminal["rss_kib"],
                         "terminal_bytes": terminal["terminal_bytes"]})
            log(f"rss {size >> 20} MiB: {rows[-1]}")
            if size >= 256 * MIB and not self.args.keep_workloads:
                os.remove(source)
        shutil.rmtree(self.scratch, ignore_errors=True)
        return rows

    def menu(self):
        folder = tempfile.mkdtemp(dir=self.work)
        try:
            times = [measure.menu_latency(self.fdbutil, folder) for _ in range(self.args.menu_runs)]
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        return times

    def microbenchmark(self):
        out = subprocess.run([self.micro, "--benchmark_format=json"], check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        return [{"name": b["name"], "ns": b["real_time"], "unit": b["time_unit"],
                 "writes_per_block": b.get("writes_per_block")}
                for b in json.loads(out)["benchmarks"]]


def _counts(trace):
    return (trace.count("read"), trace.count("write"), trace.count("note"))


def _printed_counts(stdout):
    fields = dict(item.split("=") for item in stdout.decode().split())
    return (int(fields["reads"]), int(fields["writes"]), int(fields["notes"]))


def _report_counts(stdout):
    """Reads and writes from the report: TOTAL BLOCKS is the reads plus 1, TOTAL CHANGES
    NORMAL the writes (the notes leave no trace there)."""
    text = stdout.decode("latin-1")
    if "NORMAL END" not in text:
        return None
    blocks = _number_after(text, "TOTAL BLOCKS =")
    changes = _number_after(text, "TOTAL CHANGES NORMAL =")
    return blocks - 1, changes


def _number_after(text, label):
    rest = text[text.rindex(label) + len(label):]
    return int(float(rest.split()[0]))


# --- the report ----------------------------------------------------------------------------

def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return {"date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
            "nproc": os.cpu_count(), "cpu": model, "kernel": platform.release()}


def filesystem(path):
    return subprocess.run(["stat", "-f", "-c", "%T", path], stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def median(runs, key="seconds"):
    return statistics.median(r[key] for r in runs)


class Verdicts:
    def __init__(self):
        self.lines = []

    def judge(self, met, text):
        self.lines.append(f"- {'met   ' if met else 'MISSED'} {text}")


def markdown(info, contract, timing, rss, menu_times, micro, contenders):
    out = [f"Date {info['date']}; {info['nproc']} cores, {info['cpu']}, kernel "
           f"{info['kernel']}; workloads and copies on {info['workdir']} "
           f"({info['filesystem']}); median of {info['runs']} runs; load average "
           f"{info['load_before']:.1f} before, {info['load_after']:.1f} after (other work on "
           f"the machine makes the figures noisier).", ""]
    verdicts = Verdicts()
    out += ["| workload | size | reads | writes | notes | " +
            " | ".join(contenders) + " | batch/floor | terminal/batch |",
            "|---|---|---|---|---|" + "---|" * len(contenders) + "---|---|"]
    for name, result in timing.items():
        runs = result["runs"]
        cells = [f"{median(runs[c]):.3f} s" for c in contenders]
        batch_ratio = terminal_ratio = None
        if "fdbutil" in runs and "floor" in runs:
            batch_ratio = median(runs["fdbutil"]) / median(runs["floor"])
            verdicts.judge(batch_ratio <= TARGET_BATCH_RATIO,
                           f"batch within {TARGET_BATCH_RATIO}x of the floor on {name}: "
                           f"{batch_ratio:.3f}x")
        if "terminal" in runs and "fdbutil" in runs:
            terminal_ratio = median(runs["terminal"]) / median(runs["fdbutil"])
            verdicts.judge(terminal_ratio <= TARGET_TERMINAL_RATIO,
                           f"terminal within {TARGET_TERMINAL_RATIO}x of batch on {name}: "
                           f"{terminal_ratio:.3f}x")
        out.append(f"| {name} | {_size(result['bytes'])} | {result['reads']} | "
                   f"{result['writes']} | {result['notes']} | " + " | ".join(cells) +
                   f" | {_ratio(batch_ratio)} | {_ratio(terminal_ratio)} |")
    out += ["", "Peak RSS (KiB, max of the runs) and terminal bytes per pass:", "",
            "| workload | fdbutil batch | floor | sed | perl | terminal | terminal bytes |",
            "|---|---|---|---|---|---|---|"]
    all_rss, all_bytes = [], []
    for name, result in timing.items():
        runs = result["runs"]
        cells = [str(max(r["rss_kib"] for r in runs[c])) if c in runs else "-"
                 for c in ("fdbutil", "floor", "sed", "perl", "terminal")]
        term_bytes = max(r["terminal_bytes"] for r in runs["terminal"]) if "terminal" in runs \
            else None
        if "fdbutil" in runs:
            all_rss.append(max(r["rss_kib"] for r in runs["fdbutil"]))
        if term_bytes is not None:
            all_bytes.append(term_bytes)
        out.append(f"| {name} | " + " | ".join(cells) + f" | {term_bytes or '-'} |")
    if rss:
        out += ["", "Sparse files of growing size (batch RSS: max of 3 runs):", "",
                "| size | batch RSS KiB | batch time | floor RSS KiB | terminal RSS KiB | "
                "terminal bytes |", "|---|---|---|---|---|---|"]
        for row in rss:
            out.append(f"| {_size(row['bytes'])} | {row['batch_rss_kib']} | "
                       f"{row['batch_seconds']:.3f} s | {row['floor_rss_kib']} | "
                       f"{row['terminal_rss_kib']} | {row['terminal_bytes']} |")
            all_rss.append(row["batch_rss_kib"])
            all_bytes.append(row["terminal_bytes"])
        spread = max(r["batch_rss_kib"] for r in rss) - min(r["batch_rss_kib"] for r in rss)
        verdicts.judge(spread <= TARGET_RSS_SPREAD_KIB,
                       f"batch RSS flat over {_size(rss[0]['bytes'])} to "
                       f"{_size(rss[-1]['bytes'])} (spread at most {TARGET_RSS_SPREAD_KIB} "
                       f"KiB): {spread} KiB")
    if all_rss:
        verdicts.judge(max(all_rss) < TARGET_RSS_KIB,
                       f"peak RSS under {TARGET_RSS_KIB} KiB: {max(all_rss)} KiB")
    if all_bytes:
        verdicts.judge(max(all_bytes) < TARGET_TERMINAL_BYTES,
                       f"terminal bytes per pass under {TARGET_TERMINAL_BYTES}: "
                       f"{max(all_bytes)}")
    if menu_times:
        menu_median = statistics.median(menu_times)
        out += ["", f"Menu on the pty: median {menu_median * 1e3:.2f} ms, max "
                f"{max(menu_times) * 1e3:.2f} ms over {len(menu_times)} starts (from spawn)."]
        verdicts.judge(menu_median <= TARGET_MENU_SECONDS,
                       f"menu within {TARGET_MENU_SECONDS * 1e3:.0f} ms of start: median "
                       f"{menu_median * 1e3:.2f} ms, max {max(menu_times) * 1e3:.2f} ms")
    if contract:
        out += ["", "System-call check on small files (reads, writes, notes):", "",
                "| workload | bytes | expected | fdbutil strace | floor strace | floor printed | "
                "fdbutil report (reads, writes) |", "|---|---|---|---|---|---|---|"]
        for row in contract["rows"]:
            out.append(f"| {row['workload']} | {row['bytes']} | {row['expected']} | "
                       f"{row['fdbutil']} | {row['floor']} | {row['floor_printed']} | "
                       f"{row['fdbutil_report']} |")
        calls = contract["syscalls_dense_small"]
        names = sorted(set(calls["fdbutil"]) | set(calls["floor"]),
                       key=lambda n: -calls["fdbutil"].get(n, 0))
        out += ["", "All system calls of one run on the small dense file (strace -c -f):", "",
                "| call | fdbutil | floor |", "|---|---|---|"]
        for name in names:
            out.append(f"| {name} | {calls['fdbutil'].get(name, 0)} | "
                       f"{calls['floor'].get(name, 0)} |")
    if micro:
        out += ["", "Block microbenchmark (one block per iteration):", "",
                "| benchmark | time | writes per block |", "|---|---|---|"]
        for b in micro:
            writes = "" if b["writes_per_block"] is None else f"{b['writes_per_block']:.0f}"
            out.append(f"| {b['name']} | {b['ns']:.0f} {b['unit']} | {writes} |")
    return "\n".join(out + ["", "Targets:", ""] + verdicts.lines) + "\n"


def _size(n):
    if n % MIB == 0:
        return f"{n // MIB} MiB"
    return f"{n // MIB} MiB + {n % MIB} B"


def _ratio(value):
    return "-" if value is None else f"{value:.3f}x"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench", help="build folder with the binaries")
    parser.add_argument("--runs", type=int, default=5, help="timed runs per contender (5)")
    parser.add_argument("--workdir", default="/dev/shm/fdbutil-bench",
                        help="where workloads and copies live (default: a tmpfs)")
    parser.add_argument("--workloads", type=lambda s: s.split(","), default=WORKLOADS)
    parser.add_argument("--contenders", type=lambda s: s.split(","), default=CONTENDERS)
    parser.add_argument("--quick", action="store_true", help="small workloads, for a try-out")
    parser.add_argument("--menu-runs", type=int, default=20)
    parser.add_argument("--skip", type=lambda s: s.split(","), default=[],
                        help="any of contract,timing,rss,menu,micro")
    parser.add_argument("--timeout", type=float, default=600, help="seconds per terminal pass")
    parser.add_argument("--keep-workloads", action="store_true",
                        help="leave the generated files for the next run")
    parser.add_argument("--markdown", help="also write the figures to this file")
    args = parser.parse_args()
    unknown = set(args.contenders) - set(CONTENDERS) | set(args.workloads) - set(WORKLOADS)
    if unknown:
        parser.error(f"unknown: {', '.join(sorted(unknown))}")
    return args


def main():
    args = parse_args()
    for tool in ("strace", "tmux", "sed", "perl"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed: apt-get install -y {tool}")
    if not measure.find_gnu_time():
        log("GNU time is missing and cannot be installed: peak RSS is not measured")
    bench = Bench(args)
    info = dict(machine(), workdir=bench.work, filesystem=filesystem(bench.work), runs=args.runs,
                load_before=os.getloadavg()[0])
    log(f"machine: {info}")
    try:
        contract = None if "contract" in args.skip else bench.check_contract()
        timing = {} if "timing" in args.skip else bench.timing()
        rss = [] if "rss" in args.skip else bench.rss_series()
        menu_times = [] if "menu" in args.skip else bench.menu()
        micro = [] if "micro" in args.skip else bench.microbenchmark()
    finally:
        if not args.keep_workloads:
            shutil.rmtree(bench.work, ignore_errors=True)
    info["load_after"] = os.getloadavg()[0]
    text = markdown(info, contract, timing, rss, menu_times, micro, args.contenders)
    if bench.problems.items:
        text += "\nMISMATCHES (the figures above are not to be trusted):\n\n" + "\n".join(
            f"- {p}" for p in bench.problems.items) + "\n"
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text)
    with open(os.path.join(tempfile.gettempdir(), "fdbutil-bench-results.json"), "w") as f:
        json.dump({"machine": info, "contract": contract, "timing": timing, "rss": rss,
                   "menu": menu_times, "micro": micro, "problems": bench.problems.items}, f,
                  indent=1)
    sys.exit(1 if bench.problems.items else 0)


if __name__ == "__main__":
    main()
