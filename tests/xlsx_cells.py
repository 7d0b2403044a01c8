#!/usr/bin/env python3
"""Reads an .xlsx with nothing but the standard library, as a spreadsheet
would: prints one line per cell, "Sheet!A1<TAB>kind<TAB>value", where kind is
n (number), d (number shown as a date), s (string) or f (a formula)."""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"


def main(path):
    book = zipfile.ZipFile(path)
    names = book.namelist()
    shared = []
    if "xl/sharedStrings.xml" in names:
        for si in ET.fromstring(book.read("xl/sharedStrings.xml")).findall("m:si", NS):
            shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
    styles = ET.fromstring(book.read("xl/styles.xml"))
    formats = {int(f.get("numFmtId")): f.get("formatCode")
               for f in styles.findall("m:numFmts/m:numFmt", NS)}
    date_styles = set()
    for i, xf in enumerate(styles.findall("m:cellXfs/m:xf", NS)):
        code = formats.get(int(xf.get("numFmtId", "0")), "")
        if re.search(r"[dmy]", code):
            date_styles.add(i)
    rels = {r.get("Id"): r.get("Target")
            for r in ET.fromstring(book.read("xl/_rels/workbook.xml.rels"))}
    out = []
    for sheet in ET.fromstring(book.read("xl/workbook.xml")).findall("m:sheets/m:sheet", NS):
        target = rels[sheet.get(REL)]
        data = ET.fromstring(book.read("xl/" + target.lstrip("/").replace("xl/", "", 1)))
        for c in data.iter("{%s}c" % NS["m"]):
            ref, kind = c.get("r"), c.get("t", "n")
            v = c.find("m:v", NS)
            if c.find("m:f", NS) is not None:
                out.append("%s!%s\tf\t%s" % (sheet.get("name"), ref, c.find("m:f", NS).text))
            elif kind == "s":
                out.append("%s!%s\ts\t%s" % (sheet.get("name"), ref, shared[int(v.text)]))
            elif kind == "inlineStr":
                out.append("%s!%s\ts\t%s" % (sheet.get("name"), ref, "".join(c.itertext())))
            elif v is not None:
                shown = "d" if int(c.get("s", "0")) in date_styles else "n"
                out.append("%s!%s\t%s\t%s" % (sheet.get("name"), ref, shown, v.text))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
