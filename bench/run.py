#!/usr/bin/env python3
"""Benchmarks fdbutil against the floor of its block I/O contract, and against the tools a
user would otherwise reach for, in paired rounds on each place in turn.

The quick form (the default, `make bench`) needs no root: it runs on a folder of the disk
of the build and on a tmpfs, with fdbutil, the floor and sed. The full form (--full, `make
bench-full`) adds every contender, the larger workloads and, as root, ext4, XFS and btrfs
images on loop devices.

Places (series), each with every workload:
  disk      a folder on the disk of the build (or --workdir)
  tmpfs     a folder on /dev/shm
  ext4, xfs, btrfs
            as root: images on loop devices, made and mounted for the run
Contenders, each on a fresh copy of the workload, started as sh -c 'printf 1 | exec ...':
  fdbutil   batch: key 1 runs the pass, the end of the input ends the program
  floor     bench/floor.cpp: exactly the system calls a pass must make
  terminal  fdbutil in tmux at 80x25, from key 1 to the report
  sed       sed -i 's/[Ee]:/F:/g' allfiles.dat
  perl      perl -pi -e 's/[Ee]:/F:/g' allfiles.dat
  bbe       bbe -b :1024 -e s/E:/F:/ -e s/e:/F:/ -o allfiles.new allfiles.dat
On each place fdbutil with --from=D --to=E also runs against its default pass over the same
databases, in paired rounds. Before timing anything, the floor's reads, writes, notes and
final sync are checked against fdbutil's under strace on small files. See bench/README.md.
"""

import argparse
import datetime
import hashlib
import json
import mmap
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_TREE = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path[:0] = [HERE, os.path.join(SOURCE_TREE, "tests", "support"),
                os.path.join(SOURCE_TREE, "tools")]

import filesystems  # noqa: E402
import measure  # noqa: E402
import reliability  # noqa: E402
import report  # noqa: E402
import sample_database  # noqa: E402
from file_system import device_of, file_system_type  # noqa: E402
from reference_pass import (DATABASE, NORMAL, NOTE_FILE, NOTE_LINE, changes_made, file_digest,  # noqa: E402
                            reference_pass)

MIB = 1 << 20
PASS_KEYS = b"1"  # key 1 runs the pass; the end of the input after the report ends the program
MENU_KEYS = b"2"  # key 2 at the menu ends the program
# Within a round the contenders run in this order, and in the reverse order in the next
# round, so that a drift of the machine weighs on each alike: the floor and fdbutil, and
# fdbutil and its terminal pass, are always next to each other.
CONTENDERS = ["floor", "fdbutil", "terminal", "sed", "perl", "bbe"]
QUICK_CONTENDERS = ["floor", "fdbutil", "sed"]
# Tools of the peers, with the Debian package that brings each.
PEER_TOOLS = {"sed": "sed", "perl": "perl", "bbe": "bbe"}
# name: (kind of sample_database, bytes). The dense tail holds a match, so its write-back
# costs one more read.
WORKLOADS = {
    "sparse-16M": ("sparse", 16 * MIB),
    "sparse-64M": ("sparse", 64 * MIB),
    "sparse-256M": ("sparse", 256 * MIB),
    "dense-32M": ("dense", 32 * MIB + 700),
    "worst-2M": ("worst", 2 * MIB),
    "realistic-1MB": ("realistic", 1_000_000),
    "realistic-5MB": ("realistic", 5_000_000),
    "realistic-20MB": ("realistic", 20_000_000),
}
QUICK_WORKLOADS = [n for n in WORKLOADS if n != "sparse-256M"]
SERIES = ["disk", "tmpfs", *filesystems.KINDS]
QUICK_SERIES = ["disk", "tmpfs"]
RSS_SIZES = [1 * MIB, 64 * MIB, 1024 * MIB]
QUICK_RSS_SIZES = [1 * MIB, 16 * MIB, 64 * MIB]
# Small files for the system-call check: a tail without a match, a tail with one and blocks
# ending in "E", an exact multiple of the block length, and records of varying length.
CHECK_SIZES = {"sparse": 1 * MIB + 300, "dense": 1 * MIB + 700, "worst": 64 * 1024,
               "realistic": 1_000_000}
