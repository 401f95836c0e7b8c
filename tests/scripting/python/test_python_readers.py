"""Readers and writers written in Python, registered in the program's one registry.

In a file of its own: the registrations stay for the rest of the process."""
import os
import tempfile
import traceback
import unittest

import orvalis


class PythonReaders(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        # The registry records the size of every file read, so the file must exist.
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write("anything\n")
        return path

    def test_python_reader_for_csv_wins_and_its_errors_reach_the_caller(self):
        fm = orvalis.FileManager()
        calls = []

        def my_csv_reader(filename, all_sig, f_update=None):
            calls.append(filename)
            if filename.endswith("bad.csv"):
                raise ValueError("not my kind of file")
            sig = orvalis.Asig(3, name="mine", period=10)
            all_sig.add_signal(sig)
            return all_sig, "mine"

        fm.register(my_csv_reader, ".csv", "My CSV")
        good = self.path("x.csv")
        read = orvalis.FileManager().read_file(good)  # the one registry, whichever handle
        self.assertEqual(calls, [good])
        self.assertEqual([s.name for s in read.all_sig], ["mine"])
        self.assertEqual(read.filesize, "9.00 bytes")
        self.assertEqual(fm.get_filter()[0].count("*.csv"), 2)

        try:
            fm.read_file(self.path("bad.csv"))
            self.fail("no error")
        except ValueError as e:  # the reader's own exception, with its traceback
            self.assertEqual(str(e), "not my kind of file")
            self.assertIn("in my_csv_reader", "".join(traceback.format_tb(e.__traceback__)))

    def test_python_writer(self):
        fm = orvalis.FileManager()
        written = []
        fm.register_save(lambda allsig, filename: written.append((len(allsig), filename)),
                         [".mine", ".mi"], "Mine")
        c = orvalis.SignalContainer()
        c.add_signal(orvalis.Asig(2, period=1))
        fm.f2save("a.mi")(c, "a.mi")
        self.assertEqual(written, [(1, "a.mi")])
        self.assertEqual(fm.get_filter_save()["Mine (*.mine *.mi)"].extlst, [".mine", ".mi"])


if __name__ == "__main__":
    unittest.main()
