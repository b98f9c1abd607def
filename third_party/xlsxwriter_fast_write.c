/* The hooks of xlsxwriter_fast_print.h and xlsxwriter_fast_cell.h. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xlsxwriter/xmlwriter.h"
#include "xlsxwriter_fast_cell.h"
#include "xlsxwriter_fast_print.h"

#undef fprintf
#undef lxw_rowcol_to_cell
#undef lxw_new_attribute_int
#undef lxw_escape_data

/* Bytes gathered for one fwrite: most cells fit whole. */
struct out {
  FILE* file;
  size_t used;
  /* Bytes handed to out_put, whether or not they reached the file; becomes the return value. */
  size_t total;
  /* Once set it stays set, so one check at the end covers each fwrite. */
  int failed;
  char buffer[1024];
};

static void out_flush(struct out* out) {
  if (out->used && fwrite(out->buffer, 1, out->used, out->file) != out->used) out->failed = 1;
  out->used = 0;
}

/* Keeps the bytes in order: what is gathered goes out before a piece that does not fit. With 1000
   bytes held, a piece of 30 flushes them and starts the buffer anew; a piece over 1024 goes
   straight to the file. */
static void out_put(struct out* out, const char* bytes, size_t size) {
  out->total += size;
  if (out->used + size > sizeof out->buffer) {
    out_flush(out);
    if (size > sizeof out->buffer) {
      if (fwrite(bytes, 1, size, out->file) != size) out->failed = 1;
      return;
    }
  }
  memcpy(out->buffer + out->used, bytes, size);
  out->used += size;
}

