"""Prints what a reader other than the writer sees in a workbook, for the
csvconv test: the sheet names, then one line per row of the first sheet with
its cell texts separated by '|', each cell followed by '@' where its number
format is text, then the ranges marked "number stored as text" as ignored.

  /usr/bin/python3 xlsx_cells.py BOOK.xlsx OUT.txt
"""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def text_of(cell):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), "".join(t.text or "" for t in cell.iter(f"{{{NS['m']}}}t")))


def main(book, out):
    with zipfile.ZipFile(book) as z:
        if z.testzip() is not None:
            sys.exit("a damaged member")
        workbook = ET.fromstring(z.read("xl/workbook.xml"))
        styles = ET.fromstring(z.read("xl/styles.xml"))
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    codes = {49: "@"}
    for f in styles.iterfind("m:numFmts/m:numFmt", NS):
        codes[int(f.get("numFmtId"))] = f.get("formatCode")
    text_styles = [codes.get(int(xf.get("numFmtId")), "") == "@" for xf in styles.iterfind("m:cellXfs/m:xf", NS)]
    lines = ["sheets " + ",".join(s.get("name") for s in workbook.iterfind("m:sheets/m:sheet", NS))]
    for col in sheet.iterfind("m:cols/m:col", NS):
        lines.append(f"column {col.get('min')}-{col.get('max')} {'@' if text_styles[int(col.get('style', 0))] else '-'}")
    for row in sheet.iterfind("m:sheetData/m:row", NS):
        cells = []
        for c in row.iterfind("m:c", NS):
            cells.append(f"{c.get('r')}={text_of(c)}{'@' if text_styles[int(c.get('s', 0))] else ''}")
        lines.append("|".join(cells))
    for e in sheet.iterfind("m:ignoredErrors/m:ignoredError", NS):
        if e.get("numberStoredAsText") == "1":
            lines.append("ignored " + e.get("sqref"))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
