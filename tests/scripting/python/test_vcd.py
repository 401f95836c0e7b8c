"""The value change dump reader from Python: dumps of codes of every length read, refused
dumps raise ValueError with their message, and names hold valid text."""
import os
import tempfile
import unittest

import orvalis


def code_of(n):
    """The code simulators give the n-th variable: the first character counting fastest."""
    code = ""
    v = n + 1
    while v > 0:
        code += chr(33 + (v - 1) % 94)
        v = (v - 1) // 94
    return code


class VcdFromPython(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def read(self, data):
        path = os.path.join(self.dir.name, "dump.vcd")
        with open(path, "wb") as f:
            f.write(data)
        c = orvalis.SignalContainer()
        orvalis.read_vcd_file(path, c)
        return c

    def test_codes_of_three_characters_and_more_read(self):
        c = self.read(b"$var wire 1 abc x $end\n$enddefinitions $end\n#0\n1abc\n")
        self.assertEqual([s.name for s in c], ["x"])
        self.assertEqual(c[0].get_data(), [[0, 1]])
        n = 12000
        header = "".join("$var wire 1 %s s%d $end\n" % (code_of(i), i) for i in range(n))
        body = "".join("%d%s\n" % (i % 2, code_of(i)) for i in range(n))
        c = self.read(("$timescale 1ns $end\n%s$enddefinitions $end\n#0\n%s#3\n"
                       % (header, body)).encode())
        self.assertEqual([s.name for s in c], ["s%d" % i for i in range(n)])
        self.assertEqual([s.get_data()[0][1] for s in c], [i % 2 for i in range(n)])

    def test_refused_dumps_raise_value_error_with_the_message(self):
        cases = [
            (b"$var wire 65537 ! v $end\n$enddefinitions $end\n",
             "line 1: $var width 65537 is more than the 65536 bits accepted"),
            (b"$var wire 1 ! x $end\n$enddefinitions $end\n#0\n1\xff\xfe\n",
             "line 4: unknown identifier '\\xff\\xfe'"),
            (b"$var wire 1 ! x $end\ncaf\xe9\n",
             "line 2: unexpected 'caf\\xe9' among the declarations"),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(ValueError) as e:
                    self.read(data)
                self.assertEqual(str(e.exception), message)

    def test_names_with_bytes_that_are_not_utf8_read_with_replacement(self):
        c = self.read(b"$scope module t\xff $end\n$var wire 1 ! caf\xe9 $end\n$upscope $end\n"
                      b"$enddefinitions $end\n#0\n1!\n#2\n")
        self.assertEqual([s.name for s in c], ["t\ufffd.caf\ufffd"])


if __name__ == "__main__":
    unittest.main()
