#pragma once
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Closes every temporary file libxlsxwriter made and has not closed: it
 * forgets a sheet's file when a workbook is freed unwritten or its close
 * fails early, which would hold the file (and on Windows leave it in the
 * target folder) until the process ends. Call once the workbook is gone. */
void tandor_xlsx_close_leftover_tmpfiles(void);

#ifdef __cplusplus
}
#endif
