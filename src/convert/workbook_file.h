#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "csv_conversion.h"
#include "layout_text.h"
#include "text_file.h"

namespace tandor {

// Excel's rows per sheet; a workbook never holds a part of the records.
inline constexpr std::uint32_t kWorkbookMaxRows = 1048576;
// Excel's characters per cell.
inline constexpr std::size_t kWorkbookMaxCellChars = 32767;
inline constexpr char kWorkbookSheetName[] = "Daten";

// The records of input_path as an Excel workbook at output_path: one sheet
// "Daten", one column per field, the header row and the values exactly as the
// CSV has them (format.header, format.blanks), each cell text ("@", no
// "number stored as text" marker), decoded from the ANSI code page. Reads
// and refuses as WriteCsvFile does and in the same order; the workbook is
// written under an ASCII temporary name beside output_path and renamed into
// place. kTooManyRows, and no file, where the rows do not fit a sheet.
CsvResult WriteWorkbookFile(const std::string& input_path, const std::string& output_path,
                            const std::vector<LayoutRow>& layout_rows, const CsvFormat& format,
                            std::size_t chunk_size = kReadChunkSize, CsvReport* report = nullptr);

// The same into target; target.temporary must have an ASCII file name (the
// library opens it through the 8-bit API).
CsvResult WriteWorkbookFile(const std::string& input_path, const WriteTarget& target,
                            const std::vector<LayoutRow>& layout_rows, const CsvFormat& format,
                            std::size_t chunk_size = kReadChunkSize, CsvReport* report = nullptr);

// The temporary name the workbook is written under: in output_path's folder,
// its name with every byte outside ASCII as '_', ending in ".tmp".
std::string WorkbookTemporaryName(const std::string& output_path);

}  // namespace tandor
