#include "csv_conversion.h"
#include "writer_skeleton.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ansi.h"
#include "ansi_utf8_stream.h"
#include "exclusive_file.h"
#include "file_system.h"
#include "text_file.h"
#include "text_scan.h"

namespace tandor {
namespace {

// Collects output and hands it on in blocks of exactly the capacity (the last
// one shorter), so the file sees few large writes while its bytes stay those
// of one write per line. Behind a block there is room for one more line of up
// to the capacity, written straight in place.
class BlockBuffer {
 public:
  BlockBuffer(std::size_t capacity, const BlockWrite& write)
      : capacity_(std::max<std::size_t>(capacity, 1)),
        data_(std::make_unique_for_overwrite<char[]>(2 * capacity_)),
        write_(write) {}

  void Append(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), capacity_ - used_);
      std::memcpy(data_.get() + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      if (used_ == capacity_) Spill();
    }
  }
  void Append(char c) {
    data_[used_++] = c;
    if (used_ == capacity_) Spill();
  }

  // Room for up to n bytes, to be ended by Commit; nullptr when n is more
  // than a block.
  char* Reserve(std::size_t n) { return n <= capacity_ ? data_.get() + used_ : nullptr; }
  void Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - data_.get());
    if (used_ >= capacity_) Spill();
  }

  bool Finish() {
    if (used_ > 0 && ok_) ok_ = write_(std::string_view(data_.get(), used_));
    used_ = 0;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  void Spill() {
    if (ok_) ok_ = write_(std::string_view(data_.get(), capacity_));
    used_ -= capacity_;
    std::memmove(data_.get(), data_.get() + capacity_, used_);
  }

  const std::size_t capacity_;
  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0;  // below capacity_ between calls
  bool ok_ = true;
  const BlockWrite& write_;
};

// Field values by one blank rule, chosen once per file: the rule is a
// template argument, so the copy of a value holds no test of it.
template <BlankRule kRule>
class LineWriter {
 public:
  LineWriter(const FieldLayout& layout, const CsvFormat& format, BlockBuffer& out)
      : layout_(layout), separator_(ToAnsi(format.separator)), quotes_(format.quotes), out_(out) {
    const std::uint64_t fields = layout_.fields.size();
    fixed_ = 2 + (fields > 0 ? fields - 1 : 0) * separator_.size() + (quotes_ ? 2 * fields : 0);
    std::int64_t start = 1;
    for (const auto& f : layout_.fields) {
      std::uint64_t from = 0;
      std::uint64_t n = 0;
      if (f.length > 0) {
        positive_lengths_ += static_cast<std::uint64_t>(f.length);
        from = start < 1 ? 0 : static_cast<std::uint64_t>(start - 1);
        n = static_cast<std::uint64_t>(f.length);
        full_length_ = std::max(full_length_, from + n);
      }
      // Used only for records of full_length_ bytes, so they fit then.
      cuts_.push_back({static_cast<std::size_t>(from), scan::SpanOf(static_cast<std::size_t>(n))});
      start += f.length;
    }
    if (full_length_ > SIZE_MAX) full_length_ = UINT64_MAX;  // no record is that long
    const std::uint64_t whole_most = fixed_ + scan::kOverreach + positive_lengths_;
    whole_most_ = whole_most <= SIZE_MAX ? static_cast<std::size_t>(whole_most) : SIZE_MAX;
    const bool one = separator_.size() == 1;
    format_ = quotes_ ? (one ? Format::kQuotedOneChar : Format::kQuoted)
                      : (one ? Format::kPlainOneChar : Format::kPlain);
  }

  void Header() {
    for (std::size_t i = 0; i < layout_.fields.size(); ++i) Item(i, layout_.fields[i].name);
    out_.Append("\r\n");
  }

  // Where the layout's furthest field ends: the length every record should have.
  std::uint64_t full_length() const { return full_length_; }

  // The hot path: one check for room per line, then each value copied in the
  // same pass that looks for its blank, whole words at a time. Bytes up to
  // readable_end may be loaded, so only a record near it takes the slow way.
  void Record(std::string_view record, const char* readable_end) {
    const bool loadable =
        static_cast<std::size_t>(readable_end - record.data()) - record.size() >= scan::kOverreach;
    if (loadable && record.size() >= full_length_) {
      // Most records hold every field whole: where each lies is known.
      if (char* dst = out_.Reserve(whole_most_)) {
        const Written line = Whole(dst, record.data());
        cut_values_ += line.lost;
        return EndLine(line.end);
      }
    }
    // No value is longer than its field or the record; the word copies
    // overshoot by at most kOverreach.
    const std::uint64_t most =
        fixed_ + scan::kOverreach +
        std::min<std::uint64_t>(positive_lengths_, layout_.fields.size() * record.size());
    char* dst = loadable && most <= SIZE_MAX ? out_.Reserve(static_cast<std::size_t>(most)) : nullptr;
    if (!dst) return RecordPiecewise(record);
    EndLine(Fields(dst, record));
  }

