#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv_conversion.h"
#include "exclusive_file.h"
#include "field_layout.h"
#include "layout_text.h"
#include "text_file.h"

namespace tandor {

// What the CSV and the workbook writer share around their bodies: the input
// opened and its first chunk read, the layout read, the identity check, and
// at the end the temporary file renamed into place. In that order, so an
// input that cannot be read or a refused layout leaves every file as it was.
class WriterSkeleton {
 public:
  // Opens, reads the first chunk, reads the layout and asks whether the
  // output is the input; anything else than kWritten ends the write there.
  CsvResult Begin(const std::string& input_path, const WriteTarget& target,
                  const std::vector<LayoutRow>& layout_rows, std::size_t chunk_size, CsvReport& report);

  const FieldLayout& Layout() const { return *layout_; }
  fs::ExclusiveInputFile& Input() { return *input_; }
  LineBlocks& Blocks() { return *blocks_; }
  const LineBlocks::Read& Reader() const { return read_; }
  // The first block read by Begin, and whether there was any.
  std::string_view first_block;
  bool any = false;

  // The temporary file is whole: renamed over the final name where the
  // target says so. On failure nothing of ours is left.
  CsvResult Finish(const WriteTarget& target, CsvReport& report);
  // The body failed: the temporary file goes.
  static void Abandon(const WriteTarget& target);

 private:
  std::optional<fs::ExclusiveInputFile> input_;
  LineBlocks::Read read_;
  std::optional<LineBlocks> blocks_;
  std::optional<FieldLayout> layout_;
};

}  // namespace tandor
