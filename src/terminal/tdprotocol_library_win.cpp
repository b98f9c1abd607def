#include "tdprotocol_library_win.h"

#include <windows.h>

#include <string>

#include "library_module_win.h"

namespace tandor {
namespace {

// The library's calling convention and argument widths, in this one place.
using Word = std::int32_t;
using UWord = std::uint32_t;
using PrepareFn = Word(WINAPI*)(Word);
using NoArgFn = Word(WINAPI*)();
using UsbNameFn = Word(WINAPI*)(Word, char*, Word*);
using OpenFn = UWord(WINAPI*)(Word, Word, Word, Word, Word, Word, Word, Word, NotifyTarget*);
using CloseFn = Word(WINAPI*)(UWord);
using MsgRegisterFn = Word(WINAPI*)(UWord, UWord);
using MsgReceiveFn = Word(WINAPI*)(UWord, UWord*, UWord*, UWord*, char*, char*);
using DirListFn = Word(WINAPI*)(UWord, const char*, Word*, char*, Word*);
using DownloadFn = Word(WINAPI*)(UWord, const char*, const char*, Word);
using DeleteFn = Word(WINAPI*)(UWord, const char*);
using UploadFn = Word(WINAPI*)(UWord, const char*, const char*, Word, Word);

}  // namespace

struct TDProtocolLibrary::Api {
  HMODULE module = nullptr;  // never freed
  PrepareFn prepare = nullptr;
  NoArgFn usb_enumerate = nullptr;
  NoArgFn usb_name_length = nullptr;
  UsbNameFn usb_name = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  MsgRegisterFn msg_register = nullptr;
  MsgReceiveFn msg_receive = nullptr;
  DirListFn dir_list = nullptr;
  DownloadFn download = nullptr;
  DeleteFn remove = nullptr;
  UploadFn upload = nullptr;
};

std::unique_ptr<TDProtocolLibrary> TDProtocolLibrary::Load(const std::wstring& full_path,
                                                           std::wstring* error) {
  auto api = std::make_unique<Api>();
  api->module = LoadLibraryFile(full_path, error);
  if (!api->module) return nullptr;

  const HMODULE m = api->module;
  int missing = 0;
  auto need = [&](int ordinal, auto& fn) {
    if (!missing && !ResolveOrdinal(m, ordinal, fn)) missing = ordinal;
  };
  need(108, api->prepare);
  need(105, api->usb_enumerate);
  need(106, api->usb_name_length);
  need(107, api->usb_name);
  need(101, api->open);
  need(102, api->close);
  need(505, api->msg_register);
  need(507, api->msg_receive);
  need(202, api->dir_list);
  need(208, api->download);
  need(207, api->remove);
  need(209, api->upload);
  if (missing) {
    if (error) *error = full_path + L": " + MissingOrdinal(missing);
    return nullptr;
  }

  return std::make_unique<TDProtocolLibrary>(Key{}, std::move(api));
}

TDProtocolLibrary::TDProtocolLibrary(Key, std::unique_ptr<const Api> api) : api_(std::move(api)) {}

TDProtocolLibrary::~TDProtocolLibrary() = default;

std::int32_t TDProtocolLibrary::TD_Prepare(std::int32_t mode) {
  return api_->prepare(mode);
}
std::int32_t TDProtocolLibrary::TD_USBEnumerate() {
  return api_->usb_enumerate();
}
std::int32_t TDProtocolLibrary::TD_USBNameLength() {
  return api_->usb_name_length();
}
std::int32_t TDProtocolLibrary::TD_USBName(std::int32_t index, char* buffer, std::int32_t* length) {
  return api_->usb_name(index, buffer, length);
}
Handle32 TDProtocolLibrary::TD_Open(std::int32_t kind, std::int32_t port, std::int32_t z1, std::int32_t z2,
                                    std::int32_t z3, std::int32_t z4, std::int32_t z5, std::int32_t flag,
                                    NotifyTarget* target) {
  return api_->open(kind, port, z1, z2, z3, z4, z5, flag, target);
}
std::int32_t TDProtocolLibrary::TD_Close(Handle32 handle) {
  return api_->close(handle);
}
std::int32_t TDProtocolLibrary::TD_MSGRegister(Handle32 listener, std::uint32_t window) {
  return api_->msg_register(listener, window);
}
std::int32_t TDProtocolLibrary::TD_MSGReceive(std::uint32_t wparam, std::uint32_t* a, std::uint32_t* b,
                                              std::uint32_t* c, char* aux164, char* text100) {
  return api_->msg_receive(wparam, a, b, c, aux164, text100);
}
std::int32_t TDProtocolLibrary::TD_DirList(Handle32 handle, const char* directory, std::int32_t* count,
                                           char* buffer1024, std::int32_t* size) {
  return api_->dir_list(handle, directory, count, buffer1024, size);
}
std::int32_t TDProtocolLibrary::TD_FileDownload(Handle32 handle, const char* remote, const char* local,
                                                std::int32_t flag) {
  return api_->download(handle, remote, local, flag);
}
std::int32_t TDProtocolLibrary::TD_FileDelete(Handle32 handle, const char* remote) {
  return api_->remove(handle, remote);
}
std::int32_t TDProtocolLibrary::TD_FileUpload(Handle32 handle, const char* local, const char* remote,
                                              std::int32_t flag1, std::int32_t flag2) {
  return api_->upload(handle, local, remote, flag1, flag2);
}

}  // namespace tandor