 private:
  struct Cut {
    std::size_t from = 0;
    scan::Span span;  // empty for a field that is always empty
  };
  void EndLine(char* dst) {
    *dst++ = '\r';
    *dst++ = '\n';
    out_.Commit(dst);
  }

  struct Written {
    char* end;
    std::uint64_t lost;  // values that lost text behind their first blank
  };
  // The format picks one copy of the field loop for the whole file, so the
  // loop holds no test of it; all inline, as a call per line costs more
  // than the switch.
  [[gnu::always_inline]] Written Whole(char* dst, const char* record) const {
    switch (format_) {
      case Format::kPlain:
        return Whole<false, false>(*this, dst, record);
      case Format::kPlainOneChar:
        return Whole<false, true>(*this, dst, record);
      case Format::kQuoted:
        return Whole<true, false>(*this, dst, record);
      case Format::kQuotedOneChar:
        break;
    }
    return Whole<true, true>(*this, dst, record);
  }

  // Everything in locals, since every store through dst might otherwise
  // change a member.
  template <bool kQuotes, bool kOneCharSeparator>
  [[gnu::always_inline]] static Written Whole(const LineWriter& writer, char* dst, const char* record) {
    const Cut* cut = writer.cuts_.data();
    const Cut* const end = cut + writer.cuts_.size();
    const std::string_view separator = writer.separator_;
    const char first_separator = separator.empty() ? '\0' : separator[0];
    std::uint64_t lost = 0;
    if (cut == end) return {dst, 0};
    for (;;) {
      if constexpr (kQuotes) *dst++ = '"';
      if constexpr (kRule == BlankRule::kCutAtFirstBlank) {
        const scan::Copied value = scan::CopyValue(dst, record + cut->from, cut->span);
        dst += value.length;
        lost += value.lost;
      } else {
        dst += scan::CopyTrimmed(dst, record + cut->from, cut->span);
      }
      if constexpr (kQuotes) *dst++ = '"';
      if (++cut == end) return {dst, lost};
      if constexpr (kOneCharSeparator) {
        *dst++ = first_separator;
      } else {
        std::memcpy(dst, separator.data(), separator.size());
        dst += separator.size();
      }
    }
  }

  // A record that ends inside a field.
  char* Fields(char* dst, std::string_view record) {
    const auto size = static_cast<std::int64_t>(record.size());
    std::int64_t start = 1;
    for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
      if (i > 0) {
        std::memcpy(dst, separator_.data(), separator_.size());
        dst += separator_.size();
      }
      if (quotes_) *dst++ = '"';
      const std::int64_t length = layout_.fields[i].length;
      if (length >= 1 && start <= size) {
        const std::int64_t from = start < 1 ? 0 : start - 1;
        const auto n = static_cast<std::size_t>(std::min(length, size - from));
        if constexpr (kRule == BlankRule::kCutAtFirstBlank) {
          const scan::Copied value = scan::CopyValue(dst, record.data() + from, n);
          dst += value.length;
          cut_values_ += value.lost;
        } else {
          dst += scan::CopyTrimmed(dst, record.data() + from, n);
        }
      }
      if (quotes_) *dst++ = '"';
      start += length;
    }
    return dst;
  }

  void RecordPiecewise(std::string_view record) {
    std::int64_t start = 1;
    for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
      const std::int64_t length = layout_.fields[i].length;
      const std::string_view text = FieldText(record, start, length);
      if constexpr (kRule == BlankRule::kCutAtFirstBlank) cut_values_ += LosesText(text);
      Item(i, FieldValue(text, kRule));
      start += length;
    }
    out_.Append("\r\n");
  }

  void Item(std::size_t index, std::string_view value) {
    if (index > 0) out_.Append(separator_);
    if (quotes_) out_.Append('"');
    out_.Append(value);
    if (quotes_) out_.Append('"');
  }

  const FieldLayout& layout_;
  const std::string separator_;
  const bool quotes_;
  BlockBuffer& out_;
  std::uint64_t fixed_ = 0;  // separators, quotes and the line end
  std::uint64_t positive_lengths_ = 0;
  // Where each field's text lies in a record of at least full_length_ bytes.
  std::vector<Cut> cuts_;
  std::uint64_t full_length_ = 0;
  std::size_t whole_most_ = 0;  // the room a line of whole fields may take
  enum class Format { kPlain, kPlainOneChar, kQuoted, kQuotedOneChar };
  Format format_ = Format::kPlain;
  std::uint64_t cut_values_ = 0;
  std::uint64_t other_length_ = 0;

 public:
  std::uint64_t cut_values() const { return cut_values_; }
  // Records whose length is not full_length(), as counted by the caller.
  std::uint64_t other_length() const { return other_length_; }
  void CountOthers(std::uint64_t n) { other_length_ += n; }
};

