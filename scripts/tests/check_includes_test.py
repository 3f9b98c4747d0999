#!/usr/bin/env python3
"""The include-graph check run over small made-up trees."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-includes")

ROOT_CMAKE = """
set(CARD_SOURCE_FOLDERS
  platform/base
  lib/low
  lib/high
  app/shell
  app/views
  app
)
"""


def run(files):
    """Writes the tree (path -> text) and returns the check's exit code and output."""
    with tempfile.TemporaryDirectory() as root:
        files = dict(files)
        files.setdefault("CMakeLists.txt", ROOT_CMAKE)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(textwrap.dedent(text))
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckIncludes(unittest.TestCase):
    def test_arrows_that_point_down_pass(self):
        code, out = run({
            "lib/low/include/low/low.h": "#pragma once\n",
            "lib/high/src/high.cpp": '#include "low/low.h"\n#include <vector>\n',
            "lib/high/tests/high_test.cpp": '#include "low/low.h"\n#include "support.h"\n',
            "tests/support/support.h": "#pragma once\n",
            "app/main.cpp": '#include "low/low.h"\n',
            "lib/low/CMakeLists.txt": "add_library(low STATIC low.cpp)\n",
            "lib/high/CMakeLists.txt": "add_library(high STATIC high.cpp)\n"
                                       "target_link_libraries(high PUBLIC low)\n",
        })
        self.assertEqual(code, 0, out)

    def test_each_wrong_arrow_is_named_with_its_place(self):
        cases = [
            ("upward include",
             {"lib/high/include/high/high.h": "#pragma once\n",
              "lib/low/src/low.cpp": '// one\n#include "high/high.h"\n'},
             "lib/low/src/low.cpp:2: upward arrow: lib/low -> lib/high"),
            ("sideways include between siblings",
             {"app/views/include/views/list.h": "#pragma once\n",
              "app/shell/src/frame.cpp": '#include "views/list.h"\n'},
             "app/shell/src/frame.cpp:1: sideways arrow: app/shell -> app/views"),
            ("library code reaching test code",
             {"lib/low/tests/fixture.h": "#pragma once\n",
              "lib/high/src/high.cpp": '#include "fixture.h"\n'},
             "lib/high/src/high.cpp:1: library code reaches test code"),
            ("upward link through a helper's LIBS",
             {"cmake/helpers.cmake": "function(make_lib name)\n  add_library(${name} SHARED)\n"
                                     "endfunction()\n",
              "lib/high/CMakeLists.txt": "make_lib(high SOURCES a.cpp)\n",
              "lib/low/CMakeLists.txt": "make_lib(low\n  SOURCES b.cpp\n  LIBS high)\n"},
             "lib/low/CMakeLists.txt:3: upward arrow: lib/low -> lib/high: make_lib high"),
            ("include folder added by path",
             {"lib/high/include/high/high.h": "#pragma once\n",
              "lib/low/CMakeLists.txt": "add_library(low STATIC b.cpp)\n"
                                        "target_include_directories(low PRIVATE\n"
                                        "  ${CMAKE_SOURCE_DIR}/lib/high/include)\n"},
             "lib/low/CMakeLists.txt:3: upward arrow: lib/low -> lib/high"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_folder_cycle_is_reported(self):
        code, out = run({
            "lib/low/include/low/low.h": "#pragma once\n",
            "lib/high/include/high/high.h": "#pragma once\n",
            "lib/low/src/low.cpp": '#include "high/high.h"\n',
            "lib/high/src/high.cpp": '#include "low/low.h"\n',
        })
        self.assertEqual(code, 1, out)
        self.assertIn("folder cycle among: lib/high, lib/low", out)


if __name__ == "__main__":
    unittest.main()