# The pass of other letters against the default one, on the same databases: the realistic
# records lie on C:, D: and E:, so that D to E changes about as much as E to F does, and
# random bytes hold as many D: as E:.
LETTER_PAIR = (b"D", b"E")
LETTER_OPTIONS = ["--from=D", "--to=E"]
LETTER_WORKLOADS = ["realistic-20MB", "sparse-64M"]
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


class Expected:
    """What a correct pass makes of a file, from the reference pass of the tests, and what a
    replacement over the whole file (sed, perl) makes of it."""

    def __init__(self, path):
        with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
            result = reference_pass(data)
            # bbe converts the pairs inside each block and leaves those that a boundary cuts.
            self.inside_blocks_digest = _digest_inside_blocks(data)
            whole = data[:]
        self.blockwise_digest = result.digest
        self.reads = result.blocks - 1  # TOTAL BLOCKS counts one more than the reads
        self.writes = result.changes + result.adjusts  # a cut pair is a one-byte write of its own
        self.notes = result.notes
        self.wholefile_changes = whole.count(b"E:") + whole.count(b"e:")
        whole = whole.replace(b"E:", b"F:").replace(b"e:", b"F:")
        self.wholefile_digest = hashlib.sha256(whole).hexdigest()


def _digest_inside_blocks(data):
    """SHA-256 of the database with only the changes inside blocks made."""
    digest = hashlib.sha256()
    view = memoryview(data)
    done = 0
    for offset, kind in changes_made(data):
        if kind == NORMAL:
            digest.update(view[done:offset])
            digest.update(b"F")
            done = offset + 1
    digest.update(view[done:])
    return digest.hexdigest()


