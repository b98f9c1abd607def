#pragma once
#include <memory>
#include <string>

#include "communication_library.h"

namespace tandor {

// Communication.dll, every operation resolved by export ordinal. The module
// stays loaded until the process ends; keep the object as long as the text
// channel's worker may call it, which in the product is until the process ends.
class CommunicationDll final : public CommunicationLibrary {
 public:
  // Null, with the reason in error, when the path is not absolute, the file
  // cannot be loaded or an operation is missing.
  static std::unique_ptr<CommunicationDll> Load(const std::wstring& full_path, std::wstring* error);

  struct Impl;
  class Key {  // only Load constructs
    friend class CommunicationDll;
    Key() = default;
  };
  CommunicationDll(Key, std::unique_ptr<Impl> impl);
  ~CommunicationDll() override;
  CommunicationDll(const CommunicationDll&) = delete;
  CommunicationDll& operator=(const CommunicationDll&) = delete;

  Handle32 Comm_Open(std::int32_t a, std::int32_t b, std::int32_t c, NotifyTarget* target) override;
  std::int32_t Comm_SetEvent(Handle32 channel, void* event) override;
  std::int32_t Comm_Receive(Handle32 channel, char* buffer, std::int32_t capacity, char* address16) override;
  std::int32_t Comm_Send(Handle32 channel, std::int32_t count, const char* bytes, const char* peer,
                         std::int32_t mode) override;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tandor
