"""The layer checker on small made-up trees: what it allows and what it reports."""

import tempfile
import textwrap
import unittest
from pathlib import Path

import check_layers

TABLE = """\
# Developers
<!-- layers: begin -->
| layer | builds on |
|---|---|
| base | |
| model | base |
| render | model |
| scripting | model |
| view | render |
| plugin | view, scripting |
| resources | |
| app | view, resources |
<!-- layers: end -->
"""


class CheckLayersTest(unittest.TestCase):
    def make_tree(self, files, table=TABLE):
        root = Path(self.enterContext(tempfile.TemporaryDirectory()))
        (root / "DEVELOPERS.md").write_text(table)
        for name in ("base", "model", "render", "scripting", "view", "app"):
            (root / "src" / name).mkdir(parents=True)
        (root / "resources").mkdir()
        (root / "resources" / "images.h").write_text("")
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(textwrap.dedent(text))
        return root

    def test_includes(self):
        cases = [
            # (file, line, expected report or None when allowed)
            ("src/model/a.cpp", '#include "base/log.h"', None),
            ("src/view/a.cpp", '#include "model/asig.h"', None),  # through render
            ("src/view/a.cpp", '#include "view/other.h"', None),
            ("src/view/a.cpp", '#include "beside.h"', None),  # file beside it
            ("src/app/a.cpp", '#include "images.h"', None),  # found in resources/
            ("src/app/a.cpp", '  #  include "render/x.h"', None),
            ("src/app/a.cpp", '#include <scripting/x.h>', None),  # system form: not ours
            ("src/plugin/a.cpp", '#include "scripting/x.h"', None),
            ("src/model/a.h", '#include "view/sig_view.h"',
             'src/model/a.h:2: "view/sig_view.h" is in view, but model builds on base'),
            ("src/render/a.cpp", '#include "scripting/x.h"',
             'src/render/a.cpp:2: "scripting/x.h" is in scripting, but render builds on model'),
            ("src/app/a.cpp", '#include "plugin/x.h"',
             'src/app/a.cpp:2: "plugin/x.h" is in plugin, but app builds on view, resources'),
            ("src/base/a.cpp", '#include "model/x.h"',
             'src/base/a.cpp:2: "model/x.h" is in model, but base builds on nothing'),
            ("src/view/a.cpp", '#include "missing.h"',
             'src/view/a.cpp:2: "missing.h" names no layer; write it as layer/file.h'),
            ("src/view/a.cpp", '#include "gui/x.h"',
             'src/view/a.cpp:2: "gui/x.h" names no layer; write it as layer/file.h'),
        ]
        for name, line, expected in cases:
            with self.subTest(file=name, line=line):
                root = self.make_tree({name: "// first line\n" + line + "\n",
                                       "src/view/beside.h": ""})
                problems = check_layers.check(root)
                self.assertEqual(problems, [] if expected is None else [expected])

    def test_links(self):
        cmake = """\
            orv_library(orv_view
              SOURCES a.h a.cpp
              DEPS orv_render Qt5::Gui)
            target_link_libraries(orv_view PUBLIC orv_scripting_bindings)
            """
        problems = check_layers.check(self.make_tree({"src/view/CMakeLists.txt": cmake}))
        self.assertEqual(problems, ["src/view/CMakeLists.txt:4: links orv_scripting_bindings of "
                                    "scripting, but view builds on render"])

    def test_folder_outside_the_table(self):
        problems = check_layers.check(self.make_tree({"src/gui/a.cpp": ""}))
        self.assertEqual(problems, ["src/gui: folder is no layer of the table"])

    def test_unusable_tables(self):
        cases = [
            (TABLE.replace("| view | render |", "| view | painters |"), "builds on painters"),
            (TABLE.replace("| base | |", "| base | view |"), "cycle"),
            ("# Developers\n", "no layer table"),
        ]
        for table, expected in cases:
            with self.subTest(expected=expected):
                root = self.make_tree({}, table)
                with self.assertRaisesRegex(check_layers.ContractError, expected):
                    check_layers.check(root)


if __name__ == "__main__":
    unittest.main()
