/*
 * Provides one shared log whose Write drops each line it is given.
 */
#include "activity_log.h"

namespace tandor {

ActivityLog& NoActivityLog() {
  class Discard final : public ActivityLog {
   public:
    void Write(const std::wstring&) override {}
  };
  static Discard discard;
  return discard;
}

}  // namespace tandor