// Takes the CSV's bytes in the ANSI code page and hands them on as UTF-8,
// behind a byte-order mark unless they continue a file, in blocks of the
// same size.
class Utf8Blocks {
 public:
  Utf8Blocks(std::size_t block_size, const BlockWrite& write, bool mark) : out_(block_size, write) {
    if (mark) out_.Append("\xEF\xBB\xBF");
  }
  bool Put(std::string_view ansi) {
    out_.Append(stream_.Put(ansi));
    return out_.ok();
  }
  bool Finish() {
    out_.Append(stream_.Finish());
    return out_.Finish();
  }

 private:
  BlockBuffer out_;
  AnsiUtf8Stream stream_;
};

// The records of a text that may arrive in blocks of whole lines: the first
// line of all is skipped.
template <BlankRule kRule>
class Converter {
 public:
  Converter(const FieldLayout& layout, const CsvFormat& format, std::size_t block_size,
            const BlockWrite& write)
      : utf8_(format.charset == Charset::kUtf8Bom
                  ? std::make_unique<Utf8Blocks>(block_size, write, !format.continues)
                  : nullptr),
        to_utf8_([this](std::string_view block) { return utf8_->Put(block); }),
        out_(block_size, utf8_ ? to_utf8_ : write),
        lines_(layout, format, out_) {
    if (format.header && !format.continues) lines_.Header();
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Bytes up to readable_end may be loaded. False once a zero byte has ended
  // the text or a write has failed: nothing more is to be converted.
  bool Lines(std::string_view text, const char* readable_end) {
    const std::uint64_t records_before = records_;
    const bool others_before = lines_.other_length() != 0;
    const bool skips = skip_first_;
    LineReader reader(text);
    std::string_view record;
    if (skip_first_ && reader.Next(record)) skip_first_ = false;
    // A compare per record, without a branch, counted in a local: this
    // costs the least of the ways tried.
    const std::uint64_t full_length = lines_.full_length();
    std::uint64_t others = 0;
    while (out_.ok() && reader.Next(record)) {
      others += record.size() != full_length;
      lines_.Record(record, readable_end);
      ++records_;
    }
    lines_.CountOthers(others);
    // Looked for only in the one block where such records first show.
    if (!others_before && lines_.other_length() != 0) FindFirstOther(text, skips, records_before);
    return out_.ok() && !reader.stopped_at_zero();
  }
  bool Finish() {
    const bool written = out_.Finish();
    return utf8_ ? written && utf8_->Finish() : written;
  }
  void Report(CsvReport& report) const {
    report.records = records_;
    report.cut_values = lines_.cut_values();
    report.other_length = lines_.other_length();
    report.first_other_line = first_other_line_;
  }
  std::uint64_t cut_values() const { return lines_.cut_values(); }

 private:
  // The records of text again, from the one after `before`, to the first of
  // another length. The first record is line 2 of the file.
  void FindFirstOther(std::string_view text, bool skips, std::uint64_t before) {
    LineReader reader(text);
    std::string_view record;
    if (skips) reader.Next(record);
    for (std::uint64_t line = before + 2; reader.Next(record); ++line) {
      if (record.size() != lines_.full_length()) {
        first_other_line_ = line;
        return;
      }
    }
  }

  std::unique_ptr<Utf8Blocks> utf8_;  // only for UTF-8
  const BlockWrite to_utf8_;
  BlockBuffer out_;
  LineWriter<kRule> lines_;
  bool skip_first_ = true;
  std::uint64_t records_ = 0;
  std::uint64_t first_other_line_ = 0;
};

// Converts block and the blocks that follow it, until the text or a write ends.
template <BlankRule kRule>
void ConvertBlocks(Converter<kRule>& converter, LineBlocks& blocks, std::string_view block, bool any) {
  for (bool more = any; more && converter.Lines(block, blocks.readable_end());) more = blocks.Next(block);
}

// Calls run with the blank rule as a template argument: the one choice of
// it per conversion.
template <class Run>
auto ByRule(BlankRule rule, Run&& run) {
  if (rule == BlankRule::kTrimEnds) return run(std::integral_constant<BlankRule, BlankRule::kTrimEnds>{});
  return run(std::integral_constant<BlankRule, BlankRule::kCutAtFirstBlank>{});
}

}  // namespace

std::string_view FieldText(std::string_view record, std::int64_t start, std::int64_t length) {
  if (length < 1 || start > static_cast<std::int64_t>(record.size())) return {};
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  const auto n = static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(length), record.size() - from));
  return record.substr(from, n);
}

