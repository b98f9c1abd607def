#pragma once
#include <memory>

#include "setting_table.h"

namespace tandor::test {

// The settings a test hands the layers it tests: a plain snapshot, changed in
// place; each piece of work gets what it holds at its start.
class FakeSettings final : public SettingsSource {
 public:
  FakeSettings() = default;
  explicit FakeSettings(SettingsSnapshot initial) : value(std::move(initial)) {}
  std::shared_ptr<const SettingsSnapshot> Get() const override {
    ++reads;
    return std::make_shared<const SettingsSnapshot>(value);
  }

  SettingsSnapshot value;
  mutable int reads = 0;
};

}  // namespace tandor::test
