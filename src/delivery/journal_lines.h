#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "delivery.h"

namespace tandor {

inline constexpr std::string_view kJournalHeader = "Tandor_CSV Lieferjournal 3";
inline constexpr int kJournalVersion = 3;
// The longest line the reader takes; the writer never writes a longer one.
inline constexpr std::size_t kMaxJournalLineBytes = 16384;
// What a line keeps of a reason or a terminal's name.
inline constexpr std::size_t kMaxJournalTextChars = 500;

// One change of a delivery, as one line of the journal.
struct JournalEvent {
  enum class Type {
    kNumber,    // the highest number given so far
    kDelivery,  // a whole delivery record: new, or as a compaction keeps it
    kStage,     // where its output stands now (stage, output, reason)
    kDeleted,   // gone from its terminal
    kMoved,     // its terminal is now another one (text)
    kScratch,   // the temporary file of a try (path, whole) and the output it becomes; an empty path: none
  };
  Type type = Type::kNumber;
  std::uint64_t number = 0;
  Delivery delivery;  // kDelivery
  DeliveryStage stage = DeliveryStage::kOwed;
  std::string output;
  std::wstring text;
  std::string path;
  bool whole = false;
};

// The line with its check and its line end. Fields are separated by tabs; a
// control byte or % inside one is written %XX, so no field can break a line.
std::string JournalLine(const JournalEvent& event);
// A line without its line end; nullopt when its check or a field is wrong.
std::optional<JournalEvent> ParseJournalLine(std::string_view line);

// The version a journal's first line names: nullopt for a text that is not
// a journal of ours.
std::optional<int> JournalVersion(std::string_view header);

}  // namespace tandor
