#!/usr/bin/env python3
"""The layer check reports exactly the includes that run upward."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# (file, the header it includes, reported?)
CASES = [
    ("lib/str/str.cpp", "lib/win/win.h", True),            # later lib folder
    ("lib/win/win.cpp", "lib/str/str.h", False),           # earlier lib folder
    ("lib/win/win.cpp", "lib/win/alert.h", False),         # its own folder
    ("platform/dbf/x.cpp", "platform/console/c.h", True),  # side by side
    ("platform/os/x.cpp", "platform/core/date.h", False),
    ("platform/core/x.h", "platform/os/files.h", True),
    ("settings/ini.cpp", "datamodel/setup.h", True),       # later in its group
    ("datamodel/align.cpp", "settings/secrets.h", False),
    ("lib/db/db.cpp", "settings/ini.h", True),
    ("patients/cli.cpp", "tariffs/tar.h", False),          # application folders
    ("tariffs/tar.cpp", "shell/shell.h", True),
    ("shell/main.cpp", "datamodel/setup.h", False),
    ("tests/tty/t.cpp", "shell/shell.h", False),
]


def main():
    failures = 0
    for source, target, reported in CASES:
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, source)
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                f.write(f'#include <vector>\n\n#include "{target}"\n')
            run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            got = run.returncode != 0
            if got != reported or (reported and f"{source}:3: includes {target}" not in run.stdout):
                print(f"{source} -> {target}: expected reported={reported}, got {run.stdout!r}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
