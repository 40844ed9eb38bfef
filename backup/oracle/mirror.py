#!/usr/bin/env python3
"""The block mirror as a reference: writes TARGET with every 1024-byte block
of SOURCE in reverse byte order (a short last block on its own length).

usage: mirror.py SOURCE TARGET"""
import sys

data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(b"".join(data[i:i + 1024][::-1] for i in range(0, len(data), 1024)))
