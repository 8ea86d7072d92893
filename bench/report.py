"""The figures of one run of run.py as Markdown: a table for each place, then what is
measured once, then the targets, each met or missed.

Every ratio is taken within a round, between two runs made one after the other, and is
given as the median of the rounds with the middle half of them in brackets."""

import statistics

MIB = 1 << 20
TARGET_BATCH_RATIO = 1.05
TARGET_TERMINAL_RATIO = 1.03
TARGET_RSS_KIB = 4096
TARGET_RSS_SPREAD_KIB = 256
TARGET_TERMINAL_BYTES = 64 * 1024
TARGET_MENU_SECONDS = 0.010
TARGET_DENSE_SED_RATIO = 3.0
# The ratio targets are for the workloads that the blocks' work bounds; the realistic
# databases are so small that the start of a process weighs in, and are reported.
BLOCK_BOUND_KINDS = ("sparse", "dense", "worst")
PEERS = ("sed", "perl", "bbe")


def median(values):
    return statistics.median(values)


def spread(values):
    """The median and the quartiles around it."""
    if len(values) < 2:
        return values[0], values[0], values[0]
    low, middle, high = statistics.quantiles(values, n=4, method="inclusive")
    return middle, low, high


def per_round(runs, numerator, denominator, key="seconds"):
    return [a[key] / b[key] for a, b in zip(runs[numerator], runs[denominator])]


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
    where = "an image on a loop device" if place["loop"] else (
        "the disk of the build" if place["name"] == "disk" else "a folder")
    if place["name"] == "tmpfs":
        where = "a folder on /dev/shm"
    return (f"### {place['name']}: {place['filesystem']}, {where}; {place['rounds']} rounds "
            f"after {place['warmups']} warm-ups")


def place_section(place, contenders, verdicts, syncs):
    """The floor's median time, and each contender's median time with its ratio to the
    floor; then the ratios that the targets name."""
    timing = place["timing"]
    if not timing:
        return []
    others = [c for c in contenders if c != "floor"]
    columns = [c for c, needs in (("terminal/batch", "terminal"), ("floor's sync", "floor"),
                                  ("fdbutil/sed", "sed"), ("(fdbutil - sync)/sed", "sed"))
               if needs in contenders and "fdbutil" in contenders or needs == "floor"]
    out = ["", place_title(place), "",
           "| workload | size | floor | " + " | ".join(others + columns) + " |",
           "|---|---|---|" + "---|" * len(others + columns)]
    for name, result in timing.items():
        runs = result["runs"]
        cells = [_seconds(median(r["seconds"] for r in runs["floor"]))]
        cells += [f"{_seconds(median(r['seconds'] for r in runs[c]))}, "
                  f"{_spread(per_round(runs, c, 'floor'))}" for c in others]
        ratios = {}
        if "terminal" in runs and "fdbutil" in runs:
            ratios["terminal/batch"] = per_round(runs, "terminal", "fdbutil")
        sync = median(r["sync_seconds"] for r in runs["floor"])
        if "sed" in runs and "fdbutil" in runs:
            ratios["fdbutil/sed"] = per_round(runs, "fdbutil", "sed")
            if syncs is not None:
                # Taken out only where fdbutil makes the sync too.
                ratios["unsynced/sed"] = [
                    (b["seconds"] - (f["sync_seconds"] if syncs else 0)) / s["seconds"]
                    for b, f, s in zip(runs["fdbutil"], runs["floor"], runs["sed"])]
        extra = {"terminal/batch": _spread(ratios.get("terminal/batch")),
                 "floor's sync": _seconds(sync), "fdbutil/sed": _spread(ratios.get("fdbutil/sed")),
                 "(fdbutil - sync)/sed": _spread(ratios.get("unsynced/sed"))}
        cells += [extra[c] for c in columns]
        out.append(f"| {name} | {_size(result['bytes'])} | " + " | ".join(cells) + " |")
        if judged(place):
            judge_place(place, name, result, ratios, verdicts)
    return out


