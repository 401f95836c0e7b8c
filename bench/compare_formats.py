#!/usr/bin/python3
"""Side-by-side timing of the format readers and writers against pandas, data.table and h5py.

Generates (once, fixed seed) a CSV file of 5,000,000 rows x (time, two analog columns, one 0/1
column) with pandas DataFrame.to_csv, and HDF5 files of the same signals in the application's
layout written by h5py (uncompressed, gzip 1, gzip 9). Then, in one run, takes the best of
several interleaved repeats of:
  - our CSV reader (bench/formats_tool) and its peak memory,
  - pandas.read_csv,
  - R data.table::fread with 2 threads and with 1 (scripts/install-deps.sh --bench installs it),
  - h5py reading every dataset into numpy and our HDF5 reader, per compression,
  - h5py writing the datasets with gzip 1 and our HDF5 writer with gzip 1,
and prints the ratios. Run from the top folder after a Release/RelWithDebInfo build:
    /usr/bin/python3 bench/compare_formats.py --build build
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

import h5py
import numpy as np
import pandas as pd


def make_csv(path, rows):
    rng = np.random.default_rng(20240501)
    # A digital line that toggles now and then (about one row in a thousand), as a sampled
    # logic signal does; the text is the same 0/1 column either way.
    bit = (np.cumsum(rng.random(rows) < 0.001) % 2).astype(np.int64)
    df = pd.DataFrame({
        "time": np.arange(rows) * 1e-05,
        "a": rng.standard_normal(rows),
        "b": rng.standard_normal(rows),
        "bit": bit,
    })
    df.to_csv(path, index=False)
    return df


def transitions(bits):
    change = np.flatnonzero(np.diff(bits)) + 1
    steps = np.concatenate([[0], change])
    return np.column_stack([steps, bits[steps]]).astype(np.int64)


def write_h5py(path, df, level):
    opts = {} if level is None else {"compression": "gzip", "compression_opts": level}
    with h5py.File(path, "w") as f:
        s = f.create_group("signals")
        for i, col in enumerate(["a", "b"]):
            d = s.create_dataset("%08d" % i, data=df[col].to_numpy(), **opts)
            d.attrs["name"] = np.bytes_(col.encode())
            d.attrs["digital"] = False
        d = s.create_dataset("00000002", data=transitions(df["bit"].to_numpy()))
        d.attrs["name"] = np.bytes_(b"bit")
        d.attrs["digital"] = True
        m = f.create_group("meta")
        m.attrs["period"] = 0.01
        m.attrs["period_unit"] = "ms"
        m.attrs["nbsteps"] = len(df)


def read_h5py(path):
    with h5py.File(path, "r") as f:
        m = f["meta"].attrs
        _ = (m["period"], m["period_unit"], m["nbsteps"])
        out = []
        for name in f["signals"]:
            d = f["signals"][name]
            out.append((d.attrs["name"].decode(), bool(d.attrs["digital"]), d[...]))
        return out


def tool(build, *args):
    exe = os.path.join(build, "bench", "formats_tool")
    res = subprocess.run([exe, *map(str, args)], capture_output=True, text=True, check=True)
    return dict(kv.split("=") for kv in res.stdout.split())


def fread_seconds(path, threads, repeats):
    if shutil.which("Rscript") is None:
        return None
    script = (
        "suppressMessages(library(data.table)); setDTthreads(%d); best <- Inf; "
        "for (i in 1:%d) { t0 <- proc.time()[['elapsed']]; d <- fread('%s', nThread=%d); "
        "best <- min(best, proc.time()[['elapsed']] - t0) }; cat(best)"
        % (threads, repeats, path, threads))
    res = subprocess.run(["Rscript", "-e", script], capture_output=True, text=True)
    if res.returncode != 0:
        print("fread failed:", res.stderr.strip(), file=sys.stderr)
        return None
    return float(res.stdout.strip())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--workdir", default="/tmp/orv-format-bench")
    ap.add_argument("--rows", type=int, default=5000000)
    ap.add_argument("--repeats", type=int, default=3)
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    csv = os.path.join(args.workdir, "bench_%d.csv" % args.rows)
    if not os.path.exists(csv):
        print("generating", csv)
        df = make_csv(csv, args.rows)
    else:
        df = pd.read_csv(csv)
    h5 = {}
    for label, level in (("none", None), ("gzip1", 1), ("gzip9", 9)):
        h5[label] = os.path.join(args.workdir, "bench_%d_%s.hdf5" % (args.rows, label))
        if not os.path.exists(h5[label]):
            write_h5py(h5[label], df, level)
    size_mb = os.path.getsize(csv) / 1e6
    r = args.repeats

    # Runs are interleaved (ours, theirs, ours, ...) and the best of each is kept, so that load
    # from other processes on the machine affects both sides alike.
    def interleaved(fns):
        best = [float("inf")] * len(fns)
        for _ in range(r):
            for k, fn in enumerate(fns):
                best[k] = min(best[k], fn())
        return best

    def timed(fn):
        def run():
            t0 = time.perf_counter()
            fn()
            return time.perf_counter() - t0
        return run

    peak = storage = 0.0

    def ours_csv():
        nonlocal peak, storage
        res = tool(args.build, "csv", csv, 1)
        peak = max(peak, float(res["peak_mb"]))
        storage = float(res["storage_mb"])
        return float(res["seconds"])

    fns = [ours_csv, timed(lambda: pd.read_csv(csv))]
    have_r = shutil.which("Rscript") is not None
    if have_r:
        fns += [lambda: fread_seconds(csv, 2, 1), lambda: fread_seconds(csv, 1, 1)]
    times = interleaved(fns)
    t_ours, t_pandas = times[0], times[1]
    print("CSV file: %.1f MB, %d rows" % (size_mb, args.rows))
    rows = [("CSV read, ours", t_ours), ("CSV read, pandas.read_csv", t_pandas)]
    if have_r:
        rows += [("CSV read, fread 2 threads", times[2]), ("CSV read, fread 1 thread", times[3])]
    for name, t in rows:
        print("  %-28s %8.3f s  %7.1f MB/s" % (name, t, size_mb / t))
    print("  ratio pandas / ours:        %6.2f  (target >= 5)" % (t_pandas / t_ours))
    if have_r:
        print("  ratio fread(2) / ours:      %6.2f  (target > 1)" % (times[2] / t_ours))
    print("  peak memory %.1f MiB, sample storage %.1f MiB, limit 1.3 x storage + 64 = %.1f MiB"
          % (peak, storage, 1.3 * storage + 64))

    print("HDF5 (same signals; files written by h5py)")
    for label in ("none", "gzip1", "gzip9"):
        t_us, t_py = interleaved([
            lambda: float(tool(args.build, "hdf5-read", h5[label], 1)["seconds"]),
            timed(lambda: read_h5py(h5[label]))])
        print("  read %-6s ours %7.3f s  h5py %7.3f s  ours/h5py %5.2f  (target <= 1.2)"
              % (label, t_us, t_py, t_us / t_py))
    out_py = os.path.join(args.workdir, "w_h5py.hdf5")
    out_us = os.path.join(args.workdir, "w_ours.hdf5")
    t_wus, t_wpy = interleaved([
        lambda: float(tool(args.build, "hdf5-write", h5["none"], out_us, 1, 1)["seconds"]),
        timed(lambda: write_h5py(out_py, df, 1))])
    print("  write gzip1 ours %7.3f s  h5py %7.3f s  ours/h5py %5.2f  (target <= 1.2)"
          % (t_wus, t_wpy, t_wus / t_wpy))
    print("  (our write includes flush, fsync and the atomic rename)")
    t_rus, t_rpy = interleaved([
        lambda: float(tool(args.build, "hdf5-read", out_us, 1)["seconds"]),
        timed(lambda: read_h5py(out_us))])
    print("  read of our own gzip1 file: ours %.3f s  h5py %.3f s  ours/h5py %5.2f"
          % (t_rus, t_rpy, t_rus / t_rpy))


if __name__ == "__main__":
    main()
