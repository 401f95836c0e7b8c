"""The signal model through the Python API: protocols, keyword defaults, sharing of samples."""
import decimal
import gc
import math
import unittest

import numpy

import orvalis
from orvalis import Asig, Bsig, Marker, SamplePeriod, SignalContainer


class SamplePeriods(unittest.TestCase):
    def test_compare_by_exact_length(self):
        self.assertEqual(SamplePeriod(1, "s"), SamplePeriod(1000, "ms"))
        self.assertTrue(SamplePeriod(20, "ms") < SamplePeriod(200, "ms"))
        self.assertFalse(SamplePeriod(20, "ms") > SamplePeriod(200, "ms"))
        self.assertNotEqual(SamplePeriod(0.02, "ms"), SamplePeriod(20, "us"))
        self.assertEqual(SamplePeriod(50, "ms").period(), decimal.Decimal("0.05"))
        self.assertEqual(SamplePeriod(1, "h").period(), decimal.Decimal(3600))

    def test_text_forms_and_value_kind(self):
        for period, text in ((SamplePeriod(50, "ms"), "50ms"), (SamplePeriod(1, "s"), "1s"),
                             (SamplePeriod(0.02, "ms"), "0.02ms"),
                             (SamplePeriod(1.0, "ms"), "1.0ms")):
            self.assertEqual(str(period), text)
        self.assertIsInstance(SamplePeriod(50, "ms").value, int)
        self.assertIsInstance(SamplePeriod(1.0, "ms").value, float)

    def test_errors(self):
        with self.assertRaises(LookupError):
            SamplePeriod(1, "min")
        with self.assertRaises(TypeError):
            SamplePeriod(1, "s") < 5
        with self.assertRaises(TypeError):
            hash(SamplePeriod(1, "s"))
        with self.assertRaises(ZeroDivisionError):
            SamplePeriod(0, "ms").step_from_time(1.0)
        self.assertEqual(list(orvalis.TIME_UNITS), ["h", "s", "ms", "us", "ns", "ps"])


class AnalogSignals(unittest.TestCase):
    def test_keyword_defaults_and_plain_number_period(self):
        sig = Asig(nb_steps=3)
        self.assertEqual((sig.name, sig.info.note, len(sig)), ("unknown", "", 3))
        self.assertEqual(str(sig.period), "0ms")
        sig = Asig(data=[1.0, 2.0], name="speed", note="measured", period=50)
        self.assertEqual(sig.period, SamplePeriod(50, "ms"))
        self.assertEqual(str(sig), 'Asig("speed") # measured')
        self.assertEqual(repr(Asig(1, name="x")), 'Asig("x")')
        with self.assertRaises(ValueError):
            Asig()  # neither data nor a step count

    def test_list_is_normalised_in_place(self):
        values = [1, None, 3]
        sig = Asig(data=values)
        self.assertTrue(math.isnan(values[1]))
        self.assertTrue(math.isnan(sig[1]))
        self.assertEqual(sig.get_data().dtype, numpy.float64)

    def test_indexing(self):
        sig = Asig(data=numpy.array([0.0, 1.0, 2.0, 3.0, 4.0]))
        self.assertEqual(sig[-1], 4.0)
        self.assertTrue(math.isnan(sig[10]))  # outside reads as no value
        self.assertEqual(sig[1:3].tolist(), [1.0, 2.0])
        self.assertEqual(sig[-2:].tolist(), [3.0, 4.0])
        self.assertEqual(sig[::2].tolist(), [0.0, 2.0, 4.0])
        sig[0] = None
        self.assertTrue(math.isnan(sig[0]))
        sig[1:3] = 7
        sig[3:5] = [8, 9]
        self.assertEqual(list(sig)[1:], [7.0, 7.0, 8.0, 9.0])
        with self.assertRaises(ValueError):
            sig[0:2] = [1, 2, 3]
        with self.assertRaises(IndexError):
            sig[5] = 1
        with self.assertRaises(ValueError):
            sig[0] = "x"
        del sig[1]
        self.assertTrue(math.isnan(sig[1]))
        self.assertEqual(len(list(sig)), 5)  # iteration ends at the last sample

    def test_get_data_shares_the_samples(self):
        data = numpy.zeros(4)
        sig = Asig(data=data)
        data[2] = 5.0  # the array given is taken over, not copied
        self.assertEqual(sig[2], 5.0)
        view = sig.get_data()
        self.assertTrue(view.flags.writeable)
        view[0] = 3.0
        sig.taint()
        self.assertEqual(sig[0], 3.0)
        self.assertEqual(sig.get_min_and_max(), (0.0, 5.0))

    def test_get_data_stays_valid_after_resize_and_destroy(self):
        sig = Asig(data=[1.0, 2.0, 3.0])
        view = sig.get_data()
        sig.expand_or_shrink(6)
        self.assertEqual(sig.get_data().tolist(), [1.0, 2.0, 3.0, 3.0, 3.0, 3.0])
        sig.destroy()
        del sig
        gc.collect()
        view[0] += 1.0  # the old samples are still owned by the array
        self.assertEqual(view.tolist(), [2.0, 2.0, 3.0])
        with self.assertRaises(orvalis.SignalError):
            _destroyed_access()

    def test_create_data(self):
        self.assertEqual(orvalis.create_data(3).tolist(), [0.0, 0.0, 0.0])


