/* Forced into libxlsxwriter's packager: its parts are deflated at zlib's
 * fastest level. A sheet is mostly repeated markup, which level 1 still
 * shrinks about sevenfold, at about three times the speed of the default. */
#include <zlib.h>
#undef Z_DEFAULT_COMPRESSION
#define Z_DEFAULT_COMPRESSION Z_BEST_SPEED
