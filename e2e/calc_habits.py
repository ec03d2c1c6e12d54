"""A player's habits in LibreOffice Calc, driven headless through python3-uno.

    calc_habits.py STATS.xlsx OUTDIR PROFILE

Loads the workbook once for each habit, does what a player does in Calc
(types into a cell, as Calc takes what is typed; copies the sheet, sorts,
deletes a row, moves a column) and saves the result as
OUTDIR/<habit>.xlsx in Calc's own Excel 2007-365 format. PROFILE is a
folder for the soffice profile of this run alone.
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellAddress, CellRangeAddress


def prop(name, value):
    result = PropertyValue()
    result.Name = name
    result.Value = value
    return result


def column_of(sheet, heading):
    """The 0-based column whose row-1 heading is `heading`."""
    for column in range(80):
        if sheet.getCellByPosition(column, 0).getString() == heading:
            return column
    raise SystemExit("no heading " + heading)


def row_of(sheet, record):
    """The 0-based row whose record cell is `record`."""
    for row in range(1, 700):
        if sheet.getCellByPosition(0, row).getString() == record:
            return row
    raise SystemExit("no record " + record)


def type_into(doc, sheet, column, row, text):
    """Enters `text` as Calc's input line does. (Calc's own keyboard command,
    .uno:EnterString, aborts a headless soffice moments later, and the cell's
    setFormula ignores its number format.) A cell formatted as Text takes
    the characters typed; any other takes what Calc's number recognition,
    asked with the cell's format, makes of them: a number, with the
    percent or date format it recognised, or else the text."""
    cell = sheet.getCellByPosition(column, row)
    formats = doc.NumberFormats
    if formats.getByKey(cell.NumberFormat).Type & TEXT_FORMAT:
        cell.setString(text)
        return
    formatter = CONTEXT.ServiceManager.createInstanceWithContext("com.sun.star.util.NumberFormatter", CONTEXT)
    formatter.attachNumberFormatsSupplier(doc)
    try:
        value = formatter.convertStringToNumber(cell.NumberFormat, text)
    except Exception:
        cell.setString(text)
        return
    detected = formatter.detectNumberFormat(cell.NumberFormat, text)
    cell.setValue(value)
    if formats.getByKey(detected).Type & (PERCENT_FORMAT | DATE_FORMAT | TIME_FORMAT):
        cell.NumberFormat = detected


def typed_name(doc, sheet):
    type_into(doc, sheet, 1, row_of(sheet, "I 12"), "007")


def typed_name_in_general(doc, sheet):
    sheet.getCellByPosition(1, row_of(sheet, "I 12")).NumberFormat = 0  # General
    type_into(doc, sheet, 1, row_of(sheet, "I 12"), "007")


def copied_sheet(doc, sheet):
    doc.Sheets.copyByName("Stats", "Original", 0)
    type_into(doc, sheet, column_of(sheet, "Damage"), row_of(sheet, "I 12"), "99")


def sorted_rows(doc, sheet):
    type_into(doc, sheet, column_of(sheet, "Armour Durabilty"), row_of(sheet, "I 198"), "77")
    last = row_of(sheet, "I 350")
    rows = sheet.getCellRangeByPosition(0, 1, 72, last)  # the 73 columns of the item rows
    field = uno.createUnoStruct("com.sun.star.table.TableSortField")
    field.Field = 0
    field.IsAscending = False  # "I 198" before "I 131"
    rows.sort((prop("SortFields", uno.Any("[]com.sun.star.table.TableSortField", (field,))),
               prop("ContainsHeader", False)))


def deleted_header(doc, sheet):
    sheet.Rows.removeByIndex(0, 1)


def moved_column(doc, sheet):
    damage = column_of(sheet, "Damage")
    class1 = column_of(sheet, "Class1")
    sheet.Columns.insertByIndex(class1, 1)
    source = CellRangeAddress()
    source.Sheet = 0
    source.StartColumn = source.EndColumn = damage + 1
    source.StartRow = 0
    source.EndRow = row_of(sheet, "S 290")
    target = CellAddress()
    target.Sheet = 0
    target.Column = class1
    target.Row = 0
    sheet.moveRange(target, source)
    sheet.Columns.removeByIndex(damage + 1, 1)


def typed_percentage(doc, sheet):
    type_into(doc, sheet, column_of(sheet, "Damage"), row_of(sheet, "I 12"), "100%")


def empty_formula(doc, sheet):
    """A formula whose result is the empty text, in a text column: Calc
    saves it with its type, str, and an empty value."""
    sheet.getCellByPosition(column_of(sheet, "Long Name"), row_of(sheet, "I 12")).setFormula('=""')


def pasted_row(doc, sheet):
    """Row 14 (I 12) copied whole, its row header selected, onto row 15."""
    source = CellRangeAddress()
    source.Sheet = 0
    source.StartColumn = 0
    source.EndColumn = 1023
    source.StartRow = source.EndRow = row_of(sheet, "I 12")
    target = CellAddress()
    target.Sheet = 0
    target.Column = 0
    target.Row = row_of(sheet, "I 13")
    sheet.copyRange(target, source)


def number_in_na_cell(doc, sheet):
    """A number typed into the Damage cell of I 70, which has no weapon record."""
    type_into(doc, sheet, column_of(sheet, "Damage"), row_of(sheet, "I 70"), "50")


CONTEXT = None
# com.sun.star.util.NumberFormat
DATE_FORMAT, TIME_FORMAT, PERCENT_FORMAT, TEXT_FORMAT = 2, 4, 128, 256

HABITS = [typed_name, typed_name_in_general, copied_sheet, sorted_rows, deleted_header, moved_column,
          typed_percentage, empty_formula, pasted_row, number_in_na_cell]


def main():
    source, outdir, profile = sys.argv[1:4]
    pipe = "armsmith_calc_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
                               "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.abspath(profile)),
                               "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    context = None
    for _ in range(600):  # up to two minutes for a first start on a slow machine
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            time.sleep(0.2)
    if context is None:
        office.kill()
        raise SystemExit("soffice did not start")
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    global CONTEXT
    CONTEXT = context
    try:
        for habit in HABITS:
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(source)), "_blank", 0,
                                               (prop("Hidden", True),))
            habit(doc, doc.Sheets.getByName("Stats"))
            out = os.path.abspath(os.path.join(outdir, habit.__name__ + ".xlsx"))
            doc.storeToURL(uno.systemPathToFileUrl(out), (prop("FilterName", "Calc MS Excel 2007 XML"),))
            doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            office.wait(60)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    main()
