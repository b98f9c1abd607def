#pragma once
#include <windows.h>

#include <string>

namespace tandor {

// A per-machine installation leaves the settings it was given under
// HKEY_LOCAL_MACHINE\<key>. A user who has no key of his own yet (his first
// start) gets a copy of its values of the settings table, in their types,
// before the settings load; after that his own key is all that counts.
// True when it copied.
bool CopyMachineDefaults(const std::wstring& key, HKEY machine = HKEY_LOCAL_MACHINE,
                         HKEY user = HKEY_CURRENT_USER);

}  // namespace tandor
