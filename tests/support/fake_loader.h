#pragma once
#include <string>
#include <vector>

#include "library_loader.h"

namespace tandor::test {

// Hands out the test's libraries as the files would be loaded; null stands
// for a file that cannot be loaded. Records the files asked for, in order.
class FakeLoader : public LibraryLoader {
 public:
  FakeLoader(TerminalLibrary* t, CommunicationLibrary* c) : terminal(t), communication(c) {}
  TerminalLibrary* LoadTerminal(const wchar_t* file) override {
    asked.emplace_back(file);
    return terminal;
  }
  CommunicationLibrary* LoadCommunication(const wchar_t* file) override {
    asked.emplace_back(file);
    return communication;
  }
  TerminalLibrary* terminal;
  CommunicationLibrary* communication;
  std::vector<std::wstring> asked;
};

}  // namespace tandor::test
