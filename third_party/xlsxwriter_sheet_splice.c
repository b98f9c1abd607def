/* The hooks of xlsxwriter_sheet_splice.h. */
#include <stdio.h>
#include <string.h>

#include "xlsxwriter/utility.h"
#include "xlsxwriter/worksheet.h"
#include "xlsxwriter_fclose.h"
#include "xlsxwriter_sheet_splice.h"

#undef lxw_worksheet_assemble_xml_file
#undef fread
#undef feof

/* The sheet being read: its head (up to and with "<sheetData>") from
 * sheet, then the rows, then its tail from sheet again. One at a time: the
 * packager closes each sheet's file before it makes the next. */
static struct {
  FILE* sheet;
  FILE* rows;
  long split;
  long consumed;
  int part;
  int failed;
} splice;

/* Where the empty element "<sheetData></sheetData>" ends its start tag in
 * file, or -1. Markup in a head and tail is escaped, so it is found once. */
static long find_split(FILE* file) {
  static const char pattern[] = "<sheetData></sheetData>";
  const size_t length = sizeof pattern - 1;
  if (fflush(file) != 0) return -1;
  rewind(file);
  size_t matched = 0;
  long at = 0;
  int c;
  /* No border of the pattern is longer than nothing, so a mismatch starts
   * the match again from this byte. */
  while ((c = getc(file)) != EOF) {
    ++at;
    if (c == pattern[matched]) {
      if (++matched == length) return at - (long)strlen("</sheetData>");
    } else {
      matched = c == pattern[0] ? 1 : 0;
    }
  }
  return -1;
}

void tandor_xlsx_assemble_sheet(struct lxw_worksheet* sheet) {
  FILE* const rows = sheet->optimize_tmpfile;
  FILE* empty = NULL;
  if (sheet->optimize && rows && sheet->dim_rowmin != LXW_ROW_MAX && !splice.sheet) {
    empty = lxw_tmpfile(sheet->tmpdir);
  }
  if (!empty) {
    lxw_worksheet_assemble_xml_file(sheet);
    return;
  }
  /* The library copies the empty file (and closes it) in place of the rows. */
  sheet->optimize_tmpfile = empty;
  lxw_worksheet_assemble_xml_file(sheet);
  splice.sheet = sheet->file;
  splice.rows = rows;
  splice.consumed = 0;
  splice.part = 0;
  splice.split = find_split(sheet->file);
  /* A head not found, or rows not readable, fails the packager's read. */
  splice.failed = splice.split < 0 || fflush(rows) != 0;
  rewind(rows);
  rewind(sheet->file);
}

size_t tandor_xlsx_fread(void* buffer, size_t size, size_t count, FILE* file) {
  if (!file || file != splice.sheet) return fread(buffer, size, count, file);
  if (size == 0 || count == 0) return 0;
  char* const out = buffer;
  const size_t want = size * count;
  size_t got = 0;
  while (got < want && !splice.failed && splice.part < 3) {
    const size_t room = want - got;
    if (splice.part == 0) {
      const size_t left = (size_t)(splice.split - splice.consumed);
      const size_t asked = room < left ? room : left;
      const size_t n = asked ? fread(out + got, 1, asked, file) : 0;
      got += n;
      splice.consumed += (long)n;
      if (n < asked) {
        splice.failed = 1;
      } else if (splice.consumed == splice.split) {
        splice.part = 1;
      }
    } else if (splice.part == 1) {
      const size_t n = fread(out + got, 1, room, splice.rows);
      got += n;
      if (n < room) {
        if (ferror(splice.rows)) {
          splice.failed = 1;
        } else {
          splice.part = 2;
        }
      }
    } else {
      const size_t n = fread(out + got, 1, room, file);
      got += n;
      if (n < room) splice.part = 3;
    }
  }
  return got / size;
}

int tandor_xlsx_feof(FILE* file) {
  if (!file || file != splice.sheet) return feof(file);
  return !splice.failed && splice.part == 3 && feof(file);
}

void tandor_xlsx_splice_closing(FILE* file) {
  if (!file || file != splice.sheet) return;
  FILE* const rows = splice.rows;
  memset(&splice, 0, sizeof splice);
  tandor_xlsx_fclose(rows);
}
