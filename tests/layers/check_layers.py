#!/usr/bin/env python3
"""Fails when an #include runs against the layer order.

Usage: check_layers.py <source folder> [file ...]
Without files, every .h and .cpp under the layer folders is checked.

A file may include its own folder and the folders below it (LAYERS, low to
high). tests/ and bench/ stand above everything.
"""
import os
import re
import sys

# Each entry is one rank; a folder includes folders of lower rank, and of its
# own rank only when it stands earlier in the same tuple.
LAYERS = [
    ("platform/core",),
    ("platform/os",),
    # console and dbf stand side by side: neither includes the other
    ("platform/console", "platform/dbf"),
    tuple("lib/" + f for f in "str array dir csv color errorhdl win get zip db me tb ab omenu station".split()),
    ("settings", "print", "datamodel", "backup"),
    # the application folders may use each other
    ("patients", "tariffs", "quotes", "einvoice", "invoices", "documents", "followup", "stats",
     "cashbook", "cashreports", "tax", "utilities"),
    ("shell",),
]
# Groups in a chain: a member includes only members before it.
CHAINS = {3, 4}
# Groups whose members may include each other.
OPEN = {5}
# Above every layer: they may include anything.
FREE = ("tests", "bench", "build")

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def place(path):
    """(rank, position in its group) of the folder holding path, or None."""
    for rank, group in enumerate(LAYERS):
        for pos, folder in enumerate(group):
            if path == folder or path.startswith(folder + "/"):
                return rank, pos
    return None


def wrong(source, target):
    s, t = place(source), place(target)
    if s is None or t is None:
        return False
    if t[0] != s[0]:
        return t[0] > s[0]
    if t[1] == s[1] or s[0] in OPEN:
        return False
    return s[0] not in CHAINS or t[1] > s[1]


def files_under(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames
                       if not d.startswith(".") and os.path.join(rel, d).lstrip("./") not in FREE
                       and not d.startswith("build")]
        for name in filenames:
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def main():
    root = sys.argv[1]
    files = sys.argv[2:] or list(files_under(root))
    bad = []
    for rel in sorted(files):
        rel = os.path.relpath(os.path.join(root, rel), root)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line_no, target in ((text.count("\n", 0, m.start()) + 1, m.group(1))
                                for m in INCLUDE.finditer(text)):
            if wrong(rel, target):
                bad.append(f"{rel}:{line_no}: includes {target}, which stands above it")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
