/*
 * Loads the text channel's DLL and forwards each interface call to a function pointer resolved by
 * ordinal. Load hands out an object only when all four pointers are set, so the forwarding methods
 * call them without a check.
 */
#include "communication_library_win.h"

#include <windows.h>

#include <utility>

#include "library_module_win.h"

namespace tandor {
namespace {

// The library's calling convention and argument widths, in this one place.
using Word = std::int32_t;
using UWord = std::uint32_t;
using OpenFn = UWord(WINAPI*)(Word, Word, Word, NotifyTarget*);
using SetEventFn = Word(WINAPI*)(UWord, HANDLE);
using ReceiveFn = Word(WINAPI*)(UWord, char*, Word, char*);
using SendFn = Word(WINAPI*)(UWord, Word, const char*, const char*, Word);

}  // namespace

// The signatures must match the DLL's exports exactly: with WINAPI on 32-bit x86 the callee clears
// the stack, so a wrong argument count or width corrupts the caller.
struct CommunicationDll::Impl {
  HMODULE module = nullptr;  // never freed
  OpenFn open = nullptr;
  SetEventFn set_event = nullptr;
  ReceiveFn receive = nullptr;
  SendFn send = nullptr;
};

CommunicationDll::CommunicationDll(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
CommunicationDll::~CommunicationDll() = default;

std::unique_ptr<CommunicationDll> CommunicationDll::Load(const std::wstring& full_path, std::wstring* error) {
  auto impl = std::make_unique<Impl>();
  impl->module = LoadLibraryFile(full_path, error);
  if (!impl->module) return nullptr;
  const HMODULE m = impl->module;
  // All four are resolved before the loop body first runs; the loop then reports the first one
  // missing in this order. With 102 and 201 both absent, the error names 102.
  for (auto [ordinal, ok] : {std::pair{1, ResolveOrdinal(m, 1, impl->open)},
                             std::pair{102, ResolveOrdinal(m, 102, impl->set_event)},
                             std::pair{202, ResolveOrdinal(m, 202, impl->receive)},
                             std::pair{201, ResolveOrdinal(m, 201, impl->send)}}) {
    if (!ok) {
      if (error) *error = full_path + L": " + MissingOrdinal(ordinal);
      return nullptr;
    }
  }
  // The constructor must be public for make_unique; the Key argument keeps other callers from
  // using it.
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
