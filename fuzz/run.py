#!/usr/bin/env python3
"""Runs every fuzz target for a bounded time and fails if any of them finds a fault.

Each target starts from its seed corpus in fuzz/corpus/<target>/ and the inputs that once
found faults, kept in tests/fuzz_regressions/<target>/. New inputs go to a working corpus
in the build directory, so the seeds in the tree stay small; faulty inputs are written to
<build>/fuzz-artifacts/<target>/.
"""

import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# The longest input worth trying, per target; longer ones only slow the search down.
MAX_LENGTH = {
    "key_decoder_fuzz": 2048,
    "numeric_value_fuzz": 512,
    "format_number_fuzz": 4,
    "screen_fuzz": 1024,
    "block_rewrite_fuzz": 3 * 1024 + 100,
}


def targets(build):
    fuzz_dir = build / "fuzz"
    found = sorted(p.name for p in fuzz_dir.glob("*_fuzz") if p.is_file() and os.access(p, os.X_OK))
    if not found:
        sys.exit(f"no fuzz targets in {fuzz_dir}: build with -DFDBUTIL_FUZZ=ON first")
    return found


def run_target(build, target, seconds):
    work = build / "fuzz-corpus" / target
    artifacts = build / "fuzz-artifacts" / target
    work.mkdir(parents=True, exist_ok=True)
    shutil.rmtree(artifacts, ignore_errors=True)
    artifacts.mkdir(parents=True)
    corpora = [work] + [d for d in (ROOT / "fuzz" / "corpus" / target,
                                    ROOT / "tests" / "fuzz_regressions" / target) if d.is_dir()]
    command = [
        str(build / "fuzz" / target),
        f"-max_total_time={seconds}",
        f"-max_len={MAX_LENGTH.get(target, 4096)}",
        "-timeout=10",
        "-rss_limit_mb=4096",
        "-print_final_stats=1",
        f"-artifact_prefix={artifacts}/",
        *map(str, corpora),
    ]
    log_path = build / "fuzz-artifacts" / f"{target}.log"
    with open(log_path, "w") as log:
        result = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, cwd=build)
    log = log_path.read_text(errors="replace")
    executions = re.search(r"stat::number_of_executed_units: (\d+)", log)
    return {
        "target": target,
        "ok": result.returncode == 0,
        "executions": int(executions.group(1)) if executions else 0,
        "log": log_path,
        "artifacts": sorted(artifacts.iterdir()),
        "fault": next((line for line in log.splitlines()
                       if line.startswith(("check failed:", "==", "SUMMARY:"))), ""),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-fuzz", type=pathlib.Path,
                        help="build directory configured with -DFDBUTIL_FUZZ=ON")
    parser.add_argument("--seconds", default=60, type=int, help="run time per target")
    parser.add_argument("--jobs", default=os.cpu_count() or 1, type=int,
                        help="targets run at the same time")
    parser.add_argument("targets", nargs="*", help="the targets to run (default: all)")
    args = parser.parse_args()

    build = args.build.resolve()
    chosen = args.targets or targets(build)
    print(f"fuzzing {len(chosen)} targets for {args.seconds} s each", flush=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda t: run_target(build, t, args.seconds), chosen))

    for r in results:
        status = "ok" if r["ok"] else "FAULT"
        print(f"{r['target']:<22} {status:<6} {r['executions']:>12,} executions")
        if not r["ok"]:
            print(f"    {r['fault']}")
            for artifact in r["artifacts"]:
                print(f"    input: {artifact}")
            print(f"    log:   {r['log']}")
    if not all(r["ok"] for r in results):
        sys.exit(1)


if __name__ == "__main__":
    main()