def durable(path):
    """A file's data, or a folder's names, on the device: fsync of that one file, which
    waits for nothing else on the machine."""
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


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

    def source(self, kind, size):
        path = os.path.join(self.sources, f"{kind}-{size}.dat")
        if sample_database.ensure(kind, path, size):
            log(f"generated {kind} ({size} bytes)")
        return path

    def expected_of(self, path):
        if path not in self.expected:
            log(f"working out the expected result of {os.path.basename(path)}")
            self.expected[path] = Expected(path)
        return self.expected[path]

    def scratch(self):
        return os.path.join(self.place.folder, "scratch")

    def fresh_folder(self):
        """An empty folder on the place in hand. Its name, and the removal of the one before
        it, are on the device, so that no writeback of them falls into a timed run."""
        folder = self.scratch()
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        durable(self.place.folder)
        return folder

    def fresh_copy(self, source):
        """A fresh folder holding only allfiles.dat, a copy of `source`, which is on the
        device before the contender starts."""
        folder = self.fresh_folder()
        target = os.path.join(folder, DATABASE)
        shutil.copyfile(source, target)
        durable(target)
        durable(folder)
        return folder

    def command(self, contender):
        """The command line of a batch contender and its environment."""
        if contender == "fdbutil":
            return [self.fdbutil], None
        if contender == "floor":
            return [self.floor], None
        if contender == "sed":
            return ["sed", "-i", "s/[Ee]:/F:/g", DATABASE], self.c_env
        if contender == "perl":
            return ["perl", "-pi", "-e", "s/[Ee]:/F:/g", DATABASE], self.c_env
        return ["bbe", "-b", ":1024", "-e", "s/E:/F:/", "-e", "s/e:/F:/", "-o",
                "allfiles.new", DATABASE], self.c_env

    def run(self, contender, folder, keys=PASS_KEYS):
        """Seconds of one contender on the copy in folder, with what it left behind checked
        by the caller. Only the floor's one line of counts is kept from standard output."""
        if contender == "terminal":
            terminal = measure.terminal_pass(self.fdbutil, folder, self.work, self.args.timeout)
            return {"seconds": terminal.seconds, "rss_kib": terminal.peak_rss_kib,
                    "terminal_bytes": terminal.pass_bytes,
                    "key_ack_seconds": terminal.key_ack_seconds}
        argv, env = self.command(contender)
        outcome = measure.run_timed(argv, folder, keys, env, capture=contender == "floor")
        if outcome.exit_code != 0:
            self.problems.add(f"{contender} exited with {outcome.exit_code}: "
                              f"{outcome.stderr.decode(errors='replace').strip()}")
        figures = {"seconds": outcome.seconds}
        if contender == "floor":
            figures["sync_seconds"] = _printed(outcome.stdout).get("sync_seconds", 0.0)
        return figures

    def check_result(self, contender, workload, folder, expected):
        result = "allfiles.new" if contender == "bbe" else DATABASE
        digest = file_digest(os.path.join(folder, result))
        wanted = {"sed": expected.wholefile_digest, "perl": expected.wholefile_digest,
                  "bbe": expected.inside_blocks_digest}.get(contender, expected.blockwise_digest)
        if digest != wanted:
            self.problems.add(f"{contender} on {workload}: the file after the pass is wrong")
        if contender in ("fdbutil", "terminal", "floor"):
            note = os.path.join(folder, NOTE_FILE)
            has_note = os.path.exists(note)
            if has_note != (expected.notes > 0) or (
                    has_note and measure._read(note) != NOTE_LINE):
                self.problems.add(f"{contender} on {workload}: the note file is wrong")

    # --- the system-call check -------------------------------------------------------------

    def check_contract(self):
        """fdbutil and the floor must make the same block reads, block writes and notes, in
        the same order, as the reference pass says; the floor ends with one fdatasync of the
        database, and whether fdbutil does is reported."""
        rows = [self.contract_row(kind, size) for kind, size in CHECK_SIZES.items()]
        source = self.source("dense", CHECK_SIZES["dense"])
        calls = {
            "fdbutil": measure.syscall_counts([self.fdbutil], self.fresh_copy(source),
                                              PASS_KEYS),
            "floor": measure.syscall_counts([self.floor], self.fresh_copy(source), PASS_KEYS),
        }
        shutil.rmtree(self.scratch(), ignore_errors=True)
        return {"rows": rows, "syscalls_dense_small": calls}

    def contract_row(self, kind, size):
        source = self.source(kind, size)
        expected = Expected(source)
        fdbutil = measure.trace_io([self.fdbutil], self.fresh_copy(source), PASS_KEYS)
        self.check_result("fdbutil", f"{kind} (small)", self.scratch(), expected)
        floor = measure.trace_io([self.floor], self.fresh_copy(source), PASS_KEYS)
        self.check_result("floor", f"{kind} (small)", self.scratch(), expected)
        printed = measure.run_timed([self.floor], self.fresh_copy(source), PASS_KEYS,
                                    capture=True)
        fdbutil_report = measure.run_timed([self.fdbutil], self.fresh_copy(source), PASS_KEYS,
                                           capture=True)
        row = {
            "workload": kind, "bytes": size,
            "expected": (expected.reads, expected.writes, expected.notes),
            "fdbutil": _counts(fdbutil), "floor": _counts(floor),
            "floor_printed": _printed_counts(printed.stdout),
            "fdbutil_report": _report_counts(fdbutil_report.stdout),
            "fdbutil_syncs": fdbutil.count("sync"), "floor_syncs": floor.count("sync"),
        }
        if row["fdbutil_report"] != row["expected"][:2]:
            self.problems.add(f"{kind}: the report of fdbutil shows reads/writes "
                              f"{row['fdbutil_report']}, expected {row['expected'][:2]}")
        for who in ("fdbutil", "floor", "floor_printed"):
            if row[who] != row["expected"]:
                self.problems.add(f"{kind}: {who} counts reads/writes/notes {row[who]}, "
                                  f"expected {row['expected']}")
        if fdbutil.without("sync") != floor.without("sync"):
            self.problems.add(f"{kind}: fdbutil and the floor make different block reads, "
                              f"writes or notes, or in another order")
        if floor.events[-1:] != [("sync",)] or row["floor_syncs"] != 1:
            self.problems.add(f"{kind}: the floor does not end with one fdatasync")
        log(f"contract {kind}: expected {row['expected']} fdbutil {row['fdbutil']} "
            f"floor {row['floor']} report {row['fdbutil_report']} "
            f"syncs {row['fdbutil_syncs']}/{row['floor_syncs']}")
        return row

    # --- on each place ---------------------------------------------------------------------

    def timing(self, with_rss):
        results = {}
        for name in self.args.workloads:
            started = time.monotonic()
            kind, size = WORKLOADS[name]
            source = self.source(kind, size)
            expected = self.expected_of(source)
            results[name] = {"kind": kind, "bytes": size, "reads": expected.reads,
                             "writes": expected.writes, "notes": expected.notes,
                             "wholefile_changes": expected.wholefile_changes,
                             "runs": self.rounds(name, source, expected)}
            if with_rss:
                results[name]["rss_kib"] = self.peak_rss(source)
            log(f"{self.place.name} {name}: {time.monotonic() - started:.1f} s in all")
        shutil.rmtree(self.scratch(), ignore_errors=True)
        return results

    def rounds(self, name, source, expected):
        """The figures of each contender, one per round; the warm-up rounds are left out."""
        contenders = self.args.contenders
        figures_of = {c: [] for c in contenders}
        for number in range(self.args.warmups + self.args.rounds):
            order = contenders if number % 2 == 0 else contenders[::-1]
            seconds = {}
            for contender in order:
                folder = self.fresh_copy(source)
                figures = self.run(contender, folder)
                self.check_result(contender, name, folder, expected)
                seconds[contender] = figures["seconds"]
                if number >= self.args.warmups:
                    figures_of[contender].append(figures)
            label = "warm-up" if number < self.args.warmups else "round"
            log(f"{self.place.name} {name} {label} {number + 1}: " + ", ".join(
                f"{c} {seconds[c]:.4f} s" for c in contenders))
        return figures_of

    def letter_pairs(self):
        """Seconds of the default pass and of --from=D --to=E over the same database, one
        right after the other in each round, in the other order in the next; each on a fresh
        copy, checked against the reference pass of its letters."""
        results = {}
        for name in [w for w in LETTER_WORKLOADS if w in self.args.workloads]:
            kind, size = WORKLOADS[name]
            source = self.source(kind, size)
            with open(source, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
                other = reference_pass(data, LETTER_PAIR)
            default = self.expected_of(source)
            sides = {"E to F": ([self.fdbutil], default.blockwise_digest, default.writes),
                     "D to E": ([self.fdbutil, *LETTER_OPTIONS], other.digest,
                                other.changes + other.adjusts)}
            seconds = {side: [] for side in sides}
            for number in range(self.args.warmups + self.args.rounds):
                order = list(sides) if number % 2 == 0 else list(sides)[::-1]
                for side in order:
                    argv, digest, _ = sides[side]
                    folder = self.fresh_copy(source)
                    outcome = measure.run_timed(argv, folder, PASS_KEYS)
                    if outcome.exit_code != 0 or file_digest(
                            os.path.join(folder, DATABASE)) != digest:
                        self.problems.add(f"{side} on {name}: exit {outcome.exit_code}, or the "
                                          "file after the pass is wrong")
                    if number >= self.args.warmups:
                        seconds[side].append(outcome.seconds)
            results[name] = {"bytes": size, "seconds": seconds,
                             "writes": {side: sides[side][2] for side in sides}}
            log(f"{self.place.name} letters {name}: " + ", ".join(
                f"{side} {report.median(seconds[side]) * 1e3:.2f} ms" for side in sides))
        shutil.rmtree(self.scratch(), ignore_errors=True)
        return results

    def peak_rss(self, source):
        """KiB at the peak of one run of each batch contender, apart from the timed rounds."""
        rss = {}
        for contender in self.args.contenders:
            if contender != "terminal":
                argv, env = self.command(contender)
                rss[contender] = measure.peak_rss_kib(argv, self.fresh_copy(source), PASS_KEYS,
                                                      env)
        return rss

    def startup(self):
        """Seconds of fdbutil from start to end at its menu (key 2), and of the floor over an
        empty database, in paired rounds."""
        folder = self.fresh_folder()
        open(os.path.join(folder, DATABASE), "wb").close()
        durable(folder)
        sides = {"floor": PASS_KEYS, "fdbutil": MENU_KEYS}
        figures_of = {side: [] for side in sides}
        for number in range(self.args.warmups + self.args.startup_rounds):
            order = list(sides) if number % 2 == 0 else list(sides)[::-1]
            for side in order:
                seconds = self.run(side, folder, sides[side])["seconds"]
                if number >= self.args.warmups:
                    figures_of[side].append(seconds)
        if os.listdir(folder) != [DATABASE] or os.path.getsize(os.path.join(folder, DATABASE)):
            self.problems.add("start-up: the folder holds more than the empty database")
        shutil.rmtree(folder, ignore_errors=True)
        log(f"start-up on {self.place.name}: median fdbutil "
            f"{report.median(figures_of['fdbutil']) * 1e3:.2f} ms, floor "
            f"{report.median(figures_of['floor']) * 1e3:.2f} ms")
        return dict(figures_of, place=self.place.name)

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
        size = KILL_SIZE if self.args.full else QUICK_KILL_SIZE
        source = self.source("dense", size)
        figures = reliability.kill_check(self.fdbutil, lambda: self.fresh_copy(source),
                                         PASS_KEYS, self.args.kills, KILL_SEED)
        shutil.rmtree(self.scratch(), ignore_errors=True)
        log(f"{self.place.name} kills: {figures}")
        return dict(figures, bytes=size)

    # --- once ------------------------------------------------------------------------------

    def rss_series(self):
        """Batch peak RSS and terminal bytes on sparse files of growing size."""
        sizes = RSS_SIZES if self.args.full else QUICK_RSS_SIZES
        rows = []
        for size in sizes:
            source = self.source("sparse", size)
            batch = [measure.peak_rss_kib([self.fdbutil], self.fresh_copy(source), PASS_KEYS)
                     for _ in range(3)]
            floor = measure.peak_rss_kib([self.floor], self.fresh_copy(source), PASS_KEYS)
            terminal = self.run("terminal", self.fresh_copy(source))
            rows.append({"bytes": size, "batch_rss_kib": max(batch), "floor_rss_kib": floor,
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
    """Reads and writes from the report: TOTAL BLOCKS is the reads plus 1, and the writes are
    TOTAL CHANGES NORMAL, one for each pair inside a block, and TOTAL CHANGE WITH ADJUST, one
    for each pair that a boundary cuts (the notes leave no trace there)."""
    text = stdout.decode("latin-1")
    if "NORMAL END" not in text:
        return None
    blocks = _number_after(text, "TOTAL BLOCKS =")
    changes = _number_after(text, "TOTAL CHANGES NORMAL =")
    adjusts = _number_after(text, "TOTAL CHANGE WITH ADJUST =")
    return blocks - 1, changes + adjusts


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
            "filesystem": file_system_type(place.folder), "device": device_of(place.folder),
            "loop": bool(place.image)}


def run_places(bench, places, args):
    """Everything measured on each place, in the order of the places; the peak RSS of each
    workload on the first."""
    results = []
    for index, place in enumerate(places):
        bench.place = place
        os.makedirs(place.folder, exist_ok=True)
        info = dict(describe(place), rounds=args.rounds, warmups=args.warmups)
        log(f"--- {place.name}: {info['filesystem']} at {place.folder}")
        info["timing"] = {} if "timing" in args.skip else bench.timing(index == 0)
        info["letters"] = {} if "letters" in args.skip else bench.letter_pairs()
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


def measured_once(bench, args, places):
    """Start-up (on tmpfs, where no device takes part), the RSS series (on the first place),
    the menu and the microbenchmark."""
    once = {}
    tmpfs = [p for p in places if p.name == "tmpfs"]
    bench.place = tmpfs[0] if tmpfs else places[0] if places else bench.place
    once["startup"] = None if "startup" in args.skip else bench.startup()
    bench.place = places[0] if places else bench.place
    once["rss"] = [] if "rss" in args.skip else bench.rss_series()
    once["menu"] = [] if "menu" in args.skip else bench.menu()
    once["micro"] = [] if "micro" in args.skip else bench.microbenchmark()
    return once


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    listed = lambda s: s.split(",")  # noqa: E731
    parser.add_argument("--build", default="build-bench", help="build folder with the binaries")
    parser.add_argument("--fdbutil", help="the program to measure (default: BUILD/fdbutil)")
    parser.add_argument("--full", action="store_true",
                        help="every contender, the larger workloads and, as root, the images")
    parser.add_argument("--rounds", type=int, default=15, help="timed rounds per workload (15)")
    parser.add_argument("--warmups", type=int, default=2, help="rounds left out first (2)")
    parser.add_argument("--startup-rounds", type=int, default=50,
                        help="timed rounds of the start-up alone (50)")
    parser.add_argument("--workdir", help="the first place, where the workloads live too "
                        "(default: BUILD/bench-work, on the disk of the build)")
    parser.add_argument("--series", type=listed, help="places, of " + ",".join(SERIES))
    parser.add_argument("--workloads", type=listed, help="of " + ",".join(WORKLOADS))
    parser.add_argument("--contenders", type=listed, help="of " + ",".join(CONTENDERS))
    parser.add_argument("--menu-runs", type=int, default=20)
    parser.add_argument("--kills", type=int, default=30, help="random kills per place (30)")
    parser.add_argument("--note-seconds", type=float,
                        help="seconds of notes for each order of steps, per place (0.2; 1 full)")
    parser.add_argument("--skip", type=listed, default=[],
                        help="any of contract,timing,letters,startup,note,kills,rss,menu,micro")
    parser.add_argument("--timeout", type=float, default=600, help="seconds per terminal pass")
    parser.add_argument("--keep-workloads", action="store_true",
                        help="leave the generated files for the next run")
    parser.add_argument("--markdown", help="also write the figures to this file")
    args = parser.parse_args()
    args.series = args.series or (SERIES if args.full else QUICK_SERIES)
    args.workloads = args.workloads or (list(WORKLOADS) if args.full else QUICK_WORKLOADS)
    args.contenders = args.contenders or (CONTENDERS if args.full else QUICK_CONTENDERS)
    # The order of the list is the order within a round.
    args.contenders = [c for c in CONTENDERS if c in args.contenders] + [
        c for c in args.contenders if c not in CONTENDERS]
    if args.note_seconds is None:
        args.note_seconds = 1.0 if args.full else 0.2
    unknown = (set(args.contenders) - set(CONTENDERS) | set(args.workloads) - set(WORKLOADS)
               | set(args.series) - set(SERIES))
    if unknown:
        parser.error(f"unknown: {', '.join(sorted(unknown))}")
    if "floor" not in args.contenders:
        parser.error("the floor is what every ratio is taken to")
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
    for tool in ("strace", "tmux", "findmnt"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed: apt-get install -y {tool}")
    available_contenders(args)
    if not measure.find_gnu_time():
        log("GNU time is missing and cannot be installed: peak RSS is not measured")
    bench = Bench(args)
    info = dict(machine(), load_before=os.getloadavg()[0], full=args.full)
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
            once = measured_once(bench, args, places)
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
    text = report.markdown(info, contract, results, once, args.contenders, skipped)
    report.publish(text, bench.problems.items, args.markdown)
    # Beside the binaries measured, so that runs of other builds keep their own.
    with open(os.path.join(os.path.abspath(args.build), "bench-results.json"), "w") as f:
        json.dump({"machine": info, "contract": contract, "places": results, **once,
                   "skipped": skipped, "problems": bench.problems.items}, f, indent=1)
    sys.exit(1 if bench.problems.items else 0)


if __name__ == "__main__":
    main()