bool LosesText(std::string_view field_text) {
  const std::size_t blank = field_text.find(' ');
  return blank != std::string_view::npos &&
         field_text.find_first_not_of(' ', blank) != std::string_view::npos;
}

std::string_view FieldValue(std::string_view field_text, BlankRule rule) {
  if (rule == BlankRule::kCutAtFirstBlank) return field_text.substr(0, field_text.find(' '));
  const std::size_t first = field_text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return field_text.substr(first, field_text.find_last_not_of(' ') - first + 1);
}

namespace {

// The fixed name with its part after the last dot replaced by ".xlsx".
std::string WorkbookName(std::string name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('\\');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return name + kWorkbookEnding;
}

}  // namespace

std::string CsvFileName(const std::string& local_data_file_name, const CsvNaming& naming) {
  const std::string_view name = local_data_file_name;
  const std::size_t slash = name.rfind('\\');
  const std::size_t stem_begin = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string folder = naming.folder ? ToAnsi(*naming.folder) : std::string(name.substr(0, stem_begin));
  if (naming.date_format != 0) {
    const std::string fixed = ToAnsi(naming.file_name);
    return folder + (naming.workbook ? WorkbookName(fixed) : fixed);
  }
  const std::size_t dot = name.find('.', stem_begin);
  const std::string_view stem =
      name.substr(stem_begin, dot == std::string_view::npos ? dot : dot - stem_begin);
  std::string csv(folder);
  csv.append(ToAnsi(naming.suffix)).append(stem);
  csv.append(naming.workbook ? std::string(kWorkbookEnding) : ToAnsi(naming.extension));
  return csv;
}

bool ConvertText(std::string_view text, const FieldLayout& layout, const CsvFormat& format,
                 std::size_t block_size, const BlockWrite& write, std::uint64_t* cut_values) {
  return ByRule(format.blanks, [&](auto rule) {
    Converter<rule()> converter(layout, format, block_size, write);
    converter.Lines(text, text.data() + text.size());
    if (cut_values) *cut_values = converter.cut_values();
    return converter.Finish();
  });
}

bool ConvertChunks(const LineBlocks::Read& read, std::size_t chunk_size, const FieldLayout& layout,
                   const CsvFormat& format, std::size_t block_size, const BlockWrite& write,
                   std::uint64_t* cut_values) {
  LineBlocks blocks(read, chunk_size);
  std::string_view block;
  const bool any = blocks.Next(block);
  return ByRule(format.blanks, [&](auto rule) {
    Converter<rule()> converter(layout, format, block_size, write);
    ConvertBlocks(converter, blocks, block, any);
    if (cut_values) *cut_values = converter.cut_values();
    return converter.Finish() && !blocks.failed();
  });
}

CsvResult WriteCsvFile(const std::string& input_path, const std::string& output_path,
                       const std::vector<LayoutRow>& layout_rows, const CsvFormat& format,
                       std::size_t chunk_size, CsvReport* report) {
  // Written beside it and renamed into place: an import job never sees half
  // a file at the final name.
  return WriteCsvFile(input_path, WriteTarget{output_path, fs::TemporaryNameOf(output_path)}, layout_rows,
                      format, chunk_size, report);
}

CsvResult WriteCsvFile(const std::string& input_path, const WriteTarget& target,
                       const std::vector<LayoutRow>& layout_rows, const CsvFormat& format,
                       std::size_t chunk_size, CsvReport* report) {
  CsvReport unused;
  CsvReport& said = report ? *report : unused;
  WriterSkeleton skeleton;
  if (const CsvResult begun = skeleton.Begin(input_path, target, layout_rows, chunk_size, said);
      begun != CsvResult::kWritten)
    return begun;
  const auto system_error = [&] { said.error = fs::LastErrorText(); };
  auto output = fs::ExclusiveOutputFile::Create(target.temporary);
  if (!output) {
    system_error();
    return CsvResult::kOutputNotCreated;
  }
  const BlockWrite write = [&](std::string_view b) {
    if (!output->Write(b)) {
      system_error();
      return false;
    }
    said.bytes += b.size();
    return true;
  };
  LineBlocks& blocks = skeleton.Blocks();
  const bool written = ByRule(format.blanks, [&](auto rule) {
    Converter<rule()> converter(skeleton.Layout(), format, kCsvBlockSize, write);
    ConvertBlocks(converter, blocks, skeleton.first_block, skeleton.any);
    const bool finished = converter.Finish();
    converter.Report(said);
    return finished;
  });
  const bool closed = output->Close();
  if (written && !closed) system_error();
  if (written && closed && !blocks.failed()) return skeleton.Finish(target, said);
  WriterSkeleton::Abandon(target);
  return blocks.failed() ? CsvResult::kInputUnreadable : CsvResult::kWriteFailed;
}

}  // namespace tandor
