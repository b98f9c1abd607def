/* Forced into libxlsxwriter's worksheet: a cell's name made without
 * snprintf, and its text escaped into a buffer of the size it needs rather
 * than five times its length, zeroed. Both give the same bytes as the
 * library's own. */
#include <stdint.h>
void tandor_xlsx_rowcol_to_cell(char* cell_name, uint32_t row, uint16_t col);
char* tandor_xlsx_escape_data(const char* data);
#define lxw_rowcol_to_cell tandor_xlsx_rowcol_to_cell
#define lxw_escape_data tandor_xlsx_escape_data
