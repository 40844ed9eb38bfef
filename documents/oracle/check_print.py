"""Reads a print file as a printer would: code page 437 text, escape
sequences, form feeds. Prints the pages, the PCL selections used, any other
control byte, and the widest line in inches."""
import re
import sys

data = open(sys.argv[1], 'rb').read()
text = data.decode('cp437')
# PCL selections, and the ESC/P reset and quality codes of the driver.
pcl = re.compile(r'\x1b(?:[(&*][0-9a-z.]*[A-Z]|x[\x00\x01]|@)')


def shown(seq):
    return ''.join('\\x%02X' % ord(c) if ord(c) < 32 else c for c in seq)


selections = sorted({shown(m.group(0)[1:]) for m in pcl.finditer(text)})
plain = pcl.sub('', text)
stray = sorted({'%02X' % ord(c) for c in plain if ord(c) < 32 and c not in '\r\n\f'})
# The widest line in inches: 10 characters per inch until a selection says
# otherwise; a selection holds until the next one.
per_inch = 10
widest = 0.0
for line in text.replace('\f', '\r\n').split('\r\n'):
    width = 0.0
    pos = 0
    for m in list(pcl.finditer(line)) + [None]:
        end = m.start() if m else len(line)
        width += (end - pos) / per_inch
        if m:
            pitch = re.fullmatch(r'\x1b\(s([0-9]+)h[0-9]*B', m.group(0))
            if pitch:
                per_inch = int(pitch.group(1))
            pos = m.end()
    widest = max(widest, width)
print('pages', text.count('\f'))
print('selections', ' '.join(selections))
print('stray', ' '.join(stray) or '-')
print('widest %.2f' % widest)
