#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "form_geometry.h"

namespace tandor {

// Guards the creation of the one registry store. Lockable, so it is held
// through std::scoped_lock and let go on every way out.
class TThreadSafe {
 public:
  TThreadSafe() = default;
  virtual ~TThreadSafe() = default;
  TThreadSafe(const TThreadSafe&) = delete;
  TThreadSafe& operator=(const TThreadSafe&) = delete;

  void lock() { section_.lock(); }
  bool try_lock() { return section_.try_lock(); }
  void unlock() { section_.unlock(); }

 private:
  std::mutex section_;
};

// Single typed values and window places under HKEY_CURRENT_USER. Keys are
// relative paths ("Software\\Ostwerk\\..."), opened and closed by every call.
// Reads never fail towards the caller: a value that cannot be read is stored
// from the caller's variable instead (so first use seeds the defaults), and
// the result is then false.
class TFormPosReg {
 public:
  TFormPosReg();
  virtual ~TFormPosReg();
  TFormPosReg(const TFormPosReg&) = delete;
  TFormPosReg& operator=(const TFormPosReg&) = delete;

  // The process-wide store, created on the first call; owned by the process.
  static TFormPosReg* Instance();

  // A missing text value (key present) reads as empty text, result true, and
  // nothing is written. REG_EXPAND_SZ is taken as stored, unexpanded.
  bool ReadString(const std::wstring& key, const std::wstring& name, std::wstring& value);
  // Only REG_DWORD counts; any number but 0 is yes.
  bool ReadBool(const std::wstring& key, const std::wstring& name, bool& value);
  bool ReadInteger(const std::wstring& key, const std::wstring& name, int& value);

  // Create the key if needed; replace the value whatever its type.
  bool WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& value);
  bool WriteBool(const std::wstring& key, const std::wstring& name, bool value);
  bool WriteInteger(const std::wstring& key, const std::wstring& name, int value);

  // Under key + "\\" + form.Name(): "Maximized", and unless maximised
  // "Top", "Left", "Width", "Height".
  bool SaveFormPos(const std::wstring& key, const FormGeometry& form);
  // Without the key nothing happens and nothing is created. Stops at the
  // first missing or mistyped value; what was applied before stays.
  bool LoadFormPos(const std::wstring& key, FormGeometry& form);

 private:
  HKEY root_;
};

}  // namespace tandor
