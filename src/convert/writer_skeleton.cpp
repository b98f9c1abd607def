/*
 * Frames the writing of one output: Begin leaves the open input, its first block and the layout in
 * the object, the caller fills the temporary file, and Finish or Abandon settles that file. Begin
 * must have returned kWritten first, since the accessors dereference optionals that it fills.
 */
#include "writer_skeleton.h"

#include "file_system.h"

namespace tandor {

CsvResult WriterSkeleton::Begin(const std::string& input_path, const WriteTarget& target,
                                const std::vector<LayoutRow>& layout_rows, std::size_t chunk_size,
                                CsvReport& report) {
  input_ = fs::ExclusiveInputFile::Open(input_path);
  if (!input_) {
    report.error = fs::LastErrorText();
    return CsvResult::kInputUnreadable;
  }
  // Holds this and report by reference, so the skeleton must not move and report must outlive
  // every later read through Blocks() or Reader().
  read_ = [this, &report](char* buffer, std::size_t size) {
    auto got = input_->Read(buffer, size);
    if (!got) report.error = fs::LastErrorText();
    return got;
  };
  blocks_.emplace(read_, chunk_size);
  any = blocks_->Next(first_block);
  if (blocks_->failed()) return CsvResult::kInputUnreadable;
  LayoutRefusal refusal = LayoutRefusal::kLength;
  layout_ = ReadFieldLayout(layout_rows, &refusal);
  if (!layout_) {
    return refusal == LayoutRefusal::kTooManyFields ? CsvResult::kTooManyFields : CsvResult::kLayoutRefused;
  }
  // Replacing the input would destroy the only backup copy of the transfer.
  if (fs::SameFile(input_path, target.final_name) || fs::SameFile(input_path, target.temporary))
    return CsvResult::kSameFile;
  return CsvResult::kWritten;
}

CsvResult WriterSkeleton::Finish(const WriteTarget& target, CsvReport& report) {
  // Without target.place the output stays under its temporary name, and that counts as written.
  if (!target.place || fs::MoveReplacing(target.temporary, target.final_name)) return CsvResult::kWritten;
  // The final file is held by another program: nothing of ours is left.
  report.error = fs::LastErrorText();
  fs::RemoveFile(target.temporary);
  return CsvResult::kOutputNotCreated;
}

void WriterSkeleton::Abandon(const WriteTarget& target) {
  fs::RemoveFile(target.temporary);
}

}  // namespace tandor
