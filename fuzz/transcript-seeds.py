#!/usr/bin/env python3
"""Cuts seeds for the device-answer fuzz targets out of pelmar-sim transcripts (--transcript).

usage: transcript-seeds.py printer|cash TRANSCRIPT OUTDIR [PREFIX]
Writes OUTDIR/<target>/<prefix>-<n>; only what the simulator sent is used.
"""
import os
import sys

kind, path, out = sys.argv[1], sys.argv[2], sys.argv[3]
prefix = sys.argv[4] if len(sys.argv) > 4 else os.path.splitext(os.path.basename(path))[0]

stream = bytearray()
with open(path, encoding="latin-1") as f:
    for line in f:
        parts = line.split()
        # Two layouts: "<seconds> sim <hex>... |text|" and "> <hex>..." (">" from the simulator).
        if len(parts) >= 3 and parts[1] == "sim":
            tokens = parts[2:]
        elif len(parts) >= 2 and parts[0] == ">":
            tokens = parts[1:]
        else:
            continue
        for tok in tokens:
            if tok.startswith("|"):
                break
            stream.append(int(tok, 16))

counts = {}


def save(target, data, limit=8):
    n = counts.get(target, 0)
    if n >= limit or len(data) > 4096:
        return
    counts[target] = n + 1
    os.makedirs(os.path.join(out, target), exist_ok=True)
    with open(os.path.join(out, target, "%s-%d" % (prefix, n)), "wb") as f:
        f.write(bytes(data))


def frames(data):
    at = 0
    while True:
        s = data.find(b"\x1bP", at)
        if s < 0:
            return
        e = data.find(b"\x1b\\", s + 2)
        if e < 0:
            return
        yield data[s:e + 2]
        at = e + 2


if kind == "printer":
    save("fuzz_printer_frame", b"\x03" + stream[:2048])
    save("fuzz_printer_frame", b"\x10" + stream[:512])
    ep = []
    for fr in frames(stream):
        body = fr[2:-4]
        if b"@EP" in body:
            ep.append(fr)
        elif b"#U" in body or b"#R" in body or b"$i" in body or b"$I" in body:
            save("fuzz_printer_identity", body)
        elif b"@EV" in body:
            save("fuzz_verify_answer", body)
        elif body[:1].isdigit():
            save("fuzz_fm_answer", b"\x00" + fr, 12)
    # One file's packets in a row, as the packet loop reads them.
    for i in range(0, len(ep), 3):
        save("fuzz_ecopy_answer", b"\x00" + b"\n--\n".join(ep[i:i + 3]))
elif kind == "cash":
    # The register's side of a whole exchange; the first byte picks the request (the daily
    # reports' type), the second leaves the line open at the end.
    for t in range(0, 60, 7):
        save("fuzz_q5_link", bytes([t, 0]) + stream[:4000], 10)
    at = 0
    while True:
        s = stream.find(b"\x02", at)
        if s < 0:
            break
        e = stream.find(b"\x03", s)
        if e < 0:
            break
        save("fuzz_q5_fields", bytes([len(counts) * 7 % 60]) + stream[s:e + 5], 12)
        at = e + 5
