#include "csv_step.h"

namespace tandor {

bool ConvertToCsv(const std::string& local_data_file_name, const CsvOptions& options, MessageSink& messages) {
  const CsvResult result =
      WriteCsvFile(local_data_file_name, CsvFileName(local_data_file_name, options.naming), options.layout,
                   options.format);
  if (result == CsvResult::kLayoutRefused) messages.ShowMessage(kLayoutRefusedMessage);
  return result == CsvResult::kWritten;
}

}  // namespace tandor
