#!/usr/bin/python3
"""Writes small HDF5 files in the application's layout as seeds for the HDF5 fuzz target:
gzip-compressed analog signals of several chunks (the last one partial, one stored without
compression), uncompressed ones, binary signals, and a fractional period.

    /usr/bin/python3 fuzz/make_hdf5_seeds.py OUTPUT_DIR

Needs Debian's python3-h5py and python3-numpy. The output is the same on every run.
"""
import os
import sys

import h5py
import numpy as np


def write(path, analog, binary=(), period=1, unit="ms", nbsteps=None):
    """analog: list of (samples, dataset options); binary: list of transition lists."""
    with h5py.File(path, "w", track_order=False) as f:
        signals = f.create_group("signals")
        i = 0
        for samples, opts in analog:
            ds = signals.create_dataset(f"{i:08d}", data=np.asarray(samples, dtype="f8"), **opts)
            ds.attrs["name"] = np.bytes_(f"a{i}")
            ds.attrs["digital"] = False
            i += 1
        for transitions in binary:
            ds = signals.create_dataset(f"{i:08d}", data=np.asarray(transitions, dtype=np.int64))
            ds.attrs["name"] = np.bytes_(f"b{i}")
            ds.attrs["digital"] = True
            i += 1
        meta = f.create_group("meta")
        meta.attrs["period"] = period
        meta.attrs["period_unit"] = unit
        lengths = [len(s) for s, _ in analog]
        meta.attrs["nbsteps"] = nbsteps if nbsteps is not None else max(lengths or [10])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ramp = np.arange(40) * 0.5
    noise = np.random.default_rng(3).normal(0, 1, 40).round(3)
    gz = dict(compression="gzip", compression_opts=1, chunks=(16,))
    write(os.path.join(out, "gzip-chunks.hdf5"), [(ramp, gz), (noise, gz)])
    write(os.path.join(out, "plain.hdf5"), [(ramp[:10], {})], [[[0, 0], [3, 1], [7, 0]]])
    write(os.path.join(out, "mixed.hdf5"),
          [(noise, dict(compression="gzip", compression_opts=9, chunks=(8,))), (ramp, {})],
          [[[0, 1], [5, 0]]], period=0.25, unit="us")
    # Random values hardly compress: the library may store such a chunk without the filter.
    write(os.path.join(out, "stored-chunk.hdf5"),
          [(np.random.default_rng(5).random(16), dict(compression="gzip", chunks=(16,)))])
    write(os.path.join(out, "binary-only.hdf5"), [], [[[0, 0], [1, 1], [2, 0], [9, 1]]], nbsteps=12)


if __name__ == "__main__":
    main()
