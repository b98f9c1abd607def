/*
 * Loads a communication DLL from an absolute path and forwards four calls to functions found by
 * ordinal. Load returns either an object with all four pointers set or null with a reason, which
 * is why the Comm_ methods call without a check. Impl holds the module next to the pointers, since
 * they are valid only while the DLL stays loaded.
 */
#include "communication_library_win.h"

#include <windows.h>

#include "unique_handle.h"

namespace tandor {
namespace {

// The library's calling convention and argument widths, in this one place.
using Word = std::int32_t;
using UWord = std::uint32_t;
using OpenFn = UWord(WINAPI*)(Word, Word, Word, NotifyTarget*);
using SetEventFn = Word(WINAPI*)(UWord, HANDLE);
using ReceiveFn = Word(WINAPI*)(UWord, char*, Word, char*);
using SendFn = Word(WINAPI*)(UWord, Word, const char*, const char*, Word);

struct ModuleTraits {
  using type = HMODULE;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { FreeLibrary(h); }
};

// C:\x.dll and \\server\x.dll pass. C:x.dll does not, because it depends on the drive's current
// folder, nor does \x.dll.
bool IsAbsolute(const std::wstring& path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  return drive || unc;
}

template <typename Fn>
bool Resolve(HMODULE module, int ordinal, Fn& fn) {
  const FARPROC proc = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
  if (!proc) return false;
  // Nothing checks the signature: Fn must match the DLL's function in arguments and calling
  // convention, or the call damages the stack.
  fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
  return true;
}

}  // namespace

struct CommunicationDll::Impl {
  UniqueHandle<ModuleTraits> module;
  OpenFn open = nullptr;
  SetEventFn set_event = nullptr;
  ReceiveFn receive = nullptr;
  SendFn send = nullptr;
};

CommunicationDll::CommunicationDll(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs it to delete one.
CommunicationDll::~CommunicationDll() = default;

std::unique_ptr<CommunicationDll> CommunicationDll::Load(const std::wstring& full_path, std::wstring* error) {
  auto fail = [&](const std::wstring& why) -> std::unique_ptr<CommunicationDll> {
    if (error) *error = full_path + L": " + why;
    return nullptr;
  };
  // A relative name would be searched for; only the file the start-up check found will do.
  if (!IsAbsolute(full_path)) return fail(L"not an absolute path");
  auto impl = std::make_unique<Impl>();
  // With this flag Windows looks for the DLL's own dependencies in its folder instead of the
  // program's. It needs an absolute path.
  impl->module.reset(LoadLibraryExW(full_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!impl->module) return fail(L"cannot be loaded (error " + std::to_wstring(GetLastError()) + L")");
  const HMODULE m = impl->module.get();
  // A missing ordinal ends the load, and impl releases the DLL on the way out.
  if (!Resolve(m, 1, impl->open)) return fail(L"ordinal 1 missing");
  if (!Resolve(m, 102, impl->set_event)) return fail(L"ordinal 102 missing");
  if (!Resolve(m, 202, impl->receive)) return fail(L"ordinal 202 missing");
  if (!Resolve(m, 201, impl->send)) return fail(L"ordinal 201 missing");
  return std::make_unique<CommunicationDll>(Key{}, std::move(impl));
}

Handle32 CommunicationDll::Comm_Open(std::int32_t a, std::int32_t b, std::int32_t c, NotifyTarget* target) {
  return impl_->open(a, b, c, target);
}

std::int32_t CommunicationDll::Comm_SetEvent(Handle32 channel, void* event) {
  return impl_->set_event(channel, static_cast<HANDLE>(event));
}

std::int32_t CommunicationDll::Comm_Receive(Handle32 channel, char* buffer, std::int32_t capacity,
                                            char* address16) {
  return impl_->receive(channel, buffer, capacity, address16);
}

std::int32_t CommunicationDll::Comm_Send(Handle32 channel, std::int32_t count, const char* bytes,
                                         const char* peer, std::int32_t mode) {
  return impl_->send(channel, count, bytes, peer, mode);
}

}  // namespace tandor
