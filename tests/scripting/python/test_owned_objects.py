"""What Python changes through a container or a signal lands in the objects they own; loops over a
container survive changes to it; numbers that become steps are checked."""
import gc
import math
import unittest

import numpy

from orvalis import (Asig, Bsig, Cinfo, ExpectedResult, Marker, MyAnn, SamplePeriod,
                     SignalContainer)


class FileInformation(unittest.TestCase):
    def test_changes_through_fileinfo_and_get_sim_info_stay(self):
        c = SignalContainer()
        c.fileinfo.dat_format = "x"
        c.get_sim_info().filename = "/data/run1.csv"
        self.assertEqual(str(c.fileinfo),
                         "{'dat_format': 'x', 'filename': '/data/run1.csv', 'filesize': None}")
        self.assertEqual(c.get_sim_info().dat_format, "x")

    def test_record_follows_a_new_assignment_and_keeps_its_container_alive(self):
        c = SignalContainer()
        held = c.fileinfo
        new = Cinfo()
        new.dat_format = "hdf5"
        c.fileinfo = new
        self.assertEqual(held.dat_format, "hdf5")
        new.dat_format = "changed later"  # the container took a copy of the record given
        self.assertEqual(c.fileinfo.dat_format, "hdf5")
        del c
        gc.collect()
        held.filesize = "1.50 KB"
        self.assertEqual(held.filesize, "1.50 KB")


class Annotations(unittest.TestCase):
    def test_the_list_and_its_records_are_the_signal_s_own(self):
        sig = Asig(1)
        ann = MyAnn(1000, 35, "hello")
        sig.info.add_annotation(ann)
        ann.y_offset = 50  # the record added, not a copy of it
        sig.info.annotations[0].text = "changed"
        anns = sig.info.annotations
        anns.append(MyAnn(0, 0, "second"))
        self.assertEqual([(a.text, a.y_offset) for a in sig.info.annotations],
                         [("changed", 50), ("second", 0)])
        self.assertIs(anns[0], ann)
        del anns[0]
        self.assertEqual([a.text for a in sig.info.annotations], ["second"])

    def test_only_annotations_are_accepted(self):
        info = Asig(1).info
        for bad in ("text", None, Marker(1)):
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError):
                    info.annotations.append(bad)
                with self.assertRaises(TypeError):
                    info.add_annotation(bad)
        self.assertEqual(len(info.annotations), 0)

    def test_list_outlives_the_signal(self):
        sig = Asig(1)
        anns = sig.info.annotations
        del sig
        gc.collect()
        anns.append(MyAnn(text="still here"))
        self.assertEqual(anns[0].text, "still here")


class ExpectedResults(unittest.TestCase):
    def test_the_list_and_its_records_are_the_signal_s_own(self):
        sig = Bsig(100)
        self.assertIsNone(sig.exp_obj)
        first = ExpectedResult(10, 20)
        sig.exp_obj = [first]
        sig.exp_obj.append(ExpectedResult(30, 40, 1.0, "EXP", "OBS"))
        sig.exp_obj[0].result = 0
        for r in sig.exp_obj:
            r.text_observed = "seen"
        self.assertEqual([(r.step_start, r.result, r.text_observed) for r in sig.exp_obj],
                         [(10, 0.0, "seen"), (30, 1.0, "seen")])
        self.assertIs(sig.exp_obj[0], first)
        sig.exp_obj = None
        self.assertIsNone(sig.exp_obj)

    def test_only_expected_results_are_accepted(self):
        sig = Asig(3)
        with self.assertRaises(TypeError):
            sig.exp_obj = [ExpectedResult(), "text"]
        self.assertIsNone(sig.exp_obj)  # nothing changed
        sig.exp_obj = []
        with self.assertRaises(TypeError):
            sig.exp_obj.insert(0, None)
        self.assertEqual(len(sig.exp_obj), 0)


class IterationOverContainers(unittest.TestCase):
    def setUp(self):
        self.c = SignalContainer()
        for name in "abcd":
            self.c.add_signal(Asig(10, name=name, period=SamplePeriod(1, "ms")))

    def test_removing_every_signal_in_a_loop(self):
        seen = []
        for s in self.c:
            seen.append(s.name)
            self.c.remove_signal(s)
        self.assertEqual(seen, ["a", "b", "c", "d"])
        self.assertEqual(len(self.c), 0)

    def test_adding_in_a_loop_ends_with_the_signals_there_at_its_start(self):
        seen = []
        for s in self.c:
            seen.append(s.name)
            self.c.add_signal(Bsig(10, name=s.name + "2", period=SamplePeriod(1, "ms")))
        self.assertEqual(seen, ["a", "b", "c", "d"])
        self.assertEqual([s.name for s in self.c][4:], ["a2", "b2", "c2", "d2"])


class StepsFromPythonNumbers(unittest.TestCase):
    NO_STEP = (math.nan, math.inf, -math.inf, 1e300, numpy.float64("nan"), 2.0 ** 63)

    def test_numbers_without_a_step_are_refused(self):
        c = SignalContainer()
        marker = Marker(1)
        sig = Bsig(10)
        for bad in self.NO_STEP:
            with self.subTest(bad=bad):
                with self.assertRaises(ValueError):
                    Marker(bad)
                with self.assertRaises(ValueError):
                    c.add_stepsmarker(bad)
                with self.assertRaises(ValueError):
                    marker.step = bad
                with self.assertRaises(ValueError):
                    Bsig(10, [[0, 0], [bad, 1]])
                with self.assertRaises(ValueError):
                    sig.get_data().append([bad, 1])
        self.assertEqual(sig.get_data(), [[0, False]])
        with self.assertRaises(ValueError):
            Marker(2 ** 63)
        self.assertEqual((len(c.get_stepsmarkers()), marker.step), (0, 1))

    def test_steps_that_are_numbers(self):
        cases = ((12.9, 12), (-2.5, -2), (7, 7), (numpy.int64(5), 5), (numpy.float32(3.5), 3),
                 (2 ** 62 + 1, 2 ** 62 + 1), (-2 ** 63, -2 ** 63), (True, 1))
        for given, step in cases:
            with self.subTest(given=given):
                self.assertEqual(Marker(given).step, step)
                c = SignalContainer()
                c.add_stepsmarker(given, "n")
                self.assertEqual(c.get_stepsmarkers(), [Marker(step, "n")])
                self.assertEqual(Bsig(10, [[given, 1]]).get_data(), [[step, 1]])
        with self.assertRaises(TypeError):
            Marker("3")
        with self.assertRaises(TypeError):
            Marker(None)

    def test_transition_delete_checks_its_index(self):
        sig = Bsig(10, [[0, 0], [5, 1]])
        for bad in (2, 100):
            with self.subTest(index=bad):
                with self.assertRaises(IndexError):
                    sig._transition_delete(bad)
        sig._transition_delete(1)
        self.assertEqual(sig.get_data(), [[0, 0]])


if __name__ == "__main__":
    unittest.main()
