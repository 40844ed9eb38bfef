#!/usr/bin/env python3
"""Spreadsheet oracle for the tests, on openpyxl.

make OUT     writes a template book: sheet "Dati" with a heading row, a
             column E that the program never writes, a merged heading and
             shared strings; a second sheet "Altro".
shared OUT   writes a minimal book by hand whose cells use shared strings,
             one of them in rich-text runs.
dump FILE    prints the book one fact a line, tab-separated: "sheets" and
             their names; "merged", a sheet and its ranges; "fill", a cell and
             its solid colour; "cell", a cell, its value's type and its value
             (dates as yyyy-mm-dd).
"""
import datetime
import sys

import openpyxl
from openpyxl.styles import PatternFill


def make(out):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'Dati'
    for col, head in enumerate(['Data', 'Codice fiscale', 'Importo', 'Note', 'Fisso'], 1):
        ws.cell(row=1, column=col, value=head)
    ws['E1'].fill = PatternFill('solid', fgColor='FFFF00')
    for row in range(2, 6):
        ws.cell(row=row, column=5, value='fisso %d' % row)
    ws['D2'] = 'vecchio'
    ws['C2'] = 7.5
    ws['G1'] = 'titolo unito'
    ws.merge_cells('G1:H1')
    other = wb.create_sheet('Altro')
    other['A1'] = 'secondo foglio'
    wb.save(out)


def shared(out):
    import zipfile
    main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
    rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
    parts = {
        '[Content_Types].xml':
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/s1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/strings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '</Types>',
        '_rels/.rels':
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="a" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel,
        'xl/workbook.xml':
            '<?xml version="1.0" encoding="UTF-8"?><x:workbook xmlns:x="%s" xmlns:rr="%s">'
            '<x:sheets><x:sheet name="Elenco" sheetId="1" rr:id="s"/></x:sheets></x:workbook>' % (main, rel),
        'xl/_rels/workbook.xml.rels':
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="s" Type="%s/worksheet" Target="/xl/worksheets/s1.xml"/>'
            '<Relationship Id="t" Type="%s/sharedStrings" Target="strings.xml"/></Relationships>' % (rel, rel),
        'xl/worksheets/s1.xml':
            '<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="%s"><x:sheetData>'
            '<x:row r="1"><x:c r="A1" t="s"><x:v>1</x:v></x:c><x:c r="B1" t="s"><x:v>0</x:v></x:c>'
            '<x:c r="C1"><x:v>42</x:v></x:c><x:c r="D1" t="s"><x:v>9</x:v></x:c></x:row>'
            '</x:sheetData></x:worksheet>' % main,
        'xl/strings.xml':
            '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s" count="2" uniqueCount="2">'
            '<si><t>Citt\u00e0 &amp; co</t></si>'
            '<si><r><t>Ros</t></r><r><rPr><b/></rPr><t xml:space="preserve">si  </t></r>'
            '<rPh sb="0" eb="1"><t>x</t></rPh></si></sst>' % main,
    }
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode('utf-8'))


def dump(path):
    wb = openpyxl.load_workbook(path)
    print('sheets\t' + ','.join(wb.sheetnames))
    for ws in wb.worksheets:
        print('merged\t%s\t%s' % (ws.title, ','.join(sorted(str(r) for r in ws.merged_cells.ranges))))
        for row in ws.iter_rows():
            for cell in row:
                key = '%s!%s' % (ws.title, cell.coordinate)
                fill = cell.fill
                if fill is not None and fill.fill_type == 'solid':
                    print('fill\t%s\t%s' % (key, str(fill.fgColor.rgb)[-6:]))
                value = cell.value
                if value is None:
                    continue
                if isinstance(value, datetime.datetime):
                    value = value.strftime('%Y-%m-%d')
                print('cell\t%s\t%s\t%s' % (key, type(cell.value).__name__, value))


if __name__ == '__main__':
    {'make': make, 'shared': shared, 'dump': dump}[sys.argv[1]](sys.argv[2])
