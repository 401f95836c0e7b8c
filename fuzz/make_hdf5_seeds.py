#!/usr/bin/python3
"""Writes small HDF5 files in the application's layout as seeds for the HDF5 fuzz target:
gzip-compressed analog signals of several chunks (the last one partial, one stored without
compression), uncompressed ones, binary signals (integer, float with NaN levels, chunked), a
fractional period, several links to one dataset; and files the reader refuses for what they
declare (a negative period, a level 2, steps that decrease, a binary dataset never written, a
step count far beyond the samples), so that mutations start on both sides of each check.

    /usr/bin/python3 fuzz/make_hdf5_seeds.py OUTPUT_DIR

Needs Debian's python3-h5py and python3-numpy. The output is the same on every run.
"""
import os
import sys

import h5py
import numpy as np


def write(path, analog, binary=(), period=1, unit="ms", nbsteps=None, links=0):
    """analog: list of (samples, dataset options); binary: list of transition lists, or of
    (transitions, dtype, dataset options); links: further names of the first dataset."""
    with h5py.File(path, "w", track_order=False) as f:
        signals = f.create_group("signals")
        i = 0
        for samples, opts in analog:
            ds = signals.create_dataset(f"{i:08d}", data=np.asarray(samples, dtype="f8"), **opts)
            ds.attrs["name"] = np.bytes_(f"a{i}")
            ds.attrs["digital"] = False
            i += 1
        for transitions in binary:
            if not isinstance(transitions, tuple):
                transitions = (transitions, np.int64, {})
            data, dtype, opts = transitions
            ds = signals.create_dataset(f"{i:08d}", data=np.asarray(data, dtype=dtype), **opts)
            ds.attrs["name"] = np.bytes_(f"b{i}")
            ds.attrs["digital"] = True
            i += 1
        for k in range(links):
            signals[f"{i + k:08d}"] = signals["00000000"]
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
    nan = float("nan")
    write(os.path.join(out, "binary-kinds.hdf5"), [(ramp[:8], {})],
          [([[0, 1], [2, nan], [2, 0], [7, 1]], np.float64, {}),
           ([[-5, 0], [0, 1], [0, 0], [30, 1]], np.int8, {}),
           ([[k, k % 2] for k in range(40)], np.int32, dict(chunks=(8, 2), compression="gzip"))],
          nbsteps=20)
    write(os.path.join(out, "links.hdf5"), [(ramp[:4], {})], [[[0, 0], [2, 1]]], links=6)
    # Refused for what they declare.
    write(os.path.join(out, "period-negative.hdf5"), [], [[[0, 0], [3, 1]]], period=-20)
    write(os.path.join(out, "level-two.hdf5"), [], [[[0, 0], [3, 2]]])
    write(os.path.join(out, "steps-decrease.hdf5"), [], [[[0, 0], [9, 1], [4, 0]]])
    write(os.path.join(out, "nbsteps-huge.hdf5"), [(ramp, {})], nbsteps=10**15)
    with h5py.File(os.path.join(out, "binary-unwritten.hdf5"), "w") as f:
        ds = f.create_group("signals").create_dataset(
            "00000000", shape=(10**9, 2), dtype="i8", chunks=(1 << 16, 2), compression="gzip")
        ds.attrs["name"] = np.bytes_("b")
        ds.attrs["digital"] = True
        meta = f.create_group("meta")
        meta.attrs["period"] = 1
        meta.attrs["nbsteps"] = 10


if __name__ == "__main__":
    main()
