#!/usr/bin/env python3
"""Whole-process benchmarks of pelmar-cli against the tools a user would otherwise use.

Every task runs on the device folder of a generated archive; grep and ripgrep read exactly its
printout files (the files pelmar reads). Each figure comes from paired runs: pelmar and the
reference run one after the other (the order alternating), RUNS pairs after a warm-up pair, page
cache warm; a ratio is the median of the pairs' ratios, so that load from other work on the
machine hits both sides of a pair alike. Wall time, CPU time (user + system) and peak resident
memory come from wait4()."""
import datetime
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

RUNS = int(os.environ.get("BENCH_RUNS", "7"))
ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / (sys.argv[1] if len(sys.argv) > 1 else "build/default")
CLI = BUILD / "app" / "pelmar-cli"
SIM = BUILD / "sim" / "pelmar-sim"
DATA = ROOT / "build" / "bench-data"
GREP = shutil.which("grep")
RG = shutil.which("rg")

ARCHIVES = {
    # name: (reports, receipts per day)
    "small": (100, 100),
    "typical": (2000, 200),
    "heavy": (2143, 600),
}
ONLY = os.environ.get("BENCH_ARCHIVES", "small,typical,heavy").split(",")
ABSENT = "ZZZQ"


def run_once(cmd, env=None):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(cmd, stdout=null, stderr=null, env=env)
        _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    return {"wall": wall, "cpu": ru.ru_utime + ru.ru_stime, "rss": ru.ru_maxrss / 1024.0, "code": code}


def paired(ours, ref, env=None, ok_codes=(0, 1)):
    """RUNS pairs of (pelmar, reference), the order alternating, after a warm-up pair."""
    for cmd, e in ((ours, None), (ref, env)):
        r = run_once(cmd, e)
        if r["code"] not in ok_codes:
            raise SystemExit(f"{shlex.join(map(str, cmd))} failed with {r['code']}")
    a, b = [], []
    for k in range(RUNS):
        if k % 2 == 0:
            a.append(run_once(ours))
            b.append(run_once(ref, env))
        else:
            b.append(run_once(ref, env))
            a.append(run_once(ours))

    def summary(runs):
        return {"wall": statistics.median(r["wall"] for r in runs),
                "cpu": statistics.median(r["cpu"] for r in runs),
                "rss": max(r["rss"] for r in runs)}

    ratio = statistics.median(x["wall"] / y["wall"] for x, y in zip(a, b) if y["wall"] > 0)
    return summary(a), summary(b), ratio


def archive(name):
    reports, per_day = ARCHIVES[name]
    out = DATA / name
    stamp = out / ".done"
    args = [str(SIM), "archive", str(out), "--seed", "7", "--reports", str(reports),
            "--receipts-per-day", str(per_day), "--unique-no", "ABC12345678"]
    if stamp.exists() and stamp.read_text() == " ".join(args[2:]):
        return out
    subprocess.run(["rm", "-rf", str(out)], check=True)
    out.parent.mkdir(parents=True, exist_ok=True)
    t = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    print(f"generated {name} in {time.perf_counter() - t:.1f} s", flush=True)
    stamp.write_text(" ".join(args[2:]))
    return out


def data_files(folder):
    return sorted(str(p) for p in folder.rglob("*.txt") if p.name[:4].isdigit())


