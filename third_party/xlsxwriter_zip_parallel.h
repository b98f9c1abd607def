/* Forced into libxlsxwriter's packager: a part is deflated in pieces on a
 * few threads, each piece a run of deflate blocks ended on a byte boundary,
 * so the pieces joined are one valid deflate stream (as pigz makes them).
 * The sheet is nearly all of the work, and deflate most of that. */
#define zipOpenNewFileInZip4_64 tandor_xlsx_zip_open
#define zipWriteInFileInZip tandor_xlsx_zip_write
#define zipCloseFileInZip tandor_xlsx_zip_close
