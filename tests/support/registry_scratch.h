/*
 * Lets tests prepare and inspect registry values under HKEY_CURRENT_USER with direct system calls.
 * The free functions build raw values or read a key by its full path, while ScratchKey owns one
 * subtree and addresses everything relative to it. Its Set and Get exchange type and bytes
 * unchanged, so a test can also store a value of an unexpected type. Results of writes and
 * deletions are not reported; a test sees them by reading back.
 */
#pragma once
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tandor::test {

// A raw registry value, as the tests set it up and inspect it behind the
// store's back.
struct RawValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  bool operator==(const RawValue&) const = default;
};

// Stores the number's bytes as they lie in memory: 1 becomes 01 00 00 00.
inline RawValue Dword(DWORD v) {
  RawValue r{REG_DWORD, std::vector<BYTE>(sizeof v)};
  std::memcpy(r.data.data(), &v, sizeof v);
  return r;
}

// With the terminating zero, as the store writes it.
inline RawValue Sz(const std::wstring& text, DWORD type = REG_SZ) {
  // The size is in bytes: L"ab" gives (2 + 1) * 2 = 6.
  const auto* p = reinterpret_cast<const BYTE*>(text.c_str());
  return RawValue{type, std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t))};
}

// Reading HKEY_CURRENT_USER behind the program's back.
inline bool KeyExists(const wchar_t* key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// Accepts REG_DWORD only, so a value of another type gives nullopt just as a missing one does.
inline std::optional<DWORD> ReadNumber(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The buffer holds 511 characters and the terminating zero. A longer text, a missing value and a
// value that is not REG_SZ all give nullopt.
inline std::optional<std::wstring> ReadText(const wchar_t* key, const wchar_t* name) {
  wchar_t text[512]{};
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(text);
}

// A scratch key under HKEY_CURRENT_USER, gone before and after each test.
class ScratchKey {
 public:
  // Deleting first removes what an aborted earlier run may have left behind.
  explicit ScratchKey(std::wstring path) : path_(std::move(path)) { Delete(); }
  ~ScratchKey() { Delete(); }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  const std::wstring& path() const { return path_; }

  // Removes the key with its subkeys and values. A key that does not exist is fine, since the
  // result is ignored.
  void Delete() const { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }

  bool Exists(const std::wstring& sub = L"") const {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Full(sub).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  }

  // Leaves an existing key and its values as they are, because RegCreateKeyExW then just opens it.
  void Create(const std::wstring& sub = L"") const {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Full(sub).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                        nullptr) == ERROR_SUCCESS)
      RegCloseKey(h);
  }

  void Set(const std::wstring& name, const RawValue& v, const std::wstring& sub = L"") const {
    Create(sub);
    RegSetKeyValueW(HKEY_CURRENT_USER, Full(sub).c_str(), name.c_str(), v.type, v.data.data(),
                    static_cast<DWORD>(v.data.size()));
  }

  // Asks for the size first, then for the data. RRF_NOEXPAND returns a REG_EXPAND_SZ text with its
  // variables unexpanded, as stored.
  std::optional<RawValue> Get(const std::wstring& name, const std::wstring& sub = L"") const {
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, Full(sub).c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                     nullptr, &size) != ERROR_SUCCESS)
      return std::nullopt;
    RawValue r{type, std::vector<BYTE>(size)};
    if (RegGetValueW(HKEY_CURRENT_USER, Full(sub).c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                     r.data.data(), &size) != ERROR_SUCCESS)
      return std::nullopt;
    // The second call sets size to the bytes really written, which can be fewer than the first
    // call announced.
    r.data.resize(size);
    return r;
  }

  // Counts the key's own values, not its subkeys. A missing key also gives 0; Exists tells the two
  // apart.
  DWORD ValueCount(const std::wstring& sub = L"") const {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Full(sub).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return 0;
    DWORD count = 0;
    RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(h);
    return count;
  }

 private:
  std::wstring Full(const std::wstring& sub) const { return sub.empty() ? path_ : path_ + L"\\" + sub; }

  std::wstring path_;
};

}  // namespace tandor::test