def _destroyed_access():
    sig = Asig(2)
    sig.destroy()
    return sig.get_data()


class BinarySignals(unittest.TestCase):
    def test_reading_and_writing_steps(self):
        sig = Bsig(100, [[0, 0], [10, 1], [20, 0]])
        self.assertEqual((sig[9], sig[10], sig[19]), (0, 1, 1))
        sig[5] = 1
        self.assertEqual(sig.get_data(), [[0, 0], [5, 1], [10, 1], [20, 0]])
        sig[10] = None
        self.assertEqual(sig.get_data(), [[0, 0], [5, 1], [20, 0]])
        self.assertEqual(len(sig), 100)
        self.assertIsNone(Bsig(10, [[5, 1]])[2])
        with self.assertRaises(NotImplementedError):
            del sig[3]
        with self.assertRaises(TypeError):
            sig[1:3]

    def test_get_data_is_the_signal_s_own_list(self):
        sig = Bsig(100, [[0, 0], [10, 1]])
        data = sig.get_data()
        data.append([20, 0])
        data[1][1] = 2
        data.insert(1, (5, 1))
        self.assertEqual(sig.get_data(), [[0, 0], [5, 1], [10, 2], [20, 0]])
        self.assertEqual((sig[7], sig[15], sig[25]), (1, 2, 0))
        del data[-1]
        data[1:3] = [[4, 1]]
        self.assertEqual(sig.data, [[0, 0], [4, 1]])
        self.assertEqual(repr(data), "[[0, 0], [4, 1]]")
        self.assertEqual((len(data), data[-1][0], data[::-1][0]), (2, 4, [4, 1]))
        self.assertEqual(data + [[9, 0]], [[0, 0], [4, 1], [9, 0]])
        data[0] = [0, None]
        self.assertTrue(math.isnan(sig[0]))
        with self.assertRaises(IndexError):
            data[2]
        with self.assertRaises(ValueError):
            data[0] = [1, 2, 3]

    def test_defaults_and_absent_levels(self):
        sig = Bsig(100)
        self.assertEqual(sig.get_data(), [[0, False]])
        self.assertIs(sig[99], False)
        self.assertEqual(sig.get_min_and_max(), (0, 2))
        pairs = [[0, 0], [3, None]]
        sig = Bsig(10, pairs)
        self.assertTrue(math.isnan(pairs[1][1]))
        self.assertTrue(math.isnan(sig[4]))

    def test_transition_helpers(self):
        self.assertEqual(orvalis.make_transitions([0, 0, 1, 1, 0]), [[0, 0], [2, 1], [4, 0]])
        self.assertEqual(orvalis.make_transitions([True, True]), [[0, True]])
        data = [[0, 0], [10, 1], [20, 0]]
        self.assertEqual(orvalis.val_idx_edge(data, 10), (1, 1, True))
        self.assertEqual(orvalis.val_idx_edge(data, 15), (1, 1, False))
        self.assertEqual(orvalis.val_idx_edge([[5, 1]], 2), (None, None, False))
        with self.assertRaises(IndexError):  # there is no first value
            orvalis.make_transitions([])
        self.assertEqual(Bsig(30, data).get_changes_between(12, 20), [[12, 1]])


