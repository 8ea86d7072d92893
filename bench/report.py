"""The figures of one run of run.py as Markdown: a table for each place, then what is
measured once, then the targets, each met or missed."""

import statistics

MIB = 1 << 20
TARGET_BATCH_RATIO = 1.05
TARGET_TERMINAL_RATIO = 1.05
TARGET_RSS_KIB = 4096
TARGET_RSS_SPREAD_KIB = 256
TARGET_TERMINAL_BYTES = 64 * 1024
TARGET_MENU_SECONDS = 0.010
TARGET_DENSE_SED_RATIO = 3.0
DENSE_TARGET_BYTES = 256 * MIB  # the sed target is for the full-size dense workload
PEERS = ("sed", "perl", "bbe")


def median(runs, key="seconds"):
    return statistics.median(r[key] for r in runs)


class Verdicts:
    def __init__(self):
        self.lines = []

    def judge(self, met, text):
        self.lines.append(f"- {'met   ' if met else 'MISSED'} {text}")


def judged(place):
    """The ratio targets hold on tmpfs and on ext4; the other file systems are reported."""
    return place["name"] == "tmpfs" or place["filesystem"] == "ext4"


def fdbutil_syncs(contract):
    """Whether fdbutil ends its pass with the sync the floor makes; None when not checked."""
    if not contract:
        return None
    return all(row["fdbutil_syncs"] == 1 for row in contract["rows"])


def place_title(place):
    where = f"image on a loop device, {place['device']}" if place["loop"] else place["device"]
    return (f"### {place['name']}: {place['filesystem']} ({where}), {place['folder']}; "
            f"median of {place['runs']} runs")


def place_section(place, contenders, verdicts, syncs):
    """Seconds of each contender with its ratio to the floor, and the ratios that the
    targets name."""
    timing = place["timing"]
    if not timing:
        return []
    out = ["", place_title(place), "",
           "| workload | size | " + " | ".join(contenders) +
           " | terminal/batch | floor's sync | fdbutil/sed | (fdbutil - sync)/sed |",
           "|---|---|" + "---|" * len(contenders) + "---|---|---|---|"]
    for name, result in timing.items():
        runs = result["runs"]
        floor = median(runs["floor"]) if "floor" in runs else None
        cells = [_with_ratio(median(runs[c]), floor) for c in contenders]
        batch = median(runs["fdbutil"]) if "fdbutil" in runs else None
        sync = median(runs["floor"], "sync_seconds") if "floor" in runs else None
        terminal_ratio = median(runs["terminal"]) / batch if "terminal" in runs and batch else None
        sed = median(runs["sed"]) if "sed" in runs else None
        sed_ratio = batch / sed if batch and sed else None
        # Unknown without the system-call check: then the sync is not taken out.
        unsynced = batch - sync if syncs and batch and sync is not None else batch
        unsynced_ratio = unsynced / sed if unsynced and sed and syncs is not None else None
        out.append(f"| {name} | {_size(result['bytes'])} | " + " | ".join(cells) +
                   f" | {_ratio(terminal_ratio)} | {_seconds(sync)} | {_ratio(sed_ratio)} | "
                   f"{_ratio(unsynced_ratio)} |")
        if not judged(place):
            continue
        where = f"on {place['name']} ({place['filesystem']})"
        if batch and floor:
            verdicts.judge(batch / floor <= TARGET_BATCH_RATIO,
                           f"batch within {TARGET_BATCH_RATIO}x of the floor, {name} {where}: "
                           f"{batch / floor:.3f}x")
        if terminal_ratio:
            verdicts.judge(terminal_ratio <= TARGET_TERMINAL_RATIO,
                           f"terminal within {TARGET_TERMINAL_RATIO}x of batch, {name} {where}: "
                           f"{terminal_ratio:.3f}x")
        if name == "dense" and place["filesystem"] == "ext4" and sed_ratio \
                and result["bytes"] >= DENSE_TARGET_BYTES:
            judged_ratio = unsynced_ratio or sed_ratio
            taken_out = "the sync taken out" if unsynced_ratio else "with the sync"
            verdicts.judge(judged_ratio <= TARGET_DENSE_SED_RATIO,
                           f"dense {_size(result['bytes'])} {where} within "
                           f"{TARGET_DENSE_SED_RATIO:.0f}x of sed -i, {taken_out}: "
                           f"{judged_ratio:.2f}x ({sed_ratio:.2f}x with it)")
    return out


def rss_sections(first, rss, verdicts):
    out = ["", f"Peak RSS on {first['name']} (KiB, max of the runs) and terminal bytes per pass:",
           "", "| workload | fdbutil batch | floor | sed | perl | bbe | terminal | terminal bytes |",
           "|---|---|---|---|---|---|---|---|"]
    all_rss, all_bytes = [], []
    for name, result in first["timing"].items():
        runs = result["runs"]
        cells = [str(max(r["rss_kib"] for r in runs[c])) if c in runs else "-"
                 for c in ("fdbutil", "floor", "sed", "perl", "bbe", "terminal")]
        term_bytes = max(r["terminal_bytes"] for r in runs["terminal"]) \
            if "terminal" in runs else None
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
    return out


