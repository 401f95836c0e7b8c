"""Samples beyond the memory budget (made tiny here) live in files, and numpy still sees them."""
import gc
import os
import tempfile
import unittest

os.environ["ORVALIS_LARGE_SAMPLES_BYTES"] = "4096"

import numpy  # noqa: E402

import orvalis  # noqa: E402


class FileBackedSamples(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        c = orvalis.SignalContainer()
        c.add_signal(orvalis.Asig(data=numpy.arange(20000, dtype=float), name="ramp"))
        self.plain = os.path.join(self.dir.name, "plain.hdf5")
        self.zipped = os.path.join(self.dir.name, "zipped.hdf5")
        orvalis.hdf5_save(c, self.plain, {})
        orvalis.hdf5_save(c, self.zipped, {"compression": "gzip", "compression_opts": 1})

    def tearDown(self):
        self.dir.cleanup()

    def test_numpy_view_follows_edits_and_outlives_a_resize(self):
        for path in (self.plain, self.zipped):
            with self.subTest(path=os.path.basename(path)):
                c = orvalis.SignalContainer()
                orvalis.read_hdf5_file(path, c)
                sig = c[0]
                view = sig.get_data()
                self.assertEqual(view[19999], 19999.0)
                sig[5] = -1.0
                sig[15] = 7.0
                self.assertEqual(view[5], -1.0)  # the view is the signal's own samples
                self.assertEqual(view[15], 7.0)
                view[0] = 42.0
                sig.taint()
                self.assertEqual(sig[0], 42.0)
                sig.expand_or_shrink(30000)  # new storage; the old view keeps the old one
                self.assertEqual(sig.get_data()[29999], 19999.0)
                del sig, c
                gc.collect()
                self.assertEqual(view[:3].tolist(), [42.0, 1.0, 2.0])
                self.assertEqual(view[19999], 19999.0)


if __name__ == "__main__":
    unittest.main()
