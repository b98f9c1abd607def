/* libxlsxwriter's temporary files, made only in the folder it is given (the
 * workbook's own): never in %TEMP% or the current folder, where a user's
 * data would be left behind. Each file goes away when it is closed, or when
 * the process ends. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "xlsxwriter/third_party/tmpfileplus.h"
#include "xlsxwriter_fclose.h"
#undef fclose
#include "xlsxwriter_tmpfiles.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#define TANDOR_SEPARATOR '\\'
#else
#include <unistd.h>
#define TANDOR_SEPARATOR '/'
#endif

/* The files made and not yet closed; one conversion at a time holds a few. */
static FILE* open_files[32];

static void track(FILE* file) {
  for (size_t i = 0; i < sizeof open_files / sizeof *open_files; ++i) {
    if (!open_files[i]) {
      open_files[i] = file;
      return;
    }
  }
}

int tandor_xlsx_fclose(FILE* file) {
  tandor_xlsx_splice_closing(file);
  for (size_t i = 0; i < sizeof open_files / sizeof *open_files; ++i) {
    if (open_files[i] == file) open_files[i] = NULL;
  }
  return fclose(file);
}

void tandor_xlsx_close_leftover_tmpfiles(void) {
  for (size_t i = 0; i < sizeof open_files / sizeof *open_files; ++i) {
    FILE* const file = open_files[i];
    open_files[i] = NULL;
    if (file) {
      tandor_xlsx_splice_closing(file);
      fclose(file);
    }
  }
}

static int open_new(const char* name) {
#ifdef _WIN32
  return _open(name, _O_BINARY | _O_CREAT | _O_EXCL | _O_RDWR | _O_TEMPORARY | _O_SHORT_LIVED,
               _S_IREAD | _S_IWRITE);
#else
  const int fd = open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) unlink(name);
  return fd;
#endif
}

FILE* tmpfileplus(const char* dir, const char* prefix, char** pathname, int keep) {
  static unsigned counter;
  (void)prefix;
  /* Only the use libxlsxwriter makes of it: a nameless file that goes. */
  if (!dir || !*dir || pathname || keep) {
    errno = EINVAL;
    return NULL;
  }
  const size_t length = strlen(dir);
  const int separated = dir[length - 1] == '\\' || dir[length - 1] == '/';
  char* name = malloc(length + 16);
  if (!name) {
    errno = ENOMEM;
    return NULL;
  }
#ifdef _WIN32
  const unsigned process = (unsigned)_getpid();
#else
  const unsigned process = (unsigned)getpid();
#endif
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const unsigned tag = (process * 2654435761u) ^ (unsigned)time(NULL) ^ (++counter * 40503u);
    snprintf(name, length + 16, "%s%s~xl%08x", dir, separated ? "" : (char[]){TANDOR_SEPARATOR, 0}, tag);
    fd = open_new(name);
    if (fd < 0 && errno != EEXIST) break;
  }
  free(name);
  if (fd < 0) return NULL;
#ifdef _WIN32
  FILE* file = _fdopen(fd, "w+b");
  if (!file) _close(fd);
#else
  FILE* file = fdopen(fd, "w+b");
  if (!file) close(fd);
#endif
  /* The sheet passes through in small writes: fewer, larger system calls. */
  if (file) {
    setvbuf(file, NULL, _IOFBF, 256 * 1024);
    track(file);
  }
  return file;
}
