"""The helpers offered to further readers: column checks, number test, HDF5 dataset options."""
import os
import tempfile
import unittest

import numpy

import orvalis


class ColumnChecks(unittest.TestCase):
    def test_isdigital(self):
        cases = [
            ([0, 1, 1, 0], True),
            ([True, False, 1], True),
            ([1, 0.0, 1.0], True),      # later values count numerically
            ([0.0, 1, 0], False),       # a first value written as a float is analog
            ([1.0, 0], False),
            ([None, 1, 0], False),      # a first value without level
            ([0, 2, 1], False),
            ([2, 1], False),
            ([], False),
        ]
        for values, expected in cases:
            with self.subTest(values=values):
                self.assertIs(orvalis.isdigital(values), expected)

    def test_time_columns(self):
        linear, period, offset = orvalis.check_timming2([0.5, 0.55, 0.6, 0.65])
        self.assertTrue(linear)
        self.assertEqual(period, orvalis.SamplePeriod(50, "ms"))
        self.assertAlmostEqual(offset, 500.0)
        self.assertFalse(orvalis.check_timming2([0.0, 1.0, 2.5])[0])
        self.assertAlmostEqual(orvalis.check_timming([0.0, 0.02, 0.04]), 20.0)
        linear, increment, offset = orvalis.check_timming3([1.0, 1.1, 1.3])
        self.assertFalse(linear)
        self.assertAlmostEqual(increment, 100.0)
        self.assertAlmostEqual(offset, 1000.0)
        refused = [
            (orvalis.check_timming2, [1.0, 0.5], "no increment between"),
            (orvalis.check_timming, [0.5, 1.0], "does not start with zero"),
            (orvalis.check_timming, [], "Time data is empty"),
        ]
        for check, values, text in refused:
            with self.subTest(check=check.__name__, values=values):
                with self.assertRaises(orvalis.TimeSequenceError) as caught:
                    check(values)
                self.assertIn(text, str(caught.exception))

    def test_is_number(self):
        cases = [("1.5", True), (" -2e3 ", True), ("nan", True), ("abc", False),
                 ("0x10", False), ("", False), ("1,5", False)]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertIs(orvalis.is_number(text), expected)


class Hdf5Options(unittest.TestCase):
    def test_options_decide_the_compression(self):
        # Nothing stored: saves use gzip 9.
        self.assertEqual(orvalis.get_settings(), {"compression": "gzip", "compression_opts": 9})
        c = orvalis.SignalContainer()
        c.period = orvalis.SamplePeriod(1, "ms")
        c.add_signal(orvalis.Asig(data=numpy.zeros(200000), name="flat"))
        with tempfile.TemporaryDirectory() as d:
            sizes = {}
            for key, opts in (("plain", {}), ("gzip", {"compression": "gzip",
                                                       "compression_opts": 1})):
                path = os.path.join(d, key + ".hdf5")
                orvalis.hdf5_save(c, path, opts)
                sizes[key] = os.path.getsize(path)
                back = orvalis.SignalContainer()
                orvalis.read_hdf5_file(path, back)
                self.assertEqual(len(back["flat"].get_data()), 200000)
            self.assertGreater(sizes["plain"], 1600000)
            self.assertLess(sizes["gzip"], sizes["plain"] // 10)
            for bad in ({"compression": "lzf"}, {"compression_opts": 12}, {"shuffle": True}):
                with self.subTest(opts=bad):
                    with self.assertRaises(ValueError):
                        orvalis.hdf5_save(c, os.path.join(d, "bad.hdf5"), bad)


if __name__ == "__main__":
    unittest.main()
