#!/usr/bin/env python3
"""The routine check reports exactly the procedures without their marker,
and its --fix leaves none."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_routines.py")

# (source text, the procedure names reported)
CASES = [
    ("bool WINOPEN(int a) {\n  return a > 0;\n}\n", ["WINOPEN"]),
    ('bool WINOPEN(int a) {\n  ROUTINE("WINOPEN");\n  return a > 0;\n}\n', []),
    ("int ONE() { return 1; }\n", ["ONE"]),
    # A return type holding "(" or template arguments.
    ("std::function<bool(GOBJ&)> GRLOCK(GOBJ& g,\n"
     "                                  std::function<bool(GOBJ&)> lock) {\n"
     "  return g.lock;\n}\n", ["GRLOCK"]),
    ('std::map<int, std::pair<int, int>> TBX(int a) {\n  ROUTINE("TBX");\n  return {};\n}\n', []),
    # Declarations, variables and lower-case functions are no procedures.
    ("std::function<bool(GOBJ&)> GRLOCK(GOBJ& g);\n", []),
    ("const std::function<void()> ACTION = make(1);\n", []),
    ("std::function<bool(int)> helper(int a) {\n  return {};\n}\n", []),
]


def check(root, *args):
    return subprocess.run([sys.executable, CHECK, root, *args], capture_output=True, text=True)


def main():
    failures = 0
    for text, names in CASES:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "lib"))
            path = os.path.join(root, "lib", "x.cpp")
            with open(path, "w") as f:
                f.write('#include "lib/x.h"\n\n' + text)
            run = check(root)
            got = sorted(line.rsplit(": ", 1)[1] for line in run.stdout.splitlines()
                         if line.startswith("lib/x.cpp:"))
            if got != names or (run.returncode != 0) != bool(names):
                print(f"{text!r}: expected {names}, got {run.stdout!r}")
                failures += 1
                continue
            if names:
                check(root, "--fix")
                if check(root).returncode != 0:
                    with open(path) as f:
                        print(f"{text!r}: still reported after --fix:\n{f.read()}")
                    failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
