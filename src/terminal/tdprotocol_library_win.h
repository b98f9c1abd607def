#pragma once
#include <memory>
#include <string>

#include "library_module_win.h"
#include "terminal_library.h"

namespace tandor {

// TDProtocol.dll, every operation resolved by export ordinal. The module stays
// loaded until the process ends, whatever becomes of the object.
class TDProtocolLibrary final : public TerminalLibrary {
 public:
  // Null, with the reason in error, when the file cannot be loaded, the path is
  // not absolute, or any operation is missing.
  static std::unique_ptr<TDProtocolLibrary> Load(const std::wstring& full_path, std::wstring* error);

  struct Key {  // only Load constructs
   private:
    friend class TDProtocolLibrary;
    Key() = default;
  };
  struct Api;  // the loaded module and its operations
  TDProtocolLibrary(Key, std::unique_ptr<const Api> api);
  TDProtocolLibrary(const TDProtocolLibrary&) = delete;
  TDProtocolLibrary& operator=(const TDProtocolLibrary&) = delete;
  ~TDProtocolLibrary() override;

  std::int32_t TD_Prepare(std::int32_t mode) override;
  std::int32_t TD_USBEnumerate() override;
  std::int32_t TD_USBNameLength() override;
  std::int32_t TD_USBName(std::int32_t index, char* buffer, std::int32_t* length) override;
  Handle32 TD_Open(std::int32_t kind, std::int32_t port, std::int32_t z1, std::int32_t z2, std::int32_t z3,
                   std::int32_t z4, std::int32_t z5, std::int32_t flag, NotifyTarget* target) override;
  std::int32_t TD_Close(Handle32 handle) override;
  std::int32_t TD_MSGRegister(Handle32 listener, std::uint32_t window) override;
  std::int32_t TD_MSGReceive(std::uint32_t wparam, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c,
                             char* aux164, char* text100) override;
  std::int32_t TD_DirList(Handle32 handle, const char* directory, std::int32_t* count, char* buffer1024,
                          std::int32_t* size) override;
  std::int32_t TD_FileDownload(Handle32 handle, const char* remote, const char* local,
                               std::int32_t flag) override;
  std::int32_t TD_FileDelete(Handle32 handle, const char* remote) override;
  std::int32_t TD_FileUpload(Handle32 handle, const char* local, const char* remote, std::int32_t flag1,
                             std::int32_t flag2) override;

 private:
  std::unique_ptr<const Api> api_;
};

}  // namespace tandor
