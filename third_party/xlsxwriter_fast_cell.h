/* Forced into libxlsxwriter's worksheet: a cell's name and a row's number
 * made without snprintf (and the number's key without padding its 2 KB), and its text escaped into a buffer
 * of the size it needs rather than five times its length, zeroed. Both give the same bytes as the library's
 * own. */
#include <stdint.h>
void tandor_xlsx_rowcol_to_cell(char* cell_name, uint32_t row, uint16_t col);
char* tandor_xlsx_escape_data(const char* data);
struct xml_attribute;
struct xml_attribute* tandor_xlsx_new_attribute_int(const char* key, uint32_t value);
#define lxw_new_attribute_int tandor_xlsx_new_attribute_int
#define lxw_rowcol_to_cell tandor_xlsx_rowcol_to_cell
#define lxw_escape_data tandor_xlsx_escape_data
