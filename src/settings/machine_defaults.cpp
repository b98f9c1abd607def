/*
 * Gives a user without a settings key a copy of the machine's values, going through kSettings row
 * by row so that other values under the machine key are left behind.
 */
#include "machine_defaults.h"

#include <vector>

#include "handle_traits_win.h"
#include "settings_store.h"

namespace tandor {

bool CopyMachineDefaults(const std::wstring& key, HKEY machine, HKEY user) {
  HKEY opened = nullptr;
  // The key's existence alone decides; even an empty one prevents the copy.
  if (RegOpenKeyExW(user, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
    RegCloseKey(opened);
    return false;
  }
  // Tested before the user's key is created, since an empty key left behind would block a later
  // copy.
  if (RegOpenKeyExW(machine, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  const UniqueKey from(opened);
  opened = nullptr;
  if (RegCreateKeyExW(user, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const UniqueKey to(opened);
  for (const SettingInfo& info : kSettings) {
    // The store's own type rule: a value of another type is no setting.
    const DWORD flags = info.type == SettingType::Text ? RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND
                                                       : RRF_RT_REG_DWORD;
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(from.get(), nullptr, info.value_name, flags, &type, nullptr, &size) != ERROR_SUCCESS)
      continue;
    std::vector<BYTE> data(size + sizeof(wchar_t));
    if (RegGetValueW(from.get(), nullptr, info.value_name, flags, &type, data.data(), &size) != ERROR_SUCCESS)
      continue;
    // Writes the type that was read, so REG_EXPAND_SZ text stays expandable.
    RegSetValueExW(to.get(), info.value_name, 0, type, data.data(), size);
  }
  return true;
}

}  // namespace tandor
