/* Forced into libxlsxwriter's sources: its fclose goes through the temporary
 * files' bookkeeping (xlsxwriter_tmpfile.c), so that the files it forgets on
 * a failed or abandoned workbook can still be closed. */
#include <stdio.h>
int tandor_xlsx_fclose(FILE* file);
/* Also closes what is read along with file (xlsxwriter_sheet_splice.c). */
void tandor_xlsx_splice_closing(FILE* file);
#define fclose tandor_xlsx_fclose
