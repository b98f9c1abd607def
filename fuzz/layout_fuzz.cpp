// Fuzz target of the stored "Feldlaengen" text: any text reads into rows that
// write back to a text reading into the same rows, empty ones left out, and a
// layout read from them never holds more fields than the tables have room for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "field_layout.h"
#include "fuzz_text.h"
#include "layout_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = tandor::fuzz::WideText(data, size);
  const auto rows = tandor::ParseLayoutText(text);
  for (const auto& row : rows) {
    if (row.name.find_first_of(L"=\r\n") != std::wstring::npos) __builtin_trap();
    if (row.length.find_first_of(L"\r\n") != std::wstring::npos) __builtin_trap();
  }
  // Rows with neither name nor length are not written back.
  auto real_rows = rows;
  std::erase_if(real_rows, [](const tandor::LayoutRow& r) { return r.name.empty() && r.length.empty(); });
  if (tandor::ParseLayoutText(tandor::FormatLayoutText(rows)) != real_rows) __builtin_trap();

  tandor::LayoutRefusal why = tandor::LayoutRefusal::kLength;
  const auto layout = tandor::ReadFieldLayout(rows, &why);
  if (layout) {
    if (layout->fields.size() != rows.size() || rows.size() > tandor::kMaxLayoutFields) __builtin_trap();
  } else if ((why == tandor::LayoutRefusal::kTooManyFields) != (rows.size() > tandor::kMaxLayoutFields)) {
    __builtin_trap();
  }
  return 0;
}
