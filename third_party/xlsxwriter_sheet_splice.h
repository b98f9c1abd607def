/* Forced into libxlsxwriter's packager. In constant-memory mode a sheet's
 * rows wait in a temporary file, which the library copies whole into a
 * second one between the sheet's head and tail before deflating that. Here
 * the second file holds only the head and the tail, and the packager reads
 * the rows from where they already are: the same bytes, written once. */
#include <stdio.h>
struct lxw_worksheet;
void tandor_xlsx_assemble_sheet(struct lxw_worksheet* sheet);
size_t tandor_xlsx_fread(void* buffer, size_t size, size_t count, FILE* file);
int tandor_xlsx_feof(FILE* file);
#define lxw_worksheet_assemble_xml_file tandor_xlsx_assemble_sheet
#define fread tandor_xlsx_fread
#define feof tandor_xlsx_feof
