/*
 * Provides the two kinds of output behind OutputWriter: a conversion to CSV or workbook, and a
 * plain copy of the bytes. MakeOutputWriter picks one from the kind and the settings, and
 * ExistingRule asks it whether the rule for existing files applies. PlaceOutput then takes the
 * names from it, lets it write a temporary file and, after the rename, asks it for the log line.
 */
#include "output_writer.h"

#include "ansi.h"
#include "conversion_options.h"
#include "csv_written_log.h"
#include "file_system.h"
#include "naming.h"
#include "scratch_names.h"

namespace tandor {
namespace {

std::wstring Bytes(std::optional<std::uint64_t> size) {
  return size ? std::to_wstring(*size) + L" Bytes" : std::wstring(L"Größe unbekannt");
}

// The CSV file or the workbook, by the conversion.
class ConvertedOutput final : public OutputWriter {
 public:
  ConvertedOutput(CsvOptions options, Conversion convert)
      : options_(std::move(options)), convert_(std::move(convert)) {}

  std::string FinalName(const std::string& backup) const override {
    return CsvFileName(backup, options_.naming);
  }
  // Any date format but 0 counts as a reused name; with 0, ExistingRule returns kReplace without
  // looking at the setting.
  bool ReusesName() const override { return options_.naming.date_format != 0; }
  bool CanAppend() const override { return options_.output != OutputFormat::kWorkbook; }
  std::string ScratchName(const std::string& final_name) const override {
    return ScratchNameOf(final_name, options_.output == OutputFormat::kWorkbook);
  }

  WrittenPart Write(const std::string& source, const std::string& temporary, const std::string& final_name,
                    bool continues) override {
    // Works on a copy, so that the names and the continues flag of one try do not carry over into
    // the next. PlaceOutput may call Write twice, first for a whole file and then for an append
    // part.
    CsvOptions options = options_;
    options.format.continues = continues;
    options.write_to = temporary;
    options.final_name = final_name;
    const CsvOutcome csv = convert_(source, options, NoActivityLog());
    WrittenPart part;
    part.written = csv.written;
    part.reason = csv.reason;
    part.refusal = csv.refusal;
    part.records = csv.records;
    part.cut_values = csv.cut_values;
    part.report = csv.report;
    part.bytes = csv.report.bytes;
    return part;
  }

  std::wstring WrittenLine(const std::string& final_name, const WrittenPart& part, bool appended,
                           const std::string&) const override {
    std::wstring line = CsvWrittenLogLine(final_name, part.report, Noun(options_));
    if (appended) {
      // The 13 characters replaced are " geschrieben:" with its blank and colon. Changing that
      // text means changing the count too; if it is not found, the line stays as it is.
      if (const auto at = line.find(L" geschrieben:"); at != std::wstring::npos)
        line.replace(at, 13, L" angehängt:");
    }
    return line;
  }

 private:
  CsvOptions options_;
  Conversion convert_;
};

// The backup's bytes as they are, into "Ausgabe-Pfad:".
class UnchangedCopy final : public OutputWriter {
 public:
  explicit UnchangedCopy(std::string output) : output_(std::move(output)) {}

  std::string FinalName(const std::string&) const override { return output_; }
  bool ReusesName() const override { return true; }

  WrittenPart Write(const std::string& source, const std::string& temporary, const std::string&,
                    bool) override {
    WrittenPart part;
    if (!fs::CopyFileReplace(source, temporary)) {
      // The error text is taken before RemoveFile, whose own system calls could overwrite the last
      // error.
      part.reason = fs::LastErrorText();
      fs::RemoveFile(temporary);
      return part;
    }
    part.written = true;
    part.bytes = fs::FileSize(temporary).value_or(0);
    return part;
  }

  std::wstring WrittenLine(const std::string& final_name, const WrittenPart& part, bool appended,
                           const std::string& backup) const override {
    // For an append, part.bytes counts the new bytes only. Otherwise the size is read from the
    // file at its final name, so this has to be called after the rename.
    if (appended)
      return L"An " + FromAnsi(final_name) + L" angehängt: " + Bytes(part.bytes) + L" aus " +
             FromAnsi(backup);
    return L"Kopiert nach " + FromAnsi(final_name) + L", " + Bytes(fs::FileSize(final_name));
  }

 private:
  std::string output_;
};

}  // namespace

std::string OutputWriter::ScratchName(const std::string& final_name) const {
  return ScratchNameOf(final_name);
}

std::unique_ptr<OutputWriter> MakeOutputWriter(OutputKind kind, const SettingsSnapshot& s,
                                               const Conversion& convert) {
  if (kind == OutputKind::kCopy)
    return std::make_unique<UnchangedCopy>(OutputCopyFileName(s.Ausgabepfad, s.Source_Datei));
  // An empty Conversion falls back to WriteCsvOutput, since calling an empty std::function throws.
  return std::make_unique<ConvertedOutput>(ConversionOf(s), convert ? convert : Conversion(&WriteCsvOutput));
}

ExistingFile ExistingRule(const OutputWriter& writer, const SettingsSnapshot& s) {
  if (!writer.ReusesName()) return ExistingFile::kReplace;
  const ExistingFile rule = ExistingChoiceOf(s);
  // ConversionOf makes the same change in the options, but this rule is read from the settings
  // afresh and needs it again.
  if (rule == ExistingFile::kAppend && !writer.CanAppend()) return ExistingFile::kWait;
  return rule;
}

}  // namespace tandor
