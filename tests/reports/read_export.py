#!/usr/bin/python3
"""Reads an exported list back as a spreadsheet user's tools would, and prints
what it found as JSON on standard output.

    read_export.py csv FILE SEPARATOR   rows of texts (Python's csv module)
    read_export.py xlsx FILE            the workbook through openpyxl: sheets,
                                        frozen panes, auto filter, column
                                        widths, and every cell's type, value,
                                        number format and boldness; and the
                                        formulas found in the sheet's XML,
                                        the workbook's defined names and
                                        the archive's own check (every
                                        member's CRC)
"""
import csv
import datetime
import io
import json
import re
import sys
import zipfile
from xml.etree import ElementTree


def read_csv(path, separator):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    bom = text.startswith("\ufeff")
    if bom:
        text = text[1:]
    # newline="" keeps the line ends inside quoted fields for the reader.
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=separator, strict=True)
    return {"bom": bom, "rows": [row for row in reader]}


def cell_json(cell):
    from openpyxl.utils.escape import unescape

    value = cell.value
    text = None
    if isinstance(value, datetime.datetime):
        value = value.isoformat(sep=" ", timespec="milliseconds")
        kind = "date"
    elif isinstance(value, bool):
        kind = "bool"
    elif isinstance(value, (int, float)):
        kind = "number"
    elif isinstance(value, str):
        kind = "string"
        text = unescape(value)
    elif value is None:
        kind = "empty"
    else:
        kind = type(value).__name__
    return {
        "kind": kind,
        "type": cell.data_type,
        "value": value,
        "text": text,
        "format": cell.number_format,
        "bold": bool(cell.font and cell.font.b),
    }


def read_xlsx(path):
    import openpyxl
    from openpyxl.utils import get_column_letter

    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = []
    for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=sheet.max_column):
        rows.append([cell_json(c) for c in row])
    widths = {}
    for index in range(1, sheet.max_column + 1):
        letter = get_column_letter(index)
        if letter in sheet.column_dimensions and sheet.column_dimensions[letter].width:
            widths[letter] = sheet.column_dimensions[letter].width
    formulas = 0
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.startswith("xl/worksheets/") and name.endswith(".xml"):
                formulas += len(re.findall(rb"<f[ >/]", z.read(name)))
        # testzip() inflates every member and checks its CRC: the name of
        # the first damaged one, or None.
        damaged = z.testzip()
        main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
        defined = [
            {"name": e.get("name"), "text": e.text}
            for e in ElementTree.fromstring(z.read("xl/workbook.xml")).iter(main + "definedName")
        ]
    return {
        "sheets": book.sheetnames,
        "freeze": sheet.freeze_panes,
        "filter": sheet.auto_filter.ref,
        "widths": widths,
        "rows": rows,
        "formulas": formulas,
        "damaged": damaged,
        "definedNames": defined,
    }


def main():
    kind, path = sys.argv[1], sys.argv[2]
    result = read_csv(path, sys.argv[3]) if kind == "csv" else read_xlsx(path)
    json.dump(result, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
