#pragma once
// Reads back a workbook without the library that wrote it: the zip container
// through its central directory and zlib's inflate, the parts it holds by
// plain scanning of their tags, enough to see cell texts, styles, the sheet's name
// and its ignored-error markers.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandor::test {

// Every entry of a zip archive by name, inflated; nullopt when the archive is
// not whole (no end record, an entry beyond the data, a failed inflate, a
// checksum that does not match).
inline std::optional<std::map<std::string, std::string>> UnzipAll(std::string_view zip) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at]) |
                                      static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (zip.size() < 22) return std::nullopt;
  std::size_t end = zip.size() - 22;
  while (u32(end) != 0x06054b50) {
    if (end == 0 || zip.size() - end > 22 + 0xFFFF) return std::nullopt;
    --end;
  }
  const std::uint32_t count = u16(end + 10);
  std::size_t at = u32(end + 16);
  std::map<std::string, std::string> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || u32(at) != 0x02014b50) return std::nullopt;
    const std::uint32_t method = u16(at + 10);
    const std::uint32_t crc = u32(at + 16);
    const std::uint32_t packed = u32(at + 20);
    const std::uint32_t size = u32(at + 24);
    const std::size_t name_length = u16(at + 28);
    const std::size_t extra = u16(at + 30) + u16(at + 32);
    const std::size_t local = u32(at + 42);
    if (at + 46 + name_length > zip.size()) return std::nullopt;
    std::string name(zip.substr(at + 46, name_length));
    at += 46 + name_length + extra;
    if (local + 30 > zip.size() || u32(local) != 0x04034b50) return std::nullopt;
    const std::size_t data = local + 30 + u16(local + 26) + u16(local + 28);
    if (data + packed > zip.size()) return std::nullopt;
    std::string out(size, '\0');
    if (method == 0) {
      if (packed != size) return std::nullopt;
      std::memcpy(out.data(), zip.data() + data, size);
    } else if (method == 8) {
      z_stream z{};
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
      z.avail_in = packed;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = size;
      const int result = inflate(&z, Z_FINISH);
      const bool whole = result == Z_STREAM_END && z.total_out == size;
      inflateEnd(&z);
      if (!whole) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != crc)
      return std::nullopt;
    entries.emplace(std::move(name), std::move(out));
  }
  return entries;
}

// XML character data as text: the five entities, numeric references (ASCII
// only, which is all a writer needs here) and Excel's _xHHHH_ escapes.
inline std::string XmlText(std::string_view xml) {
  std::string text;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    if (xml[i] == '&') {
      const std::size_t semi = xml.find(';', i);
      const std::string_view entity = xml.substr(i + 1, semi - i - 1);
      if (entity == "amp")
        text += '&';
      else if (entity == "lt")
        text += '<';
      else if (entity == "gt")
        text += '>';
      else if (entity == "quot")
        text += '"';
      else if (entity == "apos")
        text += '\'';
      else if (entity.starts_with("#x"))
        text += static_cast<char>(std::stoi(std::string(entity.substr(2)), nullptr, 16));
      else if (entity.starts_with("#"))
        text += static_cast<char>(std::stoi(std::string(entity.substr(1))));
      i = semi;
    } else if (xml.substr(i, 2) == "_x" && i + 7 <= xml.size() && xml[i + 6] == '_' &&
               std::string_view(xml.substr(i + 2, 4)).find_first_not_of("0123456789ABCDEFabcdef") ==
                   std::string_view::npos) {
      text += static_cast<char>(std::stoi(std::string(xml.substr(i + 2, 4)), nullptr, 16));
      i += 6;
    } else {
      text += xml[i];
    }
  }
  return text;
}

struct WorkbookCell {
  std::string text;  // UTF-8
  int style = 0;     // index into the cell formats
};

// What a reader of the workbook sees of it.
struct ReadWorkbook {
  std::vector<std::string> sheet_names;
  // "A1" style references, in the order they stand.
  std::vector<std::pair<std::string, WorkbookCell>> cells;
  std::map<std::string, WorkbookCell> by_ref;
  std::vector<std::pair<int, int>> columns_styled;  // (first, last) 1-based with a style
  std::vector<int> column_styles;
  std::vector<std::string> number_formats;          // of each cell format, by index
  std::vector<std::string> ignored_number_as_text;  // sqref of numberStoredAsText markers
  std::vector<double> column_widths;
  int rows = 0;  // row elements
};

