#!/usr/bin/env python3
"""Whole-process benchmarks of pelmar-cli against the tools a user would otherwise use.

Every figure is the median of RUNS runs after one warm-up run, with the page cache warm.
Wall time, CPU time (user + system) and peak resident memory come from wait4()."""
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

RUNS = int(os.environ.get("BENCH_RUNS", "5"))
ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / (sys.argv[1] if len(sys.argv) > 1 else "build/default")
CLI = BUILD / "app" / "pelmar-cli"
RG = shutil.which("rg")
SIM = BUILD / "sim" / "pelmar-sim"
DATA = ROOT / "build" / "bench-data"

ARCHIVES = {
    # name: (reports, receipts per day)
    "small": (100, 100),
    "typical": (2000, 200),
    "heavy": (2143, 600),
}
ONLY = os.environ.get("BENCH_ARCHIVES", "small,typical,heavy").split(",")


def run_once(cmd, env=None):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(cmd, stdout=null, stderr=null, env=env)
        _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024.0, code


def measure(cmd, env=None, ok_codes=(0, 1)):
    _, _, _, code = run_once(cmd, env)  # warm-up: page cache, dynamic loader
    if code not in ok_codes:
        raise SystemExit(f"{' '.join(map(str, cmd))} failed with {code}")
    walls, cpus, rss = [], [], []
    for _ in range(RUNS):
        w, c, r, _ = run_once(cmd, env)
        walls.append(w)
        cpus.append(c)
        rss.append(r)
    return {"wall": statistics.median(walls), "cpu": statistics.median(cpus), "rss": max(rss)}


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
    print(f"generated {name} in {time.perf_counter() - t:.1f} s")
    stamp.write_text(" ".join(args[2:]))
    return out


def data_files(folder):
    return sorted(str(p) for p in folder.rglob("*.txt") if p.name[:4].isdigit())


def size_mb(folder):
    return sum(p.stat().st_size for p in folder.rglob("*") if p.is_file()) / 1e6


def one_percent_text(folder):
    """An item name (ASCII only) that occurs in about 1 % of the receipts of a sample of files."""
    files = data_files(folder)
    sample = files[:: max(1, len(files) // 40)]
    counts, receipts = {}, 0
    for f in sample:
        data = open(f, "rb").read()
        for printout in data.split(b"\x87"):  # end-of-printout marker
            if b"\xa4" not in printout:     # receipts only
                continue
            receipts += 1
            names = set()
            for line in printout.split(b"\r\n"):
                nb = line.find(b"\xa0")
                if nb > 9:
                    name = line[9:nb].strip() if line[:8].isalnum() and len(line) > 48 else line[1:nb].strip()
                    if name and all(32 <= c < 127 for c in name):
                        names.add(name.decode("ascii"))
            for n in names:
                counts[n] = counts.get(n, 0) + 1
    if not counts or not receipts:
        return None, 0.0
    name = min(counts, key=lambda n: abs(counts[n] / receipts - 0.01))
    return name, counts[name] / receipts


def main():
    for tool in (CLI, SIM):
        if not tool.exists():
            raise SystemExit(f"missing {tool}: run make build first")
    cenv = dict(os.environ, LC_ALL="C")
    rows = []
    for name in ONLY:
        folder = archive(name)
        # Every tool reads the same bytes: the device folder's printout files, nothing else.
        device = next(p for p in sorted(folder.iterdir()) if p.is_dir())
        files = data_files(device)
        mb = sum(os.path.getsize(f) for f in files) / 1e6
        refs = [("grep -c -F -a", ["grep", "-c", "-F", "-a"])]
        if RG:
            refs.append(("rg -c -F -a", [RG, "-c", "-F", "-a", "--no-ignore"]))

        def searches(task, text):
            ours = measure([str(CLI), "search", str(device), "--text", text])
            for ref_name, ref in refs:
                rows.append((name, mb, task, ours, ref_name, measure(ref + [text] + files, env=cenv)))

        searches("search, absent text", "ZZZQ")
        text, share = one_percent_text(device)
        if text:
            searches(f"search, text in {share * 100:.1f} % of receipts ('{text}')", text)
        # The floor of the periodical report: every byte read by the fastest scanner at hand.
        floor_name, floor_cmd = refs[-1]
        floor = measure(floor_cmd + ["ZZZQ"] + files, env=cenv)
        report = measure([str(CLI), "report", str(device)], ok_codes=(0,))
        rows.append((name, mb, "open + periodical report", report, f"{floor_name} absent text", floor))

    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")),
               platform.processor())
    lines = [
        "# Benchmarks",
        "",
        f"Machine: {cpu}, {os.cpu_count()} cores. Date: {datetime.date.today().isoformat()}. "
        f"Each figure is the median of {RUNS} runs after a warm-up, page cache warm; "
        "memory is the peak resident set of the slowest-growing run.",
        "",
        "Produced by `make bench` (bench/run.py). Every task runs on the device folder, and grep "
        "(and ripgrep when installed) read exactly its printout files; the item text is chosen by "
        "its measured share of a sample of receipts; the report's floor is an absent-text scan of "
        "the same files." + ("" if RG else " ripgrep was not installed on this machine."),
        "",
        "| archive | size MB | task | pelmar wall s | pelmar CPU s | pelmar peak MB | reference | ref wall s | ref CPU s | ref peak MB | wall ratio |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for name, mb, task, ours, ref_name, ref in rows:
        ratio = ours["wall"] / ref["wall"] if ref["wall"] > 0 else float("nan")
        lines.append(f"| {name} | {mb:.0f} | {task} | {ours['wall']:.3f} | {ours['cpu']:.3f} | {ours['rss']:.0f} | "
                     f"{ref_name} | {ref['wall']:.3f} | {ref['cpu']:.3f} | {ref['rss']:.0f} | {ratio:.2f} |")
    micro = BUILD / "bench" / "pelmar-bench"
    if micro.exists():
        out = subprocess.run([str(micro), "--benchmark_min_time=0.5"], capture_output=True, text=True)
        lines += ["", "## Micro benchmarks (Google Benchmark)", "", "```", out.stdout.strip(), "```"]
    text = "\n".join(lines) + "\n"
    (ROOT / "bench" / "results.md").write_text(text)
    print(text)


if __name__ == "__main__":
    main()
