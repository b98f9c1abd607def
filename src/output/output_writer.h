#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "activity_log.h"
#include "csv_step.h"
#include "output_kind.h"
#include "setting_table.h"

namespace tandor {

// What one write of an output's file did.
struct WrittenPart {
  bool written = false;
  std::wstring reason;               // why not
  const wchar_t* refusal = nullptr;  // the layout's own message
  std::optional<std::uint64_t> records;
  std::optional<std::uint64_t> cut_values;
  CsvReport report;  // of a CSV or workbook
  std::uint64_t bytes = 0;
};

// One kind of output: where it goes and how its file is written. The rules
// for a file already at that name (ersetzen, warten, anhängen) and the
// temporary names are the same for every kind (PlaceOutput).
class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  // The file the output of backup goes to.
  virtual std::string FinalName(const std::string& backup) const = 0;
  // Whether a fixed name is reused (then the existing-file rule applies).
  virtual bool ReusesName() const = 0;
  virtual bool CanAppend() const { return true; }
  // The temporary file beside final_name that a try writes first.
  virtual std::string ScratchName(const std::string& final_name) const;
  // Writes the output of source into the new file temporary: whole, or
  // (continues) as the part behind an existing file: the lines without
  // header or byte-order mark, or the bytes unchanged. final_name is what it
  // becomes. Nothing is left at temporary when it fails.
  virtual WrittenPart Write(const std::string& source, const std::string& temporary,
                            const std::string& final_name, bool continues) = 0;
  // The log's line once it is in place.
  virtual std::wstring WrittenLine(const std::string& final_name, const WrittenPart& part, bool appended,
                                   const std::string& backup) const = 0;
};

// The conversion step; tests may stand in for it.
using Conversion =
    std::function<CsvOutcome(const std::string& local, const CsvOptions& options, ActivityLog& log)>;

// The output a delivery of this kind gets under the settings s.
std::unique_ptr<OutputWriter> MakeOutputWriter(OutputKind kind, const SettingsSnapshot& s,
                                               const Conversion& convert = &WriteCsvOutput);

// Vorhandene_Datei as it applies to a writer: only a reused name has a rule;
// "anhängen" where the kind cannot append waits instead.
ExistingFile ExistingRule(const OutputWriter& writer, const SettingsSnapshot& s);

}  // namespace tandor
