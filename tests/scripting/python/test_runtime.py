"""The script runtime and the error classes, used from /usr/bin/python3."""
import decimal
import unittest

import numpy

import orvalis


class SimulationFromPython(unittest.TestCase):
    def test_commands_write_into_the_array_in_place(self):
        data = numpy.full(10, -1.0)
        t = orvalis.Simulation_ana(data, decimal.Decimal("1"))
        t.start = 2
        t.ramp_time = 4
        t.setv(0)
        t.ramp(8)
        t.delay(1)
        t.setv(5)
        self.assertEqual(data.tolist(), [-1, -1, 0, 2, 4, 6, 8, 5, -1, -1])
        self.assertEqual(t.cstep, 7)
        self.assertEqual(t.lastcmd, "setv")

    def test_execute_reports_success(self):
        data = numpy.zeros(5)
        t = orvalis.Simulation_ana(data, 0.5)  # a plain number is seconds here
        self.assertEqual(t.rampsteps, 2)
        self.assertTrue(t.execute("setv(1)\nsetv(2)\nwaveform[4] = 9"))
        self.assertEqual(data.tolist(), [1, 2, 0, 0, 9])
        self.assertFalse(t.execute("setv(1)\nundefined_name"))

    def test_period_is_an_exact_decimal(self):
        t = orvalis.Simulation_ana(numpy.zeros(3), decimal.Decimal("0.05"))
        self.assertEqual(t.period, decimal.Decimal("0.05"))
        self.assertEqual(t.rampsteps, 20)
        t.start = 0.15  # exactly 3 periods
        self.assertEqual(t.cstep, 3)

    def test_binary_context_accepts_inpuls_and_changes_nothing(self):
        levels = [0] * 6
        t = orvalis.Simulation_bin(levels, decimal.Decimal("1"))
        self.assertEqual(t.impsteps, 1)
        t.impuls_time = 2
        self.assertEqual(t.impuls_time, 2)
        t.inpuls(1)
        t.inpuls(1, 5)
        self.assertEqual(levels, [0] * 6)
        self.assertEqual((t.cstep, t.lastcmd), (0, None))
        t.setv(1)
        t.delay(2)
        self.assertEqual(levels, [1, 1, 1, 0, 0, 0])

    def test_step_outside_the_signal_is_an_index_error(self):
        t = orvalis.Simulation_ana(numpy.zeros(3), 1)
        t.setv(1)
        with self.assertRaises(IndexError):
            t.delay(5)
        with self.assertRaises(ZeroDivisionError):
            t.ramp(3, 0.5)


class Errors(unittest.TestCase):
    def test_signal_error_text_form(self):
        e = orvalis.SignalError("no data")
        self.assertEqual(str(e), "SignalError: no data")
        self.assertEqual(e.message, "no data")
        self.assertTrue(issubclass(orvalis.TimeSequenceError, Exception))


class Sniplets(unittest.TestCase):
    def test_texts_end_as_given(self):
        from orvalis import sniplets
        self.assertTrue(sniplets.src_bin.endswith("delay(4)\n"))
        for text in (sniplets.src_sinus, sniplets.src_pulses, sniplets.src_script):
            self.assertFalse(text.endswith("\n"))
        self.assertEqual(len(sniplets.src_script.split("\n")), 13)
        self.assertEqual(len(sniplets.src_bin.split("\n")), 19)


if __name__ == "__main__":
    unittest.main()
