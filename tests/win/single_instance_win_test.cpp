/*
 * Checks that a named mutex lets one instance run at a time: Take succeeds for the first caller
 * and fails while that holder lives or when the mutex may not be opened.
 */
#include "single_instance.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace tandor {
namespace {

// The process id keeps test runs side by side from blocking each other.
std::wstring TestName(const wchar_t* what) {
  return L"Global\\Ostwerk.Tandor_CSV.Test." + std::to_wstring(GetCurrentProcessId()) + L"." + what;
}

TEST(SingleInstance, TheNameIsThePcsNotTheSessions) {
  // Searching backwards from position 0 can match at the start only.
  EXPECT_EQ(std::wstring(kInstanceMutexName).rfind(L"Global\\", 0), 0u);
}

TEST(SingleInstance, OneHolderAtATime) {
  const std::wstring name = TestName(L"one");
  {
    auto first = SingleInstance::Take(name.c_str());
    ASSERT_TRUE(first);
    EXPECT_FALSE(SingleInstance::Take(name.c_str()));
  }
  // The holder went out of scope with the block, which frees the name again.
  EXPECT_TRUE(SingleInstance::Take(name.c_str()));
}

// Another user's mutex: this user may not open it, and that means it runs.
TEST(SingleInstance, AMutexThatMayNotBeOpenedCountsAsRunning) {
  const std::wstring name = TestName(L"denied");
  SECURITY_DESCRIPTOR descriptor{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ACL acl{};
  ASSERT_TRUE(InitializeAcl(&acl, sizeof acl, ACL_REVISION));  // grants nobody anything
  // A present but empty list refuses everyone; a null list would admit everyone.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  // Kept open to the end, since the mutex vanishes with its last handle.
  const UniqueKernelHandle other(CreateMutexW(&attributes, FALSE, name.c_str()));
  ASSERT_TRUE(other);
  const UniqueKernelHandle probe(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (probe || GetLastError() != ERROR_ACCESS_DENIED) GTEST_SKIP() << "this system does not refuse the open";
  EXPECT_FALSE(SingleInstance::Take(name.c_str()));
}

}  // namespace
}  // namespace tandor
