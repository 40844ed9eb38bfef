#!/usr/bin/env python3
"""Reads a backup or test archive with Python's zipfile, independently of the
program: prints the comment, then one line per entry with its name, method,
deflate speed flags, encryption flag, date and time, and the SHA-256 of its
content decrypted with the password.

usage: zipcheck.py ARCHIVE PASSWORD [--mirrored]
With --mirrored the file is first un-mirrored: 1024-byte blocks, each with
its bytes in reverse order, a short last block on its own length.
A wrong password prints "BADPASSWORD" and exits 2."""
import hashlib
import io
import sys
import zipfile


def unmirror(data):
    return b"".join(data[i:i + 1024][::-1] for i in range(0, len(data), 1024))


def main():
    path, password = sys.argv[1], sys.argv[2].encode()
    data = open(path, "rb").read()
    if "--mirrored" in sys.argv[3:]:
        data = unmirror(data)
    z = zipfile.ZipFile(io.BytesIO(data))
    print("comment=" + z.comment.decode("cp437"))
    for info in z.infolist():
        try:
            content = z.read(info, pwd=password)
        except RuntimeError:
            print("BADPASSWORD")
            sys.exit(2)
        speed = {0: "normal", 2: "maximum", 4: "fast", 6: "superfast"}[info.flag_bits & 6]
        print("%s method=%d speed=%s encrypted=%d date=%04d-%02d-%02d %02d:%02d:%02d sha=%s" % (
            info.filename, info.compress_type, speed, info.flag_bits & 1,
            *info.date_time, hashlib.sha256(content).hexdigest()))


if __name__ == "__main__":
    main()
