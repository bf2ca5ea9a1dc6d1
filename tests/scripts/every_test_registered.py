#!/usr/bin/env python3
"""Every test written in a tests/**/*Test.cpp file is in a built test program.

Test files are gathered into one program per folder and kind; a file left out
of every program, or a test lost on the way, would pass unnoticed. This lists
the tests of every program named in the build's test-programs.txt and checks
each TEST, TEST_F and TEST_P of the sources against that list.

  every_test_registered.py <build folder> <source top>"""

import os
import re
import subprocess
import sys

build, top = sys.argv[1], sys.argv[2]
with open(os.path.join(build, "test-programs.txt"), encoding="utf-8") as f:
    programs = [line.strip() for line in f if line.strip()]

listed = set()
for program in programs:
    out = subprocess.run([program, "--gtest_list_tests"], capture_output=True, text=True, check=True).stdout
    suite = None
    for line in out.splitlines():
        if not line.startswith(" "):
            # "Suite." or, for value-parameterised tests, "Prefix/Suite."
            suite = line.split("#")[0].strip().rstrip(".").split("/")[-1]
        else:
            name = line.split("#")[0].strip().split("/")[0]
            listed.add((suite, name))

declaration = re.compile(r"^\s*TEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)", re.M)
missing = []
for root, _, files in os.walk(os.path.join(top, "tests")):
    for name in sorted(files):
        if not name.endswith("Test.cpp"):
            continue
        path = os.path.join(root, name)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for suite, test in declaration.findall(text):
            if (suite, test) not in listed:
                missing.append(f"{os.path.relpath(path, top)}: {suite}.{test}")

for m in missing:
    print("not in any test program:", m)
sys.exit(1 if missing else 0)
