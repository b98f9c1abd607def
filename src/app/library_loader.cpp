#include "library_loader.h"

#include "no_destructor.h"

#include "communication_library_win.h"
#include "library_module_win.h"
#include "tdprotocol_library_win.h"
#include "trace.h"

namespace tandor {
namespace {

// The user is told only which file; the reason goes to the trace.
template <typename Library>
Library* KeepForTheProcess(const wchar_t* file) {
  std::wstring error;
  auto library = Library::Load(FullPathInCurrentDirectory(file), &error);
  if (!library) {
    Trace(error);
    return nullptr;
  }
  return library.release();  // never freed: see LibraryLoader
}

class FileLoader final : public LibraryLoader {
 public:
  TerminalLibrary* LoadTerminal(const wchar_t* file) override {
    return KeepForTheProcess<TDProtocolLibrary>(file);
  }
  CommunicationLibrary* LoadCommunication(const wchar_t* file) override {
    return KeepForTheProcess<CommunicationDll>(file);
  }
};

}  // namespace

LibraryLoader& LibraryFiles() {
  static NoDestructor<FileLoader> loader;
  return *loader;
}

}  // namespace tandor