// The opening tags <name ...> (or <name .../>) of a text, each with its end.
inline std::vector<std::pair<std::size_t, std::size_t>> Tags(std::string_view xml, std::string_view name) {
  std::vector<std::pair<std::size_t, std::size_t>> tags;
  const std::string open = "<" + std::string(name);
  for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
    const std::size_t after = at + open.size();
    if (after < xml.size() && (xml[after] == ' ' || xml[after] == '>' || xml[after] == '/')) {
      const std::size_t close = xml.find('>', after);
      if (close == std::string_view::npos) break;
      tags.emplace_back(at, close + 1);
    }
  }
  return tags;
}

inline std::string Attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + key.size();
  return std::string(tag.substr(from, tag.find('"', from) - from));
}

// The format code of a built-in number format, where it is one of text's.
inline std::string BuiltInFormat(int id) {
  return id == 49 ? "@" : id == 0 ? "General" : "#" + std::to_string(id);
}

inline std::optional<ReadWorkbook> ReadWorkbookParts(std::string_view zip) {
  const auto parts = UnzipAll(zip);
  if (!parts || !parts->count("xl/workbook.xml") || !parts->count("xl/worksheets/sheet1.xml") ||
      !parts->count("xl/styles.xml"))
    return std::nullopt;
  ReadWorkbook book;
  const std::string_view workbook = parts->at("xl/workbook.xml");
  for (const auto& [from, to] : Tags(workbook, "sheet"))
    book.sheet_names.push_back(XmlText(Attribute(workbook.substr(from, to - from), "name")));

  const std::string_view styles = parts->at("xl/styles.xml");
  std::map<int, std::string> custom;
  for (const auto& [from, to] : Tags(styles, "numFmt")) {
    const std::string_view tag = styles.substr(from, to - from);
    custom[std::stoi(Attribute(tag, "numFmtId"))] = XmlText(Attribute(tag, "formatCode"));
  }
  const std::size_t xfs = styles.find("<cellXfs");
  const std::size_t xfs_end = styles.find("</cellXfs>");
  if (xfs == std::string_view::npos || xfs_end == std::string_view::npos) return std::nullopt;
  const std::string_view cell_xfs = styles.substr(xfs, xfs_end - xfs);
  for (const auto& [from, to] : Tags(cell_xfs, "xf")) {
    const int id = std::stoi(Attribute(cell_xfs.substr(from, to - from), "numFmtId"));
    book.number_formats.push_back(custom.count(id) ? custom[id] : BuiltInFormat(id));
  }

  const std::string_view sheet = parts->at("xl/worksheets/sheet1.xml");
  for (const auto& [from, to] : Tags(sheet, "col")) {
    const std::string_view tag = sheet.substr(from, to - from);
    const std::string style = Attribute(tag, "style");
    book.columns_styled.emplace_back(std::stoi(Attribute(tag, "min")), std::stoi(Attribute(tag, "max")));
    book.column_styles.push_back(style.empty() ? 0 : std::stoi(style));
    book.column_widths.push_back(std::stod(Attribute(tag, "width")));
  }
  book.rows = static_cast<int>(Tags(sheet, "row").size());
  for (const auto& [from, to] : Tags(sheet, "c")) {
    const std::string_view tag = sheet.substr(from, to - from);
    WorkbookCell c;
    const std::string style = Attribute(tag, "s");
    c.style = style.empty() ? 0 : std::stoi(style);
    if (!tag.ends_with("/>")) {
      const std::string_view inner = sheet.substr(to, sheet.find("</c>", to) - to);
      for (const auto& [t_from, t_to] : Tags(inner, "t"))
        c.text += XmlText(inner.substr(t_to, inner.find("</t>", t_to) - t_to));
    }
    book.cells.emplace_back(Attribute(tag, "r"), c);
    book.by_ref[Attribute(tag, "r")] = c;
  }
  for (const auto& [from, to] : Tags(sheet, "ignoredError")) {
    const std::string_view tag = sheet.substr(from, to - from);
    if (Attribute(tag, "numberStoredAsText") == "1")
      book.ignored_number_as_text.push_back(Attribute(tag, "sqref"));
  }
  return book;
}

}  // namespace tandor::test