def note_sections(places, verdicts):
    out = []
    with_notes = [p for p in places if p["note"]]
    if with_notes:
        out += ["", "One note, repeated (mean, us): the two orders of steps of a rewrite from "
                "the start, and the program's own NoteProblem:", "",
                "| place | file system | cut to 0, then write | write, then cut | NoteProblem |",
                "|---|---|---|---|---|"]
        for p in with_notes:
            note = p["note"]
            out.append(f"| {p['name']} | {p['filesystem']} | {note['cut_to_zero_first']:.1f} | "
                       f"{note['written_then_cut']:.1f} | {note['NoteProblem']:.1f} |")
    with_kills = [p for p in places if p["kills"]]
    if with_kills:
        k = with_kills[0]["kills"]
        out += ["", f"Random kills during a pass over dense {_size(k['bytes'])} (no note file "
                "at the start), and what the note file held afterwards:", "",
                "| place | file system | whole pass | kills | absent | empty | the line | other |",
                "|---|---|---|---|---|---|---|---|"]
        for p in with_kills:
            k = p["kills"]
            out.append(f"| {p['name']} | {p['filesystem']} | {k['pass_seconds']:.3f} s | "
                       f"{k['kills']} | {k['absent']} | {k['empty']} | {k['line']} | "
                       f"{k['other']} |")
            verdicts.judge(k["empty"] == 0 and k["other"] == 0,
                           f"no kill on {p['name']} leaves the note empty or wrong: "
                           f"{k['empty']} empty, {k['other']} other of {k['kills']}")
    return out


def contract_sections(contract):
    out = ["", "System-call check on small files (reads, writes, notes; fdatasync of the "
           "database):", "",
           "| workload | bytes | expected | fdbutil strace | floor strace | floor printed | "
           "fdbutil report (reads, writes) | syncs fdbutil/floor |",
           "|---|---|---|---|---|---|---|---|"]
    for row in contract["rows"]:
        out.append(f"| {row['workload']} | {row['bytes']} | {row['expected']} | "
                   f"{row['fdbutil']} | {row['floor']} | {row['floor_printed']} | "
                   f"{row['fdbutil_report']} | {row['fdbutil_syncs']}/{row['floor_syncs']} |")
    if fdbutil_syncs(contract) is False:
        out += ["", "fdbutil makes no final fdatasync of the database yet, the floor does: on "
                "a disk the floor pays for the sync and fdbutil does not."]
    calls = contract["syscalls_dense_small"]
    names = sorted(set(calls["fdbutil"]) | set(calls["floor"]),
                   key=lambda n: (-calls["fdbutil"].get(n, 0), n))
    out += ["", "All system calls of one run on the small dense file (strace -c -f):", "",
            "| call | fdbutil | floor |", "|---|---|---|"]
    for name in names:
        out.append(f"| {name} | {calls['fdbutil'].get(name, 0)} | "
                   f"{calls['floor'].get(name, 0)} |")
    return out


def micro_section(micro):
    out = ["", "Block microbenchmark (one block per iteration, on tmpfs):", "",
           "| benchmark | time | writes per block |", "|---|---|---|"]
    for b in micro:
        writes = "" if b["writes_per_block"] is None else f"{b['writes_per_block']:.0f}"
        out.append(f"| {b['name']} | {b['ns']:.0f} {b['unit']} | {writes} |")
    return out


def markdown(info, contract, places, rss, menu_times, micro, contenders, skipped):
    out = [f"Date {info['date']}; {info['nproc']} cores, {info['cpu']}, kernel "
           f"{info['kernel']}; load average {info['load_before']:.1f} before, "
           f"{info['load_after']:.1f} after (other work on the machine makes the figures "
           f"noisier). Each cell: the median time and, in brackets, its ratio to the floor "
           f"measured in the same rounds."]
    out += [f"{kind} left out: {reason}." for kind, reason in skipped.items()]
    verdicts = Verdicts()
    syncs = fdbutil_syncs(contract)
    for place in places:
        out += place_section(place, contenders, verdicts, syncs)
    if places and places[0]["timing"]:
        out += rss_sections(places[0], rss, verdicts)
    out += note_sections(places, verdicts)
    if menu_times:
        menu_median = statistics.median(menu_times)
        out += ["", f"Menu on the pty: median {menu_median * 1e3:.2f} ms, max "
                f"{max(menu_times) * 1e3:.2f} ms over {len(menu_times)} starts (from spawn)."]
        verdicts.judge(menu_median <= TARGET_MENU_SECONDS,
                       f"menu within {TARGET_MENU_SECONDS * 1e3:.0f} ms of start: median "
                       f"{menu_median * 1e3:.2f} ms, max {max(menu_times) * 1e3:.2f} ms")
    if contract:
        out += contract_sections(contract)
    if micro:
        out += micro_section(micro)
    return "\n".join(out + ["", "Targets:", ""] + verdicts.lines) + "\n"


def _with_ratio(seconds, floor):
    ratio = f" ({seconds / floor:.3f}x)" if floor else ""
    return f"{seconds:.3f} s{ratio}"


def _seconds(value):
    return "-" if value is None else f"{value:.3f} s"


def _size(n):
    if n % MIB == 0:
        return f"{n // MIB} MiB"
    return f"{n // MIB} MiB + {n % MIB} B"


def _ratio(value):
    return "-" if value is None else f"{value:.2f}x"
