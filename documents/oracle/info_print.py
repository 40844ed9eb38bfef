"""Checks a printed anamnesis questionnaire independently of the program.

Arguments: the print file, then a JSON object with the expected letterhead
(four lines), the name line, the answers (30 entries: "SI", "NO", a detail
or null) and the note. The file is decoded as code page 437, printer escape
sequences are dropped, and each question line is checked at its columns:
the question at 2, the answer at 60, a detail at 18 (1-based). Prints "ok"
or what differs."""
import json
import sys

QUESTIONS = [
    "E' in buona salute attualmente ?",
    "Ha avuto malattie gravi o interventi chirurgici ?",
    "Se si quali ?",
    "Sta attualmente facendo cure mediche ?",
    "Se si quali ?",
    "Prende abitualmente medicinali ?",
    "Se si quali ?",
    "Prende anticoncezionali orali ?",
    "E' in stato di gravidanza ?",
    "Fuma ?",
    "Beve abitualmente alcolici ?",
    "Ha avuto o ha tuttora:",
    "Malattie di cuore ?",
    "Pressione alta ?",
    "Allergie ?",
    "Se si quali ?",
    "Problemi in corso di anestesia ?",
    "Diabete ?",
    "Epatiti virali ?",
    "Altre malattie del fegato ?",
    "Malattie renali ?",
    "Malattie della tiroide ?",
    "Malattie dello stomaco ?",
    "Malattie del tubo digerente ?",
    "Malattie polmonari ?",
    "Malattie veneree ?",
    "Malattie nervose o depressive o psichiche ?",
    "Malattie del sangue o emorragie ?",
    "Altre malattie non precedentemente elencate ?",
    "Se si, quali ?",
]
DETAILS = {2, 4, 6, 15, 29}


def col(line, start, text):
    """The text at 1-based column `start` of the line."""
    return line[start - 1:start - 1 + len(text)]


def main(path, expected):
    raw = open(path, 'rb').read().decode('cp437')
    problems = []
    if '\f' not in raw:
        problems.append('no form feed')
    # Every printed line starts with CR LF: before the first stand only the
    # printer commands.
    lines = raw.split('\r\n')
    if lines[0] and not lines[0].startswith('\x1b'):
        problems.append('text before the first line: %r' % lines[0])
    lines = lines[1:]
    for i, l in enumerate(lines[:-1]):
        if any(ord(ch) < 32 for ch in l):
            problems.append('control byte in line %d: %r' % (i + 1, l))
    for i, m in enumerate(expected['letterhead']):
        if lines[i].rstrip() != m:
            problems.append('letterhead %d: %r' % (i + 1, lines[i]))
    if lines[4] != '' or lines[5] != '':
        problems.append('no two empty lines after the letterhead')
    if lines[6] != expected['name']:
        problems.append('name line: %r' % lines[6])
    title = ' SCHEDA ANAMNESTICA PER INTERVENTI ODONTOIATRICI IN ANESTESIA LOCALE'
    if lines[8] != title:
        problems.append('title: %r' % lines[8])
    for i, q in enumerate(QUESTIONS):
        line = lines[10 + i]
        want = expected['answers'][i]
        if col(line, 2, q) != q or line[0] != ' ':
            problems.append('question %d at 2: %r' % (i + 1, line))
        if len(line) != 100:
            problems.append('question %d: %d characters' % (i + 1, len(line)))
        if i in DETAILS:
            if line[17:95].rstrip() != want:
                problems.append('detail %d at 18: %r' % (i + 1, line[17:95]))
        elif want is None:
            if line[59:61] != '  ':
                problems.append('line %d has an answer' % (i + 1))
        elif col(line, 60, want) != want:
            problems.append('answer %d at 60: %r' % (i + 1, line[59:61]))
    note = lines[41]
    if len(note) != 137 or col(note, 2, 'Note') != 'Note' or note[59:].rstrip() != expected['note']:
        problems.append('note line: %r' % note)
    if not lines[46].startswith('  Dichiaro di essere stato  informato  sui  trattamenti'):
        problems.append('consent: %r' % lines[46])
    if not lines[52].rstrip().endswith('stata spiegata.'):
        problems.append('consent end: %r' % lines[52])
    if not lines[54].startswith("  Il corrispettivo per l'opera del medico"):
        problems.append('fee: %r' % lines[54])
    if lines[59] != 'Nome e cognome: ' + '_' * 56:
        problems.append('name to sign: %r' % lines[59])
    if lines[62].split('\f')[0] != 'Data: ' + '_' * 13 + ' ' * 26 + 'firma: ' + '_' * 20:
        problems.append('signature: %r' % lines[62])
    if len(lines) != 63 or not lines[62].split('\f')[0] or '\f' not in lines[62]:
        problems.append('the page does not end after the signature line')
    print('\n'.join(problems) if problems else 'ok')


if __name__ == '__main__':
    main(sys.argv[1], json.loads(sys.argv[2]))
