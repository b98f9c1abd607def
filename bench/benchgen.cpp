// Writes a deterministic data file for the conversion benchmark: a first line,
// then fixed-width records (article 13, quantity 6, store 4, date 8,
// operator 10, text 30) with blank-padded short values, some short records
// and some empty lines, every line ended by CR LF.
//   benchgen OUTPUT MEGABYTES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A 64-bit linear congruential generator with a fixed seed, so each run makes the same draws. The
// order of draws shapes the output: one draw more or less changes all data after it.
class Random {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so the high 31 are used.
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // n must be positive, since the remainder divides by it; the result runs from 0 to n - 1.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint64_t state_ = 0x7A4D0C5EULL;
};

void Field(std::string& line, Random& r, int width, int min_len, const char* alphabet, int alphabet_size) {
  // Width 13 with min_len 4 draws 0 to 9 and so gives 4 to 13 characters; the date's 8 and 8 still
  // use up one draw.
  const int len = min_len + r.Below(width - min_len + 1);
  for (int i = 0; i < len; ++i) line.push_back(alphabet[r.Below(alphabet_size)]);
  line.append(static_cast<std::size_t>(width - len), ' ');
}

void Text(std::string& line, Random& r) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\xe4\xf6\xfc\xdf";
  std::string text;
  const int target = r.Below(31);
  while (static_cast<int>(text.size()) < target) {
    if (!text.empty()) text.push_back(' ');
    const int word = 1 + r.Below(9);
    for (int i = 0; i < word; ++i) text.push_back(kLetters[r.Below(sizeof kLetters - 1)]);
  }
  // The last word may overshoot: from 29 characters, a blank and 9 letters make 39, cut back to 30
  // here.
  text.resize(30, ' ');
  line += text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: benchgen OUTPUT MEGABYTES\n");
    return 2;
  }
  const long long target = std::atoll(argv[2]) * 1000 * 1000;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || target <= 0) {
    std::fprintf(stderr, "benchgen: cannot write %s\n", argv[1]);
    return 1;
  }
  static constexpr char kDigits[] = "0123456789";
  static constexpr char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  Random r;
  std::string chunk = "INVENTUR 2018-01-29\r\n";
  long long written = 0;
  std::string line;
  while (written < target) {
    line.clear();
    // Kinds 0 and 1 leave the line empty, 2 to 6 cut the record short, and the rest keep all 71
    // characters.
    const int kind = r.Below(100);
    if (kind >= 2) {
      Field(line, r, 13, 4, kDigits, 10);
      Field(line, r, 6, 1, kDigits, 10);
      Field(line, r, 4, 1, kUpper, 36);
      Field(line, r, 8, 8, kDigits, 10);
      Field(line, r, 10, 2, kUpper, 26);
      Text(line, r);
      // The draw is at most 70, so the cut takes off at least one character.
      if (kind < 7) line.resize(static_cast<std::size_t>(r.Below(static_cast<int>(line.size()))));
    }
    line += "\r\n";
    chunk += line;
    // Bytes count as written once a chunk of 1 MiB is out, so the file overshoots its target: 1
    // megabyte asks for 1000000 bytes and gets at least 1048576.
    if (chunk.size() >= (1 << 20)) {
      written += static_cast<long long>(std::fwrite(chunk.data(), 1, chunk.size(), out));
      chunk.clear();
    }
  }
  std::fwrite(chunk.data(), 1, chunk.size(), out);
  // Closing flushes buffered bytes, so a full disk may show up here first.
  return std::fclose(out) == 0 ? 0 : 1;
}