def judge_place(place, name, result, ratios, verdicts):
    runs = result["runs"]
    where = f"on {place['name']} ({place['filesystem']})"
    if result["kind"] not in BLOCK_BOUND_KINDS:
        return
    if "fdbutil" in runs:
        ratio = median(per_round(runs, "fdbutil", "floor"))
        verdicts.judge(ratio <= TARGET_BATCH_RATIO, f"batch within {TARGET_BATCH_RATIO}x of "
                       f"the floor, {name} {where}: {ratio:.3f}x")
    if "terminal/batch" in ratios:
        ratio = median(ratios["terminal/batch"])
        verdicts.judge(ratio <= TARGET_TERMINAL_RATIO, f"terminal within "
                       f"{TARGET_TERMINAL_RATIO}x of batch, {name} {where}: {ratio:.3f}x")
    if result["kind"] == "dense" and place["filesystem"] == "ext4" and "fdbutil/sed" in ratios:
        taken_out = "unsynced/sed" in ratios
        ratio = median(ratios["unsynced/sed" if taken_out else "fdbutil/sed"])
        verdicts.judge(ratio <= TARGET_DENSE_SED_RATIO,
                       f"{name} {where} within {TARGET_DENSE_SED_RATIO:.0f}x of sed -i, "
                       f"{'the sync taken out' if taken_out else 'with the sync'}: "
                       f"{ratio:.2f}x ({median(ratios['fdbutil/sed']):.2f}x with it)")


def startup_section(startup):
    fdbutil, floor = startup["fdbutil"], startup["floor"]
    ratios = [a / b for a, b in zip(fdbutil, floor)]
    differences = [(a - b) * 1e3 for a, b in zip(fdbutil, floor)]
    middle, low, high = spread(differences)
    return ["", f"Start-up alone on {startup['place']}, {len(fdbutil)} rounds after the "
            "warm-ups: fdbutil from its start to its end at the menu (`printf 2`), the floor "
            "over an empty database, each started as in the rounds above:", "",
            "| fdbutil | floor | fdbutil/floor | fdbutil - floor |", "|---|---|---|---|",
            f"| {_seconds(median(fdbutil))} | {_seconds(median(floor))} | {_spread(ratios)} | "
            f"{middle:.2f} ms ({low:.2f}-{high:.2f}) |"]


def rss_sections(first, rss, verdicts):
    contenders = [c for c in ("fdbutil", "floor", *PEERS)
                  if any(c in r.get("rss_kib", {}) for r in first["timing"].values())]
    out = ["", f"Peak RSS on {first['name']} (KiB, one run each; the terminal pass: the most of "
           "its rounds) and the bytes a terminal pass writes to the terminal:", "",
           "| workload | " + " | ".join(contenders) + " | terminal | terminal bytes |",
           "|---|" + "---|" * len(contenders) + "---|---|"]
    all_rss, all_bytes = [], []
    for name, result in first["timing"].items():
        measured = result.get("rss_kib", {})
        terminal = result["runs"].get("terminal")
        cells = [str(measured.get(c, "-")) for c in contenders]
        terminal_rss = max(r["rss_kib"] for r in terminal) if terminal else None
        terminal_bytes = max(r["terminal_bytes"] for r in terminal) if terminal else None
        out.append(f"| {name} | " + " | ".join(cells) +
                   f" | {terminal_rss or '-'} | {terminal_bytes or '-'} |")
        all_rss += [v for v in (measured.get("fdbutil"), terminal_rss) if v]
        all_bytes += [terminal_bytes] if terminal_bytes else []
    if rss:
        out += ["", "Sparse files of growing size (batch RSS: the most of 3 runs):", "",
                "| size | batch RSS KiB | floor RSS KiB | terminal RSS KiB | terminal bytes |",
                "|---|---|---|---|---|"]
        for row in rss:
            out.append(f"| {_size(row['bytes'])} | {row['batch_rss_kib']} | "
                       f"{row['floor_rss_kib']} | {row['terminal_rss_kib']} | "
                       f"{row['terminal_bytes']} |")
            all_rss += [row["batch_rss_kib"], row["terminal_rss_kib"]]
            all_bytes.append(row["terminal_bytes"])
        batch = [r["batch_rss_kib"] for r in rss]
        verdicts.judge(max(batch) - min(batch) <= TARGET_RSS_SPREAD_KIB,
                       f"batch RSS flat over {_size(rss[0]['bytes'])} to "
                       f"{_size(rss[-1]['bytes'])} (spread at most {TARGET_RSS_SPREAD_KIB} "
                       f"KiB): {max(batch) - min(batch)} KiB")
    if all_rss:
        verdicts.judge(max(all_rss) <= TARGET_RSS_KIB,
                       f"peak RSS at most {TARGET_RSS_KIB} KiB: {max(all_rss)} KiB")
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
            out.append(f"| {p['name']} | {p['filesystem']} | {_seconds(k['pass_seconds'])} | "
                       f"{k['kills']} | {k['absent']} | {k['empty']} | {k['line']} | "
                       f"{k['other']} |")
            verdicts.judge(k["empty"] == 0 and k["other"] == 0,
                           f"no kill on {p['name']} leaves the note empty or wrong: "
                           f"{k['empty']} empty, {k['other']} other of {k['kills']}")
    return out


