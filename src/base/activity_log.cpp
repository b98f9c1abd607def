/*
 * Hands out one shared log object, built on first use, that drops every line.
 */
#include "activity_log.h"

#include "no_destructor.h"

namespace tandor {

ActivityLog& NoActivityLog() {
  class Discard final : public ActivityLog {
   public:
    void Write(const std::wstring&) override {}
  };
  static NoDestructor<Discard> discard;
  return *discard;
}

}  // namespace tandor
