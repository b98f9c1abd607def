/*
 * Reads and writes single registry values and window places below root_, opening the key anew for
 * each call. The value reads open only an existing key; when they get no usable value, they hand
 * the caller's variable to the matching Write method, which creates the key if needed. Window
 * places go through the same DWORD helpers, but loading one seeds nothing.
 */
#include "Formposreg.h"
#include "no_destructor.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <vector>

#include "handle_traits_win.h"

namespace tandor {
namespace {

// Read and write on both paths: the store never needs to change security or
// delete, so it asks for less than full access.
constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;

// A missing key and refused access both give an empty handle, which is all the callers test for.
UniqueKey OpenExisting(HKEY root, const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, kAccess, &h) != ERROR_SUCCESS) return UniqueKey();
  return UniqueKey(h);
}

// Missing parent keys are created along the way, so a first write needs no preparation.
UniqueKey OpenOrCreate(HKEY root, const std::wstring& key) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return UniqueKey();
  return UniqueKey(h);
}

bool SetDword(HKEY h, const std::wstring& name, DWORD value) {
  return RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

// ERROR_SUCCESS, or why not: ERROR_FILE_NOT_FOUND for a missing value,
// anything else (wrong type, wrong size) counts as unreadable.
LSTATUS GetDword(HKEY h, const std::wstring& name, DWORD& out) {
  DWORD data = 0;
  DWORD size = sizeof data;
  const LSTATUS rc = RegGetValueW(h, nullptr, name.c_str(), RRF_RT_REG_DWORD, nullptr, &data, &size);
  if (rc != ERROR_SUCCESS) return rc;
  if (size != sizeof data) return ERROR_DATATYPE_MISMATCH;
  // Assigned last, so a failed read leaves the caller's variable as it was.
  out = data;
  return ERROR_SUCCESS;
}

// 16 * 1048576 = 16777216 bytes; GetText answers a larger value with ERROR_MORE_DATA instead of
// allocating for it.
constexpr DWORD kMaxTextBytes = 16u << 20;

// Asks for the size, then reads into a buffer made for it, and repeats with the newly reported
// size if the value has grown, up to eight times.
LSTATUS GetText(HKEY h, const std::wstring& name, std::wstring& out) {
  // RRF_NOEXPAND keeps a stored %TEMP% as these characters; without it the call would return the
  // expanded path.
  constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD size = 0;
  LSTATUS rc = RegGetValueW(h, nullptr, name.c_str(), kFlags, nullptr, nullptr, &size);
  // The value may grow between the size query and the read: ask again.
  for (int attempt = 0; attempt < 8 && rc == ERROR_SUCCESS; ++attempt) {
    // Far above any setting; keeps the byte count below DWORD overflow.
    if (size > kMaxTextBytes) return ERROR_MORE_DATA;
    // One spare character: the library may need room for a terminating zero
    // the stored data lacks, and an odd byte count must not be cut.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    // In bytes, and used both ways: a size of 10 gives 10 / 2 + 2 = 7 characters, so 14 goes in,
    // and the length used or needed comes back.
    DWORD capacity = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    rc = RegGetValueW(h, nullptr, name.c_str(), kFlags, nullptr, buffer.data(), &capacity);
    if (rc == ERROR_SUCCESS) {
      const std::size_t max_chars = std::min<std::size_t>(capacity / sizeof(wchar_t), buffer.size());
      // Ends at the first zero, so the terminator and anything behind it stay out of the text;
      // max_chars bounds the search if there is none.
      out.assign(buffer.data(), wcsnlen(buffer.data(), max_chars));
      return ERROR_SUCCESS;
    }
    if (rc != ERROR_MORE_DATA) return rc;
    size = capacity;
    // The loop runs only on success, so the error must be cleared for the next attempt.
    rc = ERROR_SUCCESS;
  }
  // Success here means that eight reads all found the buffer too small; any other code comes from
  // the first size query.
  return rc == ERROR_SUCCESS ? ERROR_MORE_DATA : rc;
}

// Never destroyed: a worker may still read a setting while exit() runs.
TThreadSafe& StoreLock() {
  static NoDestructor<TThreadSafe> lock;
  return *lock;
}

}  // namespace

// A predefined root handle, so nothing has to be opened here or closed in the destructor.
TFormPosReg::TFormPosReg() : root_(HKEY_CURRENT_USER) {}
TFormPosReg::~TFormPosReg() = default;

TFormPosReg* TFormPosReg::Instance() {
  // Held only while the pointer is fetched; the store's own methods take no lock.
  std::scoped_lock hold(StoreLock());
  static NoDestructor<TFormPosReg> store;
  return store.get();
}

