#!/usr/bin/python3
"""Writes the example signal files under examples/ (small, committed) and, on request, a large
HDF5 file for trying the application on long signals.

    /usr/bin/python3 scripts/make-examples.py             # examples/*.csv, *.hdf5, *.piscope
    /usr/bin/python3 scripts/make-examples.py --large /tmp/large.hdf5 [--samples 50000000]

Needs Debian's python3-numpy and python3-h5py. The output is the same on every run.
"""
import argparse
import os

import h5py
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")


def write_csv(path):
    """A time column (seconds, 1 ms steps) and mixed analog and binary columns."""
    n = 2000
    t = np.arange(n) * 0.001
    rng = np.random.default_rng(7)
    sine = np.round(5.0 * np.sin(2 * np.pi * 2.0 * t), 4)
    ramp = np.round(np.minimum(t * 4.0, 5.0) + rng.normal(0, 0.05, n), 4)
    enable = (t >= 0.5).astype(int) * (t < 1.6).astype(int)
    clock = ((np.arange(n) // 50) % 2).astype(int)
    with open(path, "w", newline="\n") as f:
        f.write("time,sine,ramp,enable,clock\n")
        for i in range(n):
            f.write(f"{t[i]:.3f},{sine[i]!r},{ramp[i]!r},{enable[i]},{clock[i]}\n")


def write_hdf5(path, samples, analog, binary, compression=True, noise=0.2, seed=11, names=()):
    """The application's own layout: group "signals" with one dataset per signal, named by
    position ("%08d"), attributes "name" (bytes) and "digital"; group "meta" with "period",
    "period_unit" and "nbsteps". Signals are named from `names`, then analog_N / binary_N."""
    rng = np.random.default_rng(seed)
    opts = dict(compression="gzip", compression_opts=1) if compression else {}
    with h5py.File(path, "w") as f:
        signals = f.create_group("signals")
        i = 0
        chunk = 5_000_000
        for a in range(analog):
            ds = signals.create_dataset(f"{i:08d}", shape=(samples,), dtype="f8", **opts)
            freq = 3.0 + 2.0 * a
            for start in range(0, samples, chunk):
                stop = min(samples, start + chunk)
                k = np.arange(start, stop, dtype=np.float64)
                ds[start:stop] = (np.sin(2 * np.pi * freq * k / samples) * (10 + a)
                                  + rng.normal(0, noise, stop - start))
            ds.attrs["name"] = np.bytes_(names[i] if i < len(names) else f"analog_{a}")
            ds.attrs["digital"] = False
            i += 1
        for b in range(binary):
            edges = np.sort(rng.choice(np.arange(1, samples), size=min(200, samples - 1),
                                       replace=False))
            steps = np.concatenate(([0], edges))
            values = np.arange(len(steps)) % 2
            ds = signals.create_dataset(f"{i:08d}", data=np.stack([steps, values], axis=1)
                                        .astype(np.int64))
            ds.attrs["name"] = np.bytes_(names[i] if i < len(names) else f"binary_{b}")
            ds.attrs["digital"] = True
            i += 1
        meta = f.create_group("meta")
        meta.attrs["period"] = 1
        meta.attrs["period_unit"] = "ms"
        meta.attrs["nbsteps"] = samples


def write_piscope(path):
    """A logic-monitor recording: two header lines, then a time in microseconds and a 32-bit
    level word in hexadecimal per line."""
    rng = np.random.default_rng(5)
    lines = ["# piscope recording", "# time[us] levels"]
    t = 0
    word = 0
    for k in range(400):
        t += int(rng.integers(5, 60))
        clock = (k % 2) << 31
        data = (int(rng.integers(0, 256)) << 8) if k % 8 == 0 else (word & 0xFF00)
        strobe = 1 if k % 16 == 3 else 0
        word = clock | data | strobe
        lines.append(f"{t} {word:08x}")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--large", metavar="PATH",
                        help="write a large HDF5 file (2 analog signals) instead of the examples")
    parser.add_argument("--samples", type=int, default=50_000_000,
                        help="samples per analog signal of the large file")
    parser.add_argument("--compress", action="store_true",
                        help="gzip the large file's analog data (slower to read)")
    args = parser.parse_args()
    if args.large:
        write_hdf5(args.large, args.samples, analog=2, binary=0, compression=args.compress)
        print(f"wrote {args.large}: 2 x {args.samples} samples")
        return
    os.makedirs(EXAMPLES, exist_ok=True)
    write_csv(os.path.join(EXAMPLES, "bench-run.csv"))
    write_hdf5(os.path.join(EXAMPLES, "motor.hdf5"), 8000, analog=3, binary=2, noise=0.0,
               names=("speed", "current", "voltage", "enable", "fault"))
    write_piscope(os.path.join(EXAMPLES, "logic.piscope"))
    print("wrote", ", ".join(sorted(os.listdir(EXAMPLES))))


if __name__ == "__main__":
    main()