def letter_sections(places):
    """The pass of D to E against the default pass of E to F over the same database, in
    paired rounds."""
    with_letters = [p for p in places if p.get("letters")]
    if not with_letters:
        return []
    out = ["", "Other letters: `--from=D --to=E` against the default pass (E to F) over the same "
           "database, one right after the other in each round; the writes are the blocks and "
           "cut pairs that each pass writes:", "",
           "| place | workload | writes E to F | writes D to E | E to F | D to E | D to E / E to F |",
           "|---|---|---|---|---|---|---|"]
    for p in with_letters:
        for name, result in p["letters"].items():
            times = result["seconds"]
            ratios = [d / e for d, e in zip(times["D to E"], times["E to F"])]
            out.append(f"| {p['name']} | {name} | {result['writes']['E to F']} | "
                       f"{result['writes']['D to E']} | {_seconds(median(times['E to F']))} | "
                       f"{_seconds(median(times['D to E']))} | {_spread(ratios)} |")
    return out


def contract_sections(contract):
    out = ["", "System-call check on small files (reads, writes, notes; fdatasync of the "
           "database):", "",
           "| workload | bytes | expected | fdbutil strace | floor strace | floor printed | "
           "fdbutil report (reads, writes) | syncs fdbutil/floor |",
           "|---|---|---|---|---|---|---|---|"]
    for row in contract["rows"]:
        out.append(f"| {row['workload']} | {row['bytes']} | {_triple(row['expected'])} | "
                   f"{_triple(row['fdbutil'])} | {_triple(row['floor'])} | "
                   f"{_triple(row['floor_printed'])} | {_triple(row['fdbutil_report'])} | "
                   f"{row['fdbutil_syncs']}/{row['floor_syncs']} |")
    if fdbutil_syncs(contract) is False:
        out += ["", "fdbutil makes no final fdatasync of the database, the floor does: on a "
                "disk the floor pays for the sync and fdbutil does not."]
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


def markdown(info, contract, places, once, contenders, skipped):
    out = [f"{'Full' if info['full'] else 'Quick'} run of {info['date']}; {info['nproc']} "
           f"cores, {info['cpu']}, kernel {info['kernel']}; load average "
           f"{info['load_before']:.1f} before, {info['load_after']:.1f} after. Each cell: the "
           "median time and the median of the ratios to the floor of the same round, with "
           "the middle half of those ratios in brackets."]
    out += [f"{kind} left out: {reason}." for kind, reason in skipped.items()]
    verdicts = Verdicts()
    syncs = fdbutil_syncs(contract)
    for place in places:
        out += place_section(place, contenders, verdicts, syncs)
    if once["startup"]:
        out += startup_section(once["startup"])
    if places and places[0]["timing"]:
        out += rss_sections(places[0], once["rss"], verdicts)
    out += letter_sections(places)
    out += note_sections(places, verdicts)
    menu_times = once["menu"]
    if menu_times:
        menu_median = median(menu_times)
        out += ["", f"Menu on the pty: median {menu_median * 1e3:.2f} ms, max "
                f"{max(menu_times) * 1e3:.2f} ms over {len(menu_times)} starts (from spawn)."]
        verdicts.judge(menu_median <= TARGET_MENU_SECONDS,
                       f"menu within {TARGET_MENU_SECONDS * 1e3:.0f} ms of start: median "
                       f"{menu_median * 1e3:.2f} ms, max {max(menu_times) * 1e3:.2f} ms")
    if contract:
        out += contract_sections(contract)
    if once["micro"]:
        out += micro_section(once["micro"])
    return "\n".join(out + ["", "Targets:", ""] + verdicts.lines) + "\n"


def publish(text, problems, markdown_path):
    """Prints the figures, with the mismatches that make them untrustworthy, and writes the
    same to `markdown_path` when one is given."""
    if problems:
        text += "\nMISMATCHES (the figures above are not to be trusted):\n\n" + "\n".join(
            f"- {p}" for p in problems) + "\n"
    print(text)
    if markdown_path:
        with open(markdown_path, "w") as f:
            f.write(text)


def _spread(ratios):
    if not ratios:
        return "-"
    middle, low, high = spread(ratios)
    return f"{middle:.3f}x ({low:.2f}-{high:.2f})"


def _seconds(value):
    if value is None:
        return "-"
    return f"{value:.3f} s" if value >= 1 else f"{value * 1e3:.2f} ms"


def _triple(counts):
    return "-" if counts is None else ", ".join(str(c) for c in counts)


def _size(n):
    if n % MIB == 0:
        return f"{n // MIB} MiB"
    if n < MIB and n % 1024 == 0:
        return f"{n // 1024} KiB"
    if n % 1_000_000 == 0:
        return f"{n // 1_000_000} MB"
    return f"{n // MIB} MiB + {n % MIB} B"