/* The decimal digits of value, written backwards from end; returns the first. */
static char* digits(char* end, unsigned long value) {
  /* Tests after the first digit, so 0 gives "0" and not an empty text. */
  do {
    *--end = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  return end;
}

/* A format taken apart once: its literal runs and, between them, its
 * conversions. Kept by the format's address, as every format in those files
 * is a literal; per thread, so conversions on two threads cannot meet. */
enum { kPieces = 8, kCached = 64 };
/* With n conversions there are n + 1 runs, some perhaps empty: "a%db" gives the runs "a" and "b"
   around 'd'. The runs point into the format itself, so it must outlive the entry. */
struct compiled {
  const char* format;
  /* 0 sends the format to vfprintf; the runs may then be half filled and must not be read. */
  int plain;
  int count;
  const char* run[kPieces + 1];
  size_t length[kPieces + 1];
  char conversion[kPieces];
};
/* Starts zeroed, so an unused slot's null format matches no real one. */
static __thread struct compiled cache[kCached];

static const struct compiled* compile(const char* format) {
  /* Formats that fall on the same slot replace each other, which costs a new parse but never a
     wrong result, as the full address is compared. */
  struct compiled* const entry = &cache[((uintptr_t)format >> 4) % kCached];
  if (entry->format == format) return entry;
  entry->format = format;
  entry->plain = 1;
  entry->count = 0;
  const char* run = format;
  for (const char* p = strchr(format, '%'); p; p = strchr(run, '%')) {
    /* Only a bare letter right after '%' is taken. Widths, precisions, length modifiers, a lone
       '%' at the end and a ninth conversion all make the format not plain. */
    if ((p[1] != 's' && p[1] != 'd' && p[1] != 'u' && p[1] != '%') || entry->count == kPieces) {
      entry->plain = 0;
      return entry;
    }
    entry->run[entry->count] = run;
    entry->length[entry->count] = (size_t)(p - run);
    entry->conversion[entry->count++] = p[1];
    run = p + 2;
  }
  entry->run[entry->count] = run;
  entry->length[entry->count] = strlen(run);
  return entry;
}

int tandor_xlsx_fprintf(FILE* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  /* The format is judged as a whole before an argument is taken, so vfprintf still finds args
     untouched. */
  const struct compiled* const compiled = compile(format);
  if (!compiled->plain) {
    const int result = vfprintf(file, format, args);
    va_end(args);
    return result;
  }
  struct out out;
  out.file = file;
  out.used = 0;
  out.total = 0;
  out.failed = 0;
  for (int i = 0; i < compiled->count; ++i) {
    out_put(&out, compiled->run[i], compiled->length[i]);
    char number[24];
    char* const end = number + sizeof number;
    const char conversion = compiled->conversion[i];
    if (conversion == 's') {
      const char* text = va_arg(args, const char*);
      out_put(&out, text, strlen(text));
    } else if (conversion == 'd') {
      const int value = va_arg(args, int);
      /* Negated as unsigned, since -INT_MIN does not fit an int. */
      const unsigned long magnitude = value < 0 ? 0ul - (unsigned long)value : (unsigned long)value;
      char* first = digits(end, magnitude);
      if (value < 0) *--first = '-';
      out_put(&out, first, (size_t)(end - first));
    } else if (conversion == 'u') {
      char* first = digits(end, va_arg(args, unsigned));
      out_put(&out, first, (size_t)(end - first));
    } else {
      /* "%%" takes no argument. */
      out_put(&out, "%", 1);
    }
  }
  out_put(&out, compiled->run[compiled->count], compiled->length[compiled->count]);
  va_end(args);
  /* Nothing may stay in the local buffer: later writes to the same file would otherwise come out
     ahead of it. */
  out_flush(&out);
  if (out.failed) return -1;
  /* The count is capped, as a larger one would not fit the int returned. */
  return out.total > (size_t)INT32_MAX ? INT32_MAX : (int)out.total;
}

void tandor_xlsx_rowcol_to_cell(char* cell_name, uint32_t row, uint16_t col) {
  /* The column's letters, as lxw_col_to_name makes them (its count wraps
   * at 16 bits). */
  char letters[8];
  size_t count = 0;
  uint16_t number = (uint16_t)(col + 1);
  while (number) {
    /* Base 26 without a zero digit, last letter first: column 27 becomes 28, giving 'B', then 1,
       giving 'A', so the name is "AB". A remainder of 0 stands for 'Z'. */
    int remainder = number % 26;
    if (remainder == 0) remainder = 26;
    letters[count++] = (char)('A' + remainder - 1);
    number = (uint16_t)((number - 1) / 26);
  }
  size_t pos = 0;
  while (count) cell_name[pos++] = letters[--count];
  /* The row as "%d" of the next row, cut as its snprintf of
   * sizeof("$1048576") bytes cuts it. */
  const int32_t shown = (int32_t)(uint32_t)(row + 1);
  char number_text[24];
  char* const end = number_text + sizeof number_text;
  const unsigned long magnitude = shown < 0 ? 0ul - (unsigned long)shown : (unsigned long)shown;
  char* first = digits(end, magnitude);
  if (shown < 0) *--first = '-';
  size_t length = (size_t)(end - first);
  /* Keeps at most 8 characters, so with up to three letters and the terminator cell_name needs no
     more than 12 bytes. */
  if (length > sizeof("$1048576") - 1) length = sizeof("$1048576") - 1;
  memcpy(cell_name + pos, first, length);
  cell_name[pos + length] = '\0';
}

/* Measures first, then fills, so both loops must agree on each character's length. "a<b" takes 1 +
   4 + 1 bytes plus the terminator, 7 in all. The caller owns the result; NULL means no memory. */
char* tandor_xlsx_escape_data(const char* data) {
  size_t size = 1;
  for (const char* p = data; *p; ++p) {
    size += *p == '&' ? 5 : (*p == '<' || *p == '>') ? 4 : 1;
  }
  char* encoded = malloc(size);
  if (!encoded) return NULL;
  char* out = encoded;
  for (const char* p = data; *p; ++p) {
    switch (*p) {
      case '&':
        memcpy(out, "&amp;", 5);
        out += 5;
        break;
      case '<':
        memcpy(out, "&lt;", 4);
        out += 4;
        break;
      case '>':
        memcpy(out, "&gt;", 4);
        out += 4;
        break;
      default:
        *out++ = *p;
        break;
    }
  }
  *out = '\0';
  return encoded;
}

/* The caller owns the returned attribute, or gets NULL when memory runs out. */
struct xml_attribute* tandor_xlsx_new_attribute_int(const char* key, uint32_t value) {
  struct xml_attribute* attribute = malloc(sizeof(struct xml_attribute));
  if (!attribute) return NULL;
  size_t length = strlen(key);
  /* A longer key is cut to leave room for the terminator. */
  if (length > LXW_MAX_ATTRIBUTE_LENGTH - 1) length = LXW_MAX_ATTRIBUTE_LENGTH - 1;
  memcpy(attribute->key, key, length);
  attribute->key[length] = '\0';
  /* "%d" of the value, as the library prints it. */
  const int32_t shown = (int32_t)value;
  char number_text[24];
  char* const end = number_text + sizeof number_text;
  /* Values above INT32_MAX come out negative, as "%d" shows them: 4294967295 becomes "-1". */
  const unsigned long magnitude = shown < 0 ? 0ul - (unsigned long)shown : (unsigned long)shown;
  char* first = digits(end, magnitude);
  if (shown < 0) *--first = '-';
  memcpy(attribute->value, first, (size_t)(end - first));
  attribute->value[end - first] = '\0';
  return attribute;
}