bool TFormPosReg::WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
  const UniqueKey h = OpenOrCreate(root_, key);
  if (!h) return false;
  // Size in bytes with the terminating zero.
  if (value.size() >= std::numeric_limits<DWORD>::max() / sizeof(wchar_t)) return false;
  // "COM3" takes (4 + 1) * 2 = 10 bytes. The check above keeps this product within a DWORD.
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(h.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        bytes) == ERROR_SUCCESS;
}

bool TFormPosReg::WriteBool(const std::wstring& key, const std::wstring& name, bool value) {
  const UniqueKey h = OpenOrCreate(root_, key);
  return h && SetDword(h.get(), name, value ? 1 : 0);
}

bool TFormPosReg::WriteInteger(const std::wstring& key, const std::wstring& name, int value) {
  const UniqueKey h = OpenOrCreate(root_, key);
  // A negative number keeps its bit pattern: -1 is stored as 0xFFFFFFFF and ReadInteger casts it
  // back to -1.
  return h && SetDword(h.get(), name, static_cast<DWORD>(value));
}

bool TFormPosReg::ReadString(const std::wstring& key, const std::wstring& name, std::wstring& value) {
  if (const UniqueKey h = OpenExisting(root_, key)) {
    std::wstring read;
    const LSTATUS rc = GetText(h.get(), name, read);
    // Only text makes this distinction; ReadBool and ReadInteger treat a missing value like an
    // unreadable one and store the caller's.
    if (rc == ERROR_FILE_NOT_FOUND) {
      value.clear();
      return true;
    }
    if (rc == ERROR_SUCCESS) {
      value = std::move(read);
      return true;
    }
  }
  // Reached without a key or with an unreadable value. The write's result is ignored because the
  // caller already holds the value to use.
  WriteString(key, name, value);
  return false;
}

bool TFormPosReg::ReadBool(const std::wstring& key, const std::wstring& name, bool& value) {
  if (const UniqueKey h = OpenExisting(root_, key)) {
    DWORD read = 0;
    if (GetDword(h.get(), name, read) == ERROR_SUCCESS) {
      value = read != 0;
      return true;
    }
  }
  WriteBool(key, name, value);
  return false;
}

bool TFormPosReg::ReadInteger(const std::wstring& key, const std::wstring& name, int& value) {
  if (const UniqueKey h = OpenExisting(root_, key)) {
    DWORD read = 0;
    if (GetDword(h.get(), name, read) == ERROR_SUCCESS) {
      value = static_cast<int>(read);
      return true;
    }
  }
  WriteInteger(key, name, value);
  return false;
}

bool TFormPosReg::SaveFormPos(const std::wstring& key, const FormGeometry& form) {
  const UniqueKey h = OpenOrCreate(root_, key + L"\\" + form.Name());
  if (!h) return false;
  // Top, Left, Width and Height from an earlier save stay in the registry untouched.
  if (form.Maximized()) return SetDword(h.get(), L"Maximized", 1);
  // The chain stops at the first failed write, leaving the later values as they were.
  return SetDword(h.get(), L"Maximized", 0) && SetDword(h.get(), L"Top", static_cast<DWORD>(form.Top())) &&
         SetDword(h.get(), L"Left", static_cast<DWORD>(form.Left())) &&
         SetDword(h.get(), L"Width", static_cast<DWORD>(form.Width())) &&
         SetDword(h.get(), L"Height", static_cast<DWORD>(form.Height()));
}

bool TFormPosReg::LoadFormPos(const std::wstring& key, FormGeometry& form) {
  const UniqueKey h = OpenExisting(root_, key + L"\\" + form.Name());
  if (!h) return false;
  DWORD maximized = 0;
  if (GetDword(h.get(), L"Maximized", maximized) != ERROR_SUCCESS) return false;
  if (maximized != 0) {
    form.SetMaximized(true);
    return true;
  }
  // Comes before the place, so that position and size are applied to a window in its normal state.
  form.SetMaximized(false);
  using Setter = void (FormGeometry::*)(int);
  static constexpr struct {
    const wchar_t* name;
    Setter set;
  } kPlace[] = {{L"Top", &FormGeometry::SetTop},
                {L"Left", &FormGeometry::SetLeft},
                {L"Width", &FormGeometry::SetWidth},
                {L"Height", &FormGeometry::SetHeight}};
  for (const auto& [name, set] : kPlace) {
    DWORD read = 0;
    // With Top and Left stored but Width missing, the window has already moved when this returns
    // false.
    if (GetDword(h.get(), name, read) != ERROR_SUCCESS) return false;
    (form.*set)(static_cast<int>(read));
  }
  return true;
}

}  // namespace tandor