def receipts_of(files):
    """The receipts (¤ printouts) of a sample of the files, each as the set of its lines."""
    sample = files[:: max(1, len(files) // 40)]
    for f in sample:
        data = open(f, "rb").read()
        for printout in data.split(b"\x87"):  # end-of-printout marker
            if b"\xa4" in printout:             # receipts only
                yield printout.split(b"\r\n")


def shares(files, texts_of):
    """Share of the sampled receipts holding each text that texts_of(lines) yields."""
    counts, receipts = {}, 0
    for lines in receipts_of(files):
        receipts += 1
        for t in set(texts_of(lines)):
            counts[t] = counts.get(t, 0) + 1
    return {t: c / receipts for t, c in counts.items()} if receipts else {}


def item_names(lines):
    for line in lines:
        nb = line.find(b"\xa0")  # the no-break space ends an item name
        if nb > 1:
            name = line[1:nb].strip()
            if name and all(32 <= c < 127 for c in name):
                yield name.decode("ascii")


def item_fields(lines):
    """The quantity and price of an item as printed ("3 x5,49"): rarer than its name."""
    for line in lines:
        nb = line.find(b"\xa0")
        if nb > 1:
            field = line[nb + 1:].split(b"\xa8")[0].strip()
            if b" x" in field and all(32 <= c < 127 for c in field):
                yield field.decode("ascii")


def item_amounts(lines):
    for line in lines:
        p = line.find(b"\xa8")  # an item's total follows the marker
        if p >= 0:
            amount = line[p + 1:].rstrip(b"ABCDEFG ").strip()
            if amount and not amount.startswith(b"-"):
                yield amount.decode("ascii")


def closest(share_of, target):
    if not share_of:
        return None, 0.0
    text = min(share_of, key=lambda t: (abs(share_of[t] - target), t))
    return text, share_of[text]


def middle_document(device):
    """A receipt number and a day from the middle of the archive, from a file header."""
    files = data_files(device)
    head = open(files[len(files) // 2], "rb").read(4096).decode("cp1250", "replace")
    fields = dict(l.split(":", 1) for l in head.splitlines() if ":" in l)
    first = int(fields["Nr paragonu od"].strip())
    last = int(fields["Nr paragonu do"].strip())
    day = fields["Data raportu"].strip().split()[0]
    return (first + last) // 2, day


def main():
    for tool in (CLI, SIM):
        if not tool.exists():
            raise SystemExit(f"missing {tool}: run make build first")
    if not RG:
        print("bench: ripgrep (rg) is not installed: the figures against ripgrep are left out; "
              "scripts/install-deps.sh installs it (Debian package ripgrep)", file=sys.stderr)
    cenv = dict(os.environ, LC_ALL="C")
    rows, commands = [], []
    load_before = os.getloadavg()
    for name in ONLY:
        folder = archive(name)
        device = next(p for p in sorted(folder.iterdir()) if p.is_dir())
        files = data_files(device)
        mb = sum(os.path.getsize(f) for f in files) / 1e6
        names = shares(files, item_names)
        texts = dict(names, **shares(files, item_fields))
        amounts = shares(files, item_amounts)
        rel = os.path.relpath(device, ROOT)

        def task(label, args, text, share=None, floor=False):
            """pelmar-cli search on the device against grep and rg for the text (for the
            absent text when floor is set)."""
            ours = [str(CLI), "search", str(device)] + args
            row = {"archive": name, "mb": mb, "task": label, "share": share, "refs": {}}
            commands.append((name, label, "pelmar-cli search " + rel + " " + shlex.join(args)))
            pattern = ABSENT if floor else text
            for ref_name, tool in (("grep", [GREP, "-c", "-F", "-a"]), ("rg", [RG, "-c", "-F", "-a", "--no-ignore"])):
                if tool[0] is None:
                    continue
                o, r, ratio = paired(ours, tool + [pattern] + files, env=cenv)
                row["ours"] = o
                row["refs"][ref_name] = (r, ratio)
            for tool in ("grep -c -F -a", "rg -c -F -a --no-ignore"):
                commands.append((name, label, f"LC_ALL=C {tool} {shlex.quote(pattern)} {rel}/*/[0-9]*.txt"))
            rows.append(row)

        task("absent text", ["--text", ABSENT], ABSENT)
        for target in (0.01, 0.10):
            text, share = closest(texts, target)
            if text:
                task(f"text of an item line in {share * 100:.1f} % of receipts ('{text}')", ["--text", text], text, share)
        text, share = closest(names, 0.10)
        if text:
            task(f"goods: an item name in {share * 100:.1f} % of receipts ('{text}')", ["--item", text], text, share)
        amount, share = closest(amounts, 0.007)
        if amount:
            task(f"text, an amount in {share * 100:.1f} % of receipts ('{amount}')", ["--text", amount], amount, share)
        task("storno receipts", ["--storno"], "## STORNO ##")
        doc, day = middle_document(device)
        task(f"receipt number {doc} (vs absent-text scans)", ["--doc", str(doc)], None, floor=True)
        task(f"one day, {day} (vs absent-text scans)", ["--from", day, "--to", day], None, floor=True)
        # The periodical report: its floor is every byte read by the fastest scanner at hand.
        floor_tool = [RG, "-c", "-F", "-a", "--no-ignore"] if RG else [GREP, "-c", "-F", "-a"]
        o, r, ratio = paired([str(CLI), "report", str(device)], floor_tool + [ABSENT] + files, env=cenv,
                             ok_codes=(0, 1))
        ref_name = "rg" if RG else "grep"
        rows.append({"archive": name, "mb": mb, "task": f"open + periodical report (vs absent-text {ref_name})",
                     "share": None, "ours": o, "refs": {ref_name: (r, ratio)}})
        commands.append((name, "periodical report", f"pelmar-cli report {rel}"))
    load_after = os.getloadavg()

    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")),
               platform.processor())
    rg_version = subprocess.run([RG, "--version"], capture_output=True, text=True).stdout.split("\n")[0] if RG else "not installed"
    grep_version = subprocess.run([GREP, "--version"], capture_output=True, text=True).stdout.split("\n")[0]

    def fmt(x, spec):
        return format(x, spec) if x is not None else "–"

    lines = [
        "# Benchmarks",
        "",
        f"Machine: {cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}. "
        f"Date: {datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')}. "
        f"Load average (1, 5, 15 min) before: {' '.join(f'{x:.1f}' for x in load_before)}, "
        f"after: {' '.join(f'{x:.1f}' for x in load_after)}. {grep_version}; {rg_version}.",
        "",
        "Produced by `make bench` (`python3 bench/run.py BUILD_DIR`). Every task runs on the device "
        "folder; grep and ripgrep read exactly its printout files. Each figure: "
        f"{RUNS} pairs of runs (pelmar, then the reference; the order alternating) after a warm-up pair, page "
        "cache warm; times are medians, a ratio is the median of the pairs' ratios (pelmar ÷ reference, "
        "below 1 is faster). Peak memory is the largest resident set of the runs. Shares are measured on a "
        "sample of the receipts. Number and date searches, and the report, are set against a scan of "
        "every byte for an absent text.",
        "",
        "| archive | size MB | task | pelmar wall s | pelmar CPU s | pelmar peak MB | grep wall s | rg wall s | ÷ grep | ÷ rg |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for row in rows:
        o = row["ours"]
        g = row["refs"].get("grep")
        r = row["refs"].get("rg")
        lines.append(
            f"| {row['archive']} | {row['mb']:.0f} | {row['task']} | {o['wall']:.3f} | {o['cpu']:.3f} | {o['rss']:.0f} | "
            f"{fmt(g and g[0]['wall'], '.3f')} | {fmt(r and r[0]['wall'], '.3f')} | "
            f"{fmt(g and g[1], '.2f')} | {fmt(r and r[1], '.2f')} |")
    lines += ["", "## Commands", "", "```"]
    seen = set()
    for name, label, cmd in commands:
        if (name, cmd) not in seen:
            seen.add((name, cmd))
            lines.append(f"[{name}] {label}: {cmd}")
    lines += ["```"]
    micro = BUILD / "bench" / "pelmar-bench"
    if micro.exists():
        out = subprocess.run([str(micro), "--benchmark_min_time=0.5"], capture_output=True, text=True)
        if out.stdout.strip():
            lines += ["", "## Micro benchmarks (Google Benchmark)", "", "```", out.stdout.strip(), "```"]
    out_file = Path(os.environ.get("BENCH_RESULTS", ROOT / "bench" / "results.md"))
    # Sections written by hand (their heading says so) explain figures of an earlier run; they are
    # kept, after the fresh tables, until someone rewrites or removes them.
    if out_file.exists():
        kept, keep = [], False
        for l in out_file.read_text().splitlines():
            if l.startswith("## "):
                keep = "(written by hand" in l
            if keep:
                kept.append(l)
        if kept:
            lines += [""] + kept
    # The line-paced device transfers keep their pasted figures in devices.md (bench/run.sh
    # prints fresh tables); they are carried into every results.md one heading level down.
    devices = ROOT / "bench" / "devices.md"
    if devices.exists():
        lines += [""] + [("#" + l if l.startswith("#") else l) for l in devices.read_text().strip().splitlines()]
    text = "\n".join(lines) + "\n"
    out_file.write_text(text)
    print(text)


if __name__ == "__main__":
    main()
