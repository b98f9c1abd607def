/* Forced into libxlsxwriter's XML writers: the few plain formats they use
 * for every cell and row go to the file without a pass through vfprintf,
 * which was the largest single cost of writing a sheet. */
#include <stdio.h>
int tandor_xlsx_fprintf(FILE* file, const char* format, ...);
#define fprintf tandor_xlsx_fprintf
