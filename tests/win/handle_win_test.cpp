#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "handle_traits_win.h"

namespace tandor {
namespace {

// Both values that Win32 uses for "no handle" leave an owner empty, and an
// empty owner closes nothing.
TEST(KernelHandle, EmptyForNullAndInvalidHandleValue) {
  struct Case {
    const char* what;
    HANDLE handle;
    bool holds;
  };
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const Case cases[] = {
      {"null", nullptr, false},
      {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE, false},
      {"an event", event, true},
  };
  for (const Case& c : cases) {
    UniqueKernelHandle owner(c.handle);
    EXPECT_EQ(static_cast<bool>(owner), c.holds) << c.what;
  }
  // The owner of the event closed it when it went.
  EXPECT_FALSE(SetEvent(event)) << "the event should have been closed";
}

TEST(KernelHandle, ResetClosesTheOldHandleAndReleaseGivesItUp) {
  UniqueKernelHandle owner(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(owner);
  const HANDLE kept = owner.release();
  EXPECT_FALSE(owner);
  owner.reset(kept);
  owner.reset(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(owner);
  EXPECT_FALSE(SetEvent(kept));
}

// An owner that goes between a failed call and its report keeps the call's
// GetLastError, whether its own close succeeds or fails.
TEST(KernelHandle, ACloseKeepsTheLastError) {
  const HANDLE open = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(open, nullptr);
  // Never handed out: a stale value could by now name a handle of the
  // runtime's own, which the close would take from it.
  const HANDLE gone = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x3FFFFFFC));
  struct Case {
    const char* what;
    HANDLE handle;
  };
  const Case cases[] = {
      {"a close that succeeds", open},
      {"a close that fails", gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      UniqueKernelHandle owner(c.handle);
      ASSERT_EQ(GetFileAttributesW(L"C:\\no such folder\\file"), INVALID_FILE_ATTRIBUTES);
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
}

}  // namespace
}  // namespace tandor
