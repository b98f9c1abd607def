/*
 * Keeps pairs of path and digest in order of arrival and searches them linearly; both parts must
 * match.
 */
#include "undeleted_deliveries.h"

#include <algorithm>

namespace tandor {

bool UndeletedDeliveries::Contains(const std::string& remote_path, const FileDigest& digest) const {
  return std::ranges::find(entries_, Entry{remote_path, digest}) != entries_.end();
}

void UndeletedDeliveries::Remember(const std::string& remote_path, const FileDigest& digest) {
  // A repeat keeps its old place, so it gets no younger for the eviction below.
  if (Contains(remote_path, digest)) return;
  if (entries_.size() == kMaxEntries) entries_.erase(entries_.begin());
  entries_.push_back({remote_path, digest});
}

void UndeletedDeliveries::Forget(const std::string& remote_path, const FileDigest& digest) {
  std::erase(entries_, Entry{remote_path, digest});
}

}  // namespace tandor
