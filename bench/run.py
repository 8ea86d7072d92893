#!/usr/bin/env python3
"""Benchmarks fdbutil against the floor of its block I/O contract and against the tools a
user would otherwise reach for, side by side in one run, on each file system in turn.

Places (series), each with every workload:
  disk      a folder on the disk of the build (or --workdir)
  tmpfs     a folder on /dev/shm
  ext4, xfs, btrfs
            as root: images on loop devices, made and mounted for the run
Contenders, each on a fresh copy of each workload (the copy is not timed):
  fdbutil   batch: printf '1x2' | fdbutil > /dev/null, in the folder of the copy
  terminal  fdbutil in tmux at 80x25, from key 1 to the report
  floor     bench/floor.cpp: exactly the system calls a pass must make
  sed       sed -i 's/[Ee]:/F:/g' allfiles.dat
  perl      perl -pi -e 's/[Ee]:/F:/g' allfiles.dat
  bbe       bbe -b :1024 -e s/E:/F:/ -e s/e:/F:/ -o allfiles.new allfiles.dat
Before timing anything, the floor's reads, writes, notes and final sync are checked against
fdbutil's under strace on small files. Then come, on each place, the timed rounds, the cost
of one note and what random kills leave in the note file; on the first place the peak RSS
over file sizes and the terminal bytes of a pass; and once the time to the first menu and
the block microbenchmark. See bench/README.md.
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

import filesystems  # noqa: E402
import generate  # noqa: E402
import measure  # noqa: E402
import reliability  # noqa: E402
import report  # noqa: E402

MIB = 1 << 20
KEYS = b"1x2"  # key 1 runs the pass, x answers the report's wait, 2 ends the program
CONTENDERS = ["fdbutil", "terminal", "floor", "sed", "perl", "bbe"]
# Tools of the peers, with the Debian package that brings each.
PEER_TOOLS = {"sed": "sed", "perl": "perl", "bbe": "bbe"}
WORKLOADS = ["sparse", "dense", "worst"]
SERIES = ["disk", "tmpfs", *filesystems.KINDS]
QUICK_SIZES = {"sparse": 16 * MIB, "dense": 16 * MIB + 700, "worst": 1 * MIB}
RSS_SIZES = [1 * MIB, 64 * MIB, 1024 * MIB]
QUICK_RSS_SIZES = [1 * MIB, 16 * MIB, 64 * MIB]
# Small files for the system-call check: a tail without a match, a tail with one and blocks
# ending in "E", and an exact multiple of the block length.
CHECK_SIZES = {"sparse": 1 * MIB + 300, "dense": 1 * MIB + 700, "worst": 64 * 1024}
# The kill check: dense records, where a block ending in "E" comes every few blocks.
KILL_SIZE, QUICK_KILL_SIZE = 32 * MIB, 8 * MIB
KILL_SEED = 19900103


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


def durable(path):
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


# --- the contenders ------------------------------------------------------------------------

class Bench:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build)
        self.fdbutil = os.path.abspath(args.fdbutil or os.path.join(build, "fdbutil"))
        self.floor = os.path.join(build, "bench", "fdbutil_floor")
        self.micro = os.path.join(build, "bench", "block_rewrite_bench")
        self.note_bench = os.path.join(build, "bench", "note_bench")
        for binary in (self.fdbutil, self.floor, self.micro, self.note_bench):
            if not os.access(binary, os.X_OK):
                sys.exit(f"missing {binary}: build with -DFDBUTIL_BENCH=ON first")
        self.work = os.path.abspath(args.workdir or os.path.join(build, "bench-work"))
        self.sources = os.path.join(self.work, "workloads")
        os.makedirs(self.sources, exist_ok=True)
        self.place = filesystems.Place("workdir" if args.workdir else "disk", self.work)
        self.problems = Problems()
        self.c_env = dict(os.environ, LC_ALL="C")
        self.expected = {}

    def source(self, name, size):
        path = os.path.join(self.sources, f"{name}-{size}.dat")
        if generate.ensure(name, path, size):
            log(f"generated {name} ({size} bytes)")
        return path

    def expected_of(self, path):
        if path not in self.expected:
            log(f"working out the expected result of {os.path.basename(path)}")
            self.expected[path] = Expected(path)
        return self.expected[path]

    def scratch(self):
        return os.path.join(self.place.folder, "scratch")

    def fresh_folder(self):
        """An empty folder on the place in hand. The removal of the one before it is on the
        device already, so that no writeback of it falls into a timed run."""
        folder = self.scratch()
        shutil.rmtree(folder, ignore_errors=True)
        os.sync()
        os.makedirs(folder)
        return folder

    def fresh_copy(self, source):
        """A fresh folder holding only allfiles.dat, a copy of `source`, which is on the
        device before the contender starts."""
        folder = self.fresh_folder()
        target = os.path.join(folder, "allfiles.dat")
        shutil.copyfile(source, target)
        durable(target)
        durable(folder)
        return folder

    def run(self, contender, folder):
        """Seconds and peak RSS (KiB; 0 where unknown) of one contender on the copy in folder,
        with what it left behind checked by the caller."""
        if contender == "terminal":
            terminal = measure.terminal_pass(self.fdbutil, folder, self.work, self.args.timeout)
            return {"seconds": terminal.seconds, "rss_kib": terminal.peak_rss_kib,
                    "terminal_bytes": terminal.pass_bytes,
                    "key_ack_seconds": terminal.key_ack_seconds}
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
            outcome = measure.run_timed(["bbe", "-b", ":1024", "-e", "s/E:/F:/", "-e",
                                         "s/e:/F:/", "-o", "allfiles.new", "allfiles.dat"],
                                        folder, env=self.c_env)
        if outcome.exit_code != 0:
            self.problems.add(f"{contender} exited with {outcome.exit_code}: "
                              f"{outcome.stderr.decode(errors='replace').strip()}")
        figures = {"seconds": outcome.seconds, "rss_kib": outcome.max_rss_kib}
        if contender == "floor":
            figures["sync_seconds"] = _printed(outcome.stdout).get("sync_seconds", 0.0)
        return figures

    def check_result(self, contender, workload, folder, expected):
        result = "allfiles.new" if contender == "bbe" else "allfiles.dat"
        digest = file_digest(os.path.join(folder, result))
        wanted = (expected.wholefile_digest if contender in ("sed", "perl")
                  else expected.blockwise_digest)
        if digest != wanted:
            self.problems.add(f"{contender} on {workload}: the file after the pass is wrong")
        if contender in ("fdbutil", "terminal", "floor"):
            note = os.path.join(folder, "problem")
            has_note = os.path.exists(note)
            if has_note != (expected.notes > 0) or (
                    has_note and measure._read(note) != reliability.LINE):
                self.problems.add(f"{contender} on {workload}: the note file is wrong")

    # --- the system-call check -------------------------------------------------------------

    def check_contract(self):
        """fdbutil and the floor must make the same block reads, block writes and notes, in
        the same order, as the independent count says; the floor ends with one fdatasync of
        the database, and whether fdbutil does is reported."""
        rows = []
        for name in WORKLOADS:
            source = self.source(name, CHECK_SIZES[name])
            expected = Expected(source)
            fdbutil = measure.trace_io([self.fdbutil], self.fresh_copy(source), KEYS)
            self.check_result("fdbutil", f"{name} (small)", self.scratch(), expected)
            floor = measure.trace_io([self.floor], self.fresh_copy(source))
            self.check_result("floor", f"{name} (small)", self.scratch(), expected)
            printed = measure.run_timed([self.floor], self.fresh_copy(source), capture=True)
            fdbutil_report = measure.run_timed([self.fdbutil], self.fresh_copy(source), KEYS,
                                               capture=True)
            row = {
                "workload": name, "bytes": CHECK_SIZES[name],
                "expected": (expected.reads, expected.writes, expected.notes),
                "fdbutil": _counts(fdbutil), "floor": _counts(floor),
                "floor_printed": _printed_counts(printed.stdout),
                "fdbutil_report": _report_counts(fdbutil_report.stdout),
                "fdbutil_syncs": fdbutil.count("sync"), "floor_syncs": floor.count("sync"),
            }
            rows.append(row)
            if row["fdbutil_report"] != row["expected"][:2]:
                self.problems.add(f"{name}: the report of fdbutil shows reads/writes "
                                  f"{row['fdbutil_report']}, expected {row['expected'][:2]}")
            for who in ("fdbutil", "floor", "floor_printed"):
                if row[who] != row["expected"]:
                    self.problems.add(f"{name}: {who} counts reads/writes/notes {row[who]}, "
                                      f"expected {row['expected']}")
            if fdbutil.without("sync") != floor.without("sync"):
                self.problems.add(f"{name}: fdbutil and the floor make different block reads, "
                                  f"writes or notes, or in another order")
            if floor.events[-1:] != [("sync",)] or row["floor_syncs"] != 1:
                self.problems.add(f"{name}: the floor does not end with one fdatasync")
            log(f"contract {name}: expected {row['expected']} fdbutil {row['fdbutil']} "
                f"floor {row['floor']} report {row['fdbutil_report']} "
                f"syncs {row['fdbutil_syncs']}/{row['floor_syncs']}")
        source = self.source("dense", CHECK_SIZES["dense"])
        calls = {
            "fdbutil": measure.syscall_counts([self.fdbutil], self.fresh_copy(source), KEYS),
            "floor": measure.syscall_counts([self.floor], self.fresh_copy(source)),
        }
        shutil.rmtree(self.scratch(), ignore_errors=True)
        return {"rows": rows, "syscalls_dense_small": calls}

    # --- on each place ---------------------------------------------------------------------

    def timing(self, runs):
        sizes = QUICK_SIZES if self.args.quick else generate.DEFAULT_SIZES
        results = {}
        for name in self.args.workloads:
            source = self.source(name, sizes[name])
            expected = self.expected_of(source)
            results[name] = {"bytes": sizes[name], "reads": expected.reads,
                             "writes": expected.writes, "notes": expected.notes,
                             "wholefile_changes": expected.wholefile_changes,
                             "runs": self.rounds(name, source, expected, runs)}
        shutil.rmtree(self.scratch(), ignore_errors=True)
        return results

    def rounds(self, name, source, expected, runs):
        figures_of = {c: [] for c in self.args.contenders}
        for round_number in range(runs):
            # Rotating the order spreads any drift of the machine over all contenders.
            shift = round_number % len(self.args.contenders)
            order = self.args.contenders[shift:] + self.args.contenders[:shift]
            for contender in order:
                folder = self.fresh_copy(source)
                figures = self.run(contender, folder)
                self.check_result(contender, name, folder, expected)
                figures_of[contender].append(figures)
                log(f"{self.place.name} {name} round {round_number + 1} {contender}: "
                    f"{figures['seconds']:.3f} s, {figures['rss_kib']} KiB")
        return figures_of

    def note_costs(self):
        """Microseconds of one note, in the three orders of steps of note_bench."""
        folder = self.fresh_folder()
        out = subprocess.run([self.note_bench, "--benchmark_format=json",
                              f"--benchmark_min_time={self.args.note_seconds}"], cwd=folder,
                             check=True, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout
        shutil.rmtree(folder, ignore_errors=True)
        costs = {b["name"].split("/", 1)[1]: b["real_time"] for b in json.loads(out)["benchmarks"]}
        log(f"{self.place.name} note: {costs}")
        return costs

    def kills(self):
        size = QUICK_KILL_SIZE if self.args.quick else KILL_SIZE
        source = self.source("dense", size)
        figures = reliability.kill_check(self.fdbutil, lambda: self.fresh_copy(source), KEYS,
                                         self.args.kills, KILL_SEED)
        shutil.rmtree(self.scratch(), ignore_errors=True)
        log(f"{self.place.name} kills: {figures}")
        return dict(figures, bytes=size)

    # --- once ------------------------------------------------------------------------------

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
        shutil.rmtree(self.scratch(), ignore_errors=True)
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


def _printed(stdout):
    return {key: float(value) for key, value in
            (item.split("=") for item in stdout.decode().split())}


def _printed_counts(stdout):
    fields = _printed(stdout)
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


# --- the places and the run ----------------------------------------------------------------

def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return {"date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
            "nproc": os.cpu_count(), "cpu": model, "kernel": platform.release()}


def describe(place):
    return {"name": place.name, "folder": place.folder,
            "filesystem": filesystems.file_system_type(place.folder),
            "device": filesystems.device_of(place.folder), "loop": bool(place.image)}


def run_places(bench, places, args):
    """Everything measured on each place, in the order of the places."""
    results = []
    for index, place in enumerate(places):
        bench.place = place
        os.makedirs(place.folder, exist_ok=True)
        runs = args.runs if index == 0 or place.name == "tmpfs" else args.fs_runs
        info = dict(describe(place), runs=runs)
        log(f"--- {place.name}: {info['filesystem']} at {place.folder}")
        info["timing"] = {} if "timing" in args.skip else bench.timing(runs)
        info["note"] = {} if "note" in args.skip else bench.note_costs()
        info["kills"] = None if "kills" in args.skip else bench.kills()
        results.append(info)
    return results


def chosen_places(bench, args, loops):
    places = []
    for name in args.series:
        if name == "disk":
            places.append(bench.place)  # or the --workdir
        elif name == "tmpfs":
            places.append(filesystems.Place("tmpfs", tempfile.mkdtemp(
                prefix="fdbutil-bench-", dir="/dev/shm")))
        else:
            places.extend(p for p in loops.places if p.name == name)
    return places


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench", help="build folder with the binaries")
    parser.add_argument("--fdbutil", help="the program to measure (default: BUILD/fdbutil)")
    parser.add_argument("--runs", type=int, default=5,
                        help="timed runs per contender on the first place and on tmpfs (5)")
    parser.add_argument("--fs-runs", type=int, default=3,
                        help="timed runs per contender on the loop file systems (3)")
    parser.add_argument("--workdir", help="the first place, where the workloads live too "
                        "(default: BUILD/bench-work, on the disk of the build)")
    parser.add_argument("--series", type=lambda s: s.split(","), default=SERIES,
                        help="places, of " + ",".join(SERIES))
    parser.add_argument("--workloads", type=lambda s: s.split(","), default=WORKLOADS)
    parser.add_argument("--contenders", type=lambda s: s.split(","), default=CONTENDERS)
    parser.add_argument("--quick", action="store_true", help="small workloads, for a try-out")
    parser.add_argument("--menu-runs", type=int, default=20)
    parser.add_argument("--kills", type=int, default=30, help="random kills per place (30)")
    parser.add_argument("--note-seconds", type=float, default=1.0,
                        help="seconds of notes for each order of steps, per place (1)")
    parser.add_argument("--skip", type=lambda s: s.split(","), default=[],
                        help="any of contract,timing,note,kills,rss,menu,micro")
    parser.add_argument("--timeout", type=float, default=600, help="seconds per terminal pass")
    parser.add_argument("--keep-workloads", action="store_true",
                        help="leave the generated files for the next run")
    parser.add_argument("--markdown", help="also write the figures to this file")
    args = parser.parse_args()
    unknown = (set(args.contenders) - set(CONTENDERS) | set(args.workloads) - set(WORKLOADS)
               | set(args.series) - set(SERIES))
    if unknown:
        parser.error(f"unknown: {', '.join(sorted(unknown))}")
    return args


def available_contenders(args):
    """The peers whose tool is there, installed when missing and possible."""
    peers = [c for c in args.contenders if c in PEER_TOOLS and shutil.which(c) is None]
    filesystems.install_missing([PEER_TOOLS[c] for c in peers])
    for contender in peers:
        if shutil.which(contender) is None:
            log(f"{contender} is missing and cannot be installed "
                f"(apt-get install -y {PEER_TOOLS[contender]}): left out")
            args.contenders.remove(contender)


def main():
    args = parse_args()
    if set(args.series) & set(filesystems.KINDS):
        filesystems.enter_own_mount_namespace()
    for tool in ("strace", "tmux"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed: apt-get install -y {tool}")
    available_contenders(args)
    if not measure.find_gnu_time():
        log("GNU time is missing and cannot be installed: peak RSS is not measured")
    bench = Bench(args)
    info = dict(machine(), load_before=os.getloadavg()[0])
    log(f"machine: {info}")
    kinds = [k for k in filesystems.KINDS if k in args.series]
    images = os.path.join(os.path.abspath(args.build), "bench-images")
    places = []
    try:
        with filesystems.termination_as_exit(), filesystems.LoopFileSystems(images, kinds) as loops:
            for kind, reason in loops.skipped.items():
                log(f"{kind} left out: {reason}")
            places = chosen_places(bench, args, loops)
            contract = None if "contract" in args.skip else bench.check_contract()
            results = run_places(bench, places, args)
            bench.place = places[0] if places else bench.place
            rss = [] if "rss" in args.skip else bench.rss_series()
            menu_times = [] if "menu" in args.skip else bench.menu()
            micro = [] if "micro" in args.skip else bench.microbenchmark()
            skipped = dict(loops.skipped)
    finally:
        for place in places:
            if place.name == "tmpfs":
                shutil.rmtree(place.folder, ignore_errors=True)
            else:
                shutil.rmtree(os.path.join(place.folder, "scratch"), ignore_errors=True)
        if not args.keep_workloads:
            shutil.rmtree(bench.work, ignore_errors=True)
    info["load_after"] = os.getloadavg()[0]
    text = report.markdown(info, contract, results, rss, menu_times, micro, args.contenders,
                           skipped)
    if bench.problems.items:
        text += "\nMISMATCHES (the figures above are not to be trusted):\n\n" + "\n".join(
            f"- {p}" for p in bench.problems.items) + "\n"
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text)
    with open(os.path.join(tempfile.gettempdir(), "fdbutil-bench-results.json"), "w") as f:
        json.dump({"machine": info, "contract": contract, "places": results, "rss": rss,
                   "menu": menu_times, "micro": micro, "skipped": skipped,
                   "problems": bench.problems.items}, f, indent=1)
    sys.exit(1 if bench.problems.items else 0)


if __name__ == "__main__":
    main()
