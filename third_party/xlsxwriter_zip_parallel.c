/* The hooks of xlsxwriter_zip_parallel.h. The part's bytes gather in a few
 * pieces; once all are full, each is deflated on its own thread with an
 * empty dictionary and a sync flush (the last one of the part finished
 * instead), and they are written in order as the part's raw data, with the
 * crc and size of the bytes they hold. */
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "xlsxwriter/third_party/zip.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

enum { kPieces = 8, kPieceBytes = 1024 * 1024 };

struct piece {
  unsigned char* in;
  size_t used;
  unsigned char* out;
  size_t out_size;
  size_t out_used;
  uLong crc;
  int level;
  int mem_level;
  int strategy;
  int finish;
  int failed;
};

/* The part being written; one at a time, as the packager writes them. */
static struct {
  int active;
  int level;
  int mem_level;
  int strategy;
  int failed;
  struct piece pieces[kPieces];
  int filled; /* pieces holding bytes, the last one possibly not full */
  uLong crc;
  ZPOS64_T size;
} part;

static void deflate_piece(struct piece* piece) {
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  piece->failed = 1;
  piece->crc = crc32(0L, piece->in, (uInt)piece->used);
  if (deflateInit2(&stream, piece->level, Z_DEFLATED, -MAX_WBITS, piece->mem_level, piece->strategy) != Z_OK)
    return;
  stream.next_in = piece->in;
  stream.avail_in = (uInt)piece->used;
  stream.next_out = piece->out;
  stream.avail_out = (uInt)piece->out_size;
  const int result = deflate(&stream, piece->finish ? Z_FINISH : Z_SYNC_FLUSH);
  /* The output has room for the bound, so one call takes everything; room
   * left over shows that a flush was not cut short. */
  if ((piece->finish ? result == Z_STREAM_END : result == Z_OK) && stream.avail_in == 0 &&
      stream.avail_out != 0) {
    piece->out_used = piece->out_size - stream.avail_out;
    piece->failed = 0;
  }
  deflateEnd(&stream);
}

#ifdef _WIN32
static unsigned __stdcall run_piece(void* piece) {
  deflate_piece(piece);
  return 0;
}
#else
static void* run_piece(void* piece) {
  deflate_piece(piece);
  return NULL;
}
#endif

/* Deflates the filled pieces, on threads where there are several (or
 * in place, where a thread cannot be had), and writes them in order. */
static void deflate_filled(zipFile file, int finish) {
#ifdef _WIN32
  HANDLE threads[kPieces];
#else
  pthread_t threads[kPieces];
#endif
  int started[kPieces] = {0};
  for (int i = 0; i < part.filled; ++i) {
    struct piece* const piece = &part.pieces[i];
    piece->level = part.level;
    piece->mem_level = part.mem_level;
    piece->strategy = part.strategy;
    piece->finish = finish && i == part.filled - 1;
    if (i + 1 < part.filled) {
#ifdef _WIN32
      threads[i] = (HANDLE)_beginthreadex(NULL, 0, run_piece, piece, 0, NULL);
      started[i] = threads[i] != 0;
#else
      started[i] = pthread_create(&threads[i], NULL, run_piece, piece) == 0;
#endif
    }
    if (!started[i]) deflate_piece(piece);
  }
  for (int i = 0; i < part.filled; ++i) {
    struct piece* const piece = &part.pieces[i];
    if (started[i]) {
#ifdef _WIN32
      WaitForSingleObject(threads[i], INFINITE);
      CloseHandle(threads[i]);
#else
      pthread_join(threads[i], NULL);
#endif
    }
    if (piece->failed) part.failed = 1;
    if (part.failed) continue;
    part.crc = crc32_combine(part.crc, piece->crc, (z_off_t)piece->used);
    part.size += piece->used;
    if (zipWriteInFileInZip(file, piece->out, (unsigned)piece->out_used) != ZIP_OK) part.failed = 1;
  }
  for (int i = 0; i < kPieces; ++i) part.pieces[i].used = 0;
  part.filled = 0;
}

static void release(void) {
  for (int i = 0; i < kPieces; ++i) {
    free(part.pieces[i].in);
    free(part.pieces[i].out);
  }
  memset(&part, 0, sizeof part);
}

int ZEXPORT tandor_xlsx_zip_open(zipFile file, const char* filename, const zip_fileinfo* zipfi,
                                 const void* extrafield_local, uInt size_extrafield_local,
                                 const void* extrafield_global, uInt size_extrafield_global,
                                 const char* comment, int method, int level, int raw, int windowBits,
                                 int memLevel, int strategy, const char* password, uLong crcForCrypting,
                                 uLong versionMadeBy, uLong flagBase, int zip64) {
  release();
  /* Only what the packager asks for: deflate of its usual kind. */
  int mine = method == Z_DEFLATED && !raw && level != 0 && windowBits == -MAX_WBITS && !password;
  if (mine) {
    const size_t bound = deflateBound(NULL, kPieceBytes) + 16;
    for (int i = 0; i < kPieces && mine; ++i) {
      part.pieces[i].in = malloc(kPieceBytes);
      part.pieces[i].out = malloc(bound);
      part.pieces[i].out_size = bound;
      mine = part.pieces[i].in && part.pieces[i].out;
    }
    if (!mine) release();
  }
  const int result = zipOpenNewFileInZip4_64(file, filename, zipfi, extrafield_local, size_extrafield_local,
                                             extrafield_global, size_extrafield_global, comment, method,
                                             level, mine ? 1 : raw, windowBits, memLevel, strategy, password,
                                             crcForCrypting, versionMadeBy, flagBase, zip64);
  if (mine && result == ZIP_OK) {
    part.active = 1;
    part.level = level;
    part.mem_level = memLevel;
    part.strategy = strategy;
    /* With a real buffer, this makes zlib's crc table here (where it makes
     * one at run time) and not first on two threads at once. */
    part.crc = crc32(0L, (const Bytef *)"", 0);
  } else {
    release();
  }
  return result;
}

int ZEXPORT tandor_xlsx_zip_write(zipFile file, const void* buf, unsigned len) {
  if (!part.active) return zipWriteInFileInZip(file, buf, len);
  const unsigned char* bytes = buf;
  while (len && !part.failed) {
    if (part.filled == 0 || part.pieces[part.filled - 1].used == kPieceBytes) {
      if (part.filled == kPieces) deflate_filled(file, 0);
      ++part.filled;
    }
    struct piece* const piece = &part.pieces[part.filled - 1];
    const size_t room = kPieceBytes - piece->used;
    const size_t take = len < room ? len : room;
    memcpy(piece->in + piece->used, bytes, take);
    piece->used += take;
    bytes += take;
    len -= (unsigned)take;
  }
  if (!part.failed) return ZIP_OK;
  /* The packager gives the workbook up on an error: nothing more is kept. */
  release();
  return ZIP_ERRNO;
}

int ZEXPORT tandor_xlsx_zip_close(zipFile file) {
  if (!part.active) return zipCloseFileInZip(file);
  /* The last piece ends the stream, even where it holds nothing. */
  if (part.filled == 0) part.filled = 1;
  deflate_filled(file, 1);
  const int failed = part.failed;
  const uLong crc = part.crc;
  const ZPOS64_T size = part.size;
  release();
  const int result = zipCloseFileInZipRaw64(file, size, crc);
  return failed ? ZIP_ERRNO : result;
}
