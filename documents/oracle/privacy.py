"""Fills a consent template with the four replacements made one after the
other in their order, and compares the result with a print file up to its
closing codes (the printer reset and the PC-8 / Line Printer selection).

Usage: privacy.py TEMPLATE PRINTFILE TITOLO COGNOME NOME DATA
(values in code page 437). Prints "same" or both byte strings."""
import sys

template = open(sys.argv[1], 'rb').read()
printed = open(sys.argv[2], 'rb').read()
expected = template
for name, value in zip(['@TITOLO', '@COGNOME', '@NOME', '@DATA'], sys.argv[3:7]):
    expected = expected.replace(name.encode('cp437'), value.encode('cp437'))
closing = b'\x1b(10U\x1b(s0T'
body = printed[:len(expected)]
rest = printed[len(expected):]
if body == expected and rest.endswith(closing):
    print('same')
else:
    print('expected', repr(expected), '+ reset +', repr(closing))
    print('printed ', repr(printed))
