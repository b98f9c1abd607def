/*
 * Checks two owners that clean up at the end of their scope: a guard must run its action once even
 * after a move, and a handle's close must not disturb errno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "scope_exit.h"
#include "unique_handle.h"

namespace tandor {
namespace {

TEST(ScopeExit, RunsOnceWhereverItEndsUpAndNotAtAllOnceReleased) {
  int runs = 0;
  {
    ScopeExit guard([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  {
    ScopeExit first([&] { ++runs; });
    { ScopeExit moved(std::move(first)); }
    EXPECT_EQ(runs, 2) << "the guard moved to runs at its own end";
  }
  EXPECT_EQ(runs, 2) << "the moved-from guard runs nothing";
  {
    ScopeExit guard([&] { ++runs; });
    guard.Release();
  }
  EXPECT_EQ(runs, 2);
}

// Tells UniqueHandle the handle type, the empty value and how to close. Close itself does nothing
// to save errno.
struct Descriptor : KeepsErrno {
  using type = int;
  static constexpr type Invalid() { return -1; }
  static void Close(type h) noexcept { ::close(h); }
};

// An owner that goes between a failed call and its report keeps the call's
// errno, whether its own close succeeds or fails.
TEST(UniqueHandle, ACloseKeepsErrno) {
  const int open = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(open, 0);
  struct Case {
    const char* what;
    int descriptor;
  };
  const Case cases[] = {
      {"a close that succeeds", open},
      {"a close that fails with EBADF", 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Built before the failing open, so that its close runs at the end of this block, after
      // errno has become ENOENT and before it is checked.
      UniqueHandle<Descriptor> owner(c.descriptor);
      ASSERT_EQ(::open("/no/such/folder/file", O_RDONLY), -1);
      ASSERT_EQ(errno, ENOENT);
    }
    EXPECT_EQ(errno, ENOENT);
  }
}

}  // namespace
}  // namespace tandor
