"""Signal files from Python: reading a CSV, editing through numpy, saving HDF5, own readers."""
import csv
import os
import tempfile
import unittest

import numpy

import orvalis


class FileRoundTrip(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.csv = os.path.join(self.dir.name, "run.csv")
        with open(self.csv, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["time", "speed", "flag"])
            for i in range(10):
                w.writerow([i * 0.05, i * 1.5, i // 5])

    def tearDown(self):
        self.dir.cleanup()

    def test_csv_to_hdf5_through_numpy(self):
        fm = orvalis.FileManager()
        read = fm.read_file(self.csv)
        signals = read.all_sig
        self.assertEqual([s.name for s in signals], ["speed", "flag"])
        self.assertEqual(signals.period, orvalis.SamplePeriod(50, "ms"))
        speed = signals["speed"]
        self.assertIsInstance(speed, orvalis.Asig)
        self.assertIsInstance(signals["flag"], orvalis.Bsig)
        samples = speed.get_data()
        samples *= 2.0  # in place: the signal's own samples
        speed.taint()
        self.assertEqual(speed[3], 9.0)

        target = os.path.join(self.dir.name, "run.hdf5")
        fm.f2save(target)(signals.unload_allsig(), target)
        back = fm.read_file(target).all_sig
        self.assertEqual(back.nbsteps, 10)
        self.assertEqual(back.period, orvalis.SamplePeriod(50, "ms"))
        numpy.testing.assert_array_equal(back["speed"].get_data(), numpy.arange(10) * 3.0)
        self.assertEqual(back["flag"].get_data(), signals["flag"].get_data())

    def test_registry_texts(self):
        fm = orvalis.FileManager()
        self.assertIs(fm, orvalis.FileManager())
        self.assertTrue(fm.knowhowtoopen("a.csv"))
        self.assertFalse(fm.knowhowtoopen("run.CSV"))
        with self.assertRaisesRegex(NotImplementedError, "^extension .CSV is not implemented$"):
            fm.read_file("run.CSV")
        self.assertIsNone(fm.f2save("a.txt"))
        self.assertIn("Orvalis (*.hdf5) ", fm.get_filter())
        filters = fm.get_filter_save()
        self.assertEqual(list(filters)[:3],
                         ["HDF5 (*.hdf5)", "CSV text file (*.csv)", "CSV text file (excel) (*.csv)"])
        self.assertEqual(filters["HDF5 (*.hdf5)"].ext, ".hdf5")
        self.assertEqual(orvalis.human_readable_size(1536), "1.50 KB")

    def test_readers_and_writers_by_name(self):
        c = orvalis.SignalContainer()
        c.fileinfo.dat_format = "kept"
        read, kind = orvalis.read_csv_file(self.csv, c)
        self.assertIs(read, c)  # filled, not replaced
        self.assertEqual((kind, len(c), c.fileinfo.dat_format), ("csv", 2, "kept"))
        target = os.path.join(self.dir.name, "copy.csv")
        orvalis.csv_save(c, target)
        again = orvalis.SignalContainer()
        progress = []
        orvalis.read_csv_file(target, again, lambda *args: progress.append(args))
        numpy.testing.assert_array_equal(again["speed"].get_data(), c["speed"].get_data())

        hdf5 = os.path.join(self.dir.name, "copy.hdf5")
        orvalis.hdf5_save(c, hdf5)
        piscope = os.path.join(self.dir.name, "logic.piscope")
        with open(piscope, "w") as f:
            f.write("h1\nh2\n0 1\n4 0\n")
        for reader, path, kind, count in ((orvalis.read_hdf5_file, hdf5, "hdf5", 2),
                                          (orvalis.read_piscope_file, piscope, "csv", 32)):
            with self.subTest(kind=kind):
                given = orvalis.SignalContainer()
                result = reader(path, given)
                self.assertEqual(result, (given, kind))
                self.assertIs(result[0], given)
                self.assertEqual(len(given), count)
        with self.assertRaises(TypeError):
            orvalis.read_csv_file(self.csv, "not a container")


if __name__ == "__main__":
    unittest.main()
