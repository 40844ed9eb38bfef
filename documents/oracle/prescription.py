"""Fills a prescription template the way the practice expects, one
placeholder after the other with bytes.replace, and compares the result
with a print file.

Usage: prescription.py TEMPLATE PRINTFILE NR PAZI DATA LAB1 LAB2 LEGA1 LEGA2 NOTE1..NOTE8
(values in code page 437). Prints "same" or both byte strings."""
import sys

template = open(sys.argv[1], 'rb').read()
printed = open(sys.argv[2], 'rb').read()
names = ['$NR', '$PAZI', '$DATA', '$LAB1', '$LAB2', '$LEGA1', '$LEGA2'] + \
    ['$NOTE%d' % i for i in range(1, 9)]
values = sys.argv[3:]
assert len(values) == len(names), 'expected %d values' % len(names)
expected = template
for name, value in zip(names, values):
    expected = expected.replace(name.encode('cp437'), value.encode('cp437'))
if expected == printed:
    print('same')
else:
    print('expected', repr(expected))
    print('printed ', repr(printed))