class Metadata(unittest.TestCase):
    def test_properties(self):
        sig = Asig(1)
        info = sig.info
        self.assertEqual((info.sig_color, info.sig_bg_color), ((10, 25, 10), (255, 255, 255)))
        self.assertEqual(Bsig(1, isstatus=True).info.sig_color, (220, 50, 50))
        info.name = 5
        self.assertEqual(sig.name, "5")
        self.assertEqual(info.unit, "")
        info.sig_color = None
        self.assertEqual(info.sig_color, (10, 25, 10))
        info.sig_color = (0, 128, 0)
        self.assertEqual(info.sig_color, (0, 128, 0))
        with self.assertRaisesRegex(ValueError, "unknow typ 'clock'"):
            info.type = "clock"
        info.type = "input"
        self.assertEqual(info.type, "input")
        self.assertEqual(info.get_origin(), [None, None, None])
        info.note = "rpm"
        self.assertEqual(info.tooltip, "5\nrpm")
        info.tooltip = lambda i: "tip of " + i.name
        self.assertEqual(info.tooltip, "tip of 5")
        info.model = {"gain": 2}
        self.assertEqual(info.model, "{'gain': 2}")
        info.add_annotation(orvalis.MyAnn(1000, 35, "hello"))
        self.assertEqual(info.annotations[0].text, "hello")


class Containers(unittest.TestCase):
    def setUp(self):
        self.c = SignalContainer()
        self.a = Asig(100, name="a", period=SamplePeriod(50, "ms"))
        self.b = Bsig(50, name="b", period=SamplePeriod(50, "ms"))
        self.c.add_signal(self.a)
        self.c.add_signal(self.b)

    def test_protocols(self):
        c = self.c
        self.assertEqual(len(c), 2)
        self.assertEqual([s.name for s in c], ["a", "b"])
        self.assertTrue("a" in c and self.b in c)
        self.assertFalse("zz" in c or Asig(1) in c)
        with self.assertRaisesRegex(ValueError, "^3.5$"):
            3.5 in c
        self.assertIs(c["a"], self.a)
        self.assertIs(c[-1], self.b)
        self.assertIsNone(c["zz"])
        with self.assertRaises(IndexError):
            c[2]
        with self.assertRaises(ValueError):
            c[None]
        self.assertEqual(c.index(self.b), 1)
        with self.assertRaises(ValueError):
            c.index(Asig(1))

    def test_lengths_and_periods(self):
        c = self.c
        self.assertEqual((c.nbsteps, self.b.nbsteps), (100, 50))
        c.period = 20
        self.assertEqual(self.a.period, SamplePeriod(20, "ms"))
        with self.assertRaisesRegex(ValueError, "must be integer"):
            c.expand_or_shrink(5.5)
        c.set_lenght(seconds=2.5)
        self.assertEqual(c.nbsteps, 125)
        c.resample(SamplePeriod(40, "ms"))
        self.assertEqual(c.nbsteps, 62)

    def test_markers_and_copies(self):
        c = self.c
        c.add_stepsmarker(10)
        c.set_marker(Marker(20.7, "x"))
        c.add_stepsmarker2(Marker(3, "session"))
        with self.assertRaises(ValueError):
            c.set_marker("not a marker")
        self.assertEqual([(m.step, m.txt) for m in c.get_stepsmarkers()], [(10, "-?-"), (20, "x")])
        # The lists are the container's own: changes through them stay.
        markers = c.get_stepsmarkers()
        markers.append(Marker(30, "appended"))
        markers[0] = Marker(11, "moved")
        del markers[1]
        self.assertEqual(c.get_stepsmarkers(), [Marker(11, "moved"), Marker(30, "appended")])
        self.assertEqual(repr(markers[-1]), "Marker(30, 'appended')")
        self.assertEqual(repr(Marker(1, "it's")), "Marker(1, \"it's\")")
        self.assertNotEqual(markers[0], (11, "moved"))
        with self.assertRaises(ValueError):
            markers.append("not a marker")
        with self.assertRaises(IndexError):
            markers[5]
        markers[:] = [Marker(10, "-?-"), Marker(20, "x")]
        sig_markers = self.a.info.get_localcsigmarkers()
        sig_markers.insert(0, Marker(4, "local"))
        self.assertEqual(self.a.info.get_localcsigmarkers(), [Marker(4, "local")])
        copy = c.unload_allsig()
        self.assertEqual(len(copy.get_stepsmarkers()), 2)
        self.assertEqual(copy.get_stepsmarkers2(), [])
        self.assertIs(copy[0], self.a)
        c.reset_variables()
        self.assertTrue(c.locked)
        self.assertEqual(len(c), 0)
        info = orvalis.Cinfo()
        info.filename = "/data/run1.csv"
        info.filesize = "1.50 KB"
        self.assertEqual(str(info),
                         "{'dat_format': '', 'filename': '/data/run1.csv', 'filesize': '1.50 KB'}")


if __name__ == "__main__":
    unittest.main()
