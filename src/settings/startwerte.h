#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings_store.h"

namespace tandor {

// One setting as an installation gives it: a value name of the settings
// table, with its data in the table's type.
struct StartValue {
  std::wstring name;
  SettingType type = SettingType::Text;
  std::wstring text;  // Text
  DWORD number = 0;   // YesNo (0 or 1) and Integer
  bool operator==(const StartValue&) const = default;
};

// The installer's command line: "|Name=value|Name=value…" ('|' is in no path).
// "@root=HKLM" names the machine's key instead of the user's, "@reg=PATH" a
// .reg file. An empty value is a property not given.
struct StartRequest {
  bool machine = false;
  std::wstring reg_file;
  std::vector<StartValue> values;
};

// The request, or nullopt with why in `error` (a German line for the installer's log).
std::optional<StartRequest> ParseRequest(std::wstring_view tail, std::wstring& error);

// The values of the Startwerte key in the text of a .reg file (regedit's
// UTF-16 or REGEDIT4's ANSI): only names of the settings table in their type;
// every other key, name or type is passed over. Nothing is imported as is.
std::optional<std::vector<StartValue>> ParseRegFile(std::string_view bytes, std::wstring& error);

// Writes each value under root\key unless a value of that name is there
// already (an upgrade keeps what the user set). The first of two values of one
// name wins. Creates the key only when it writes. False when a write failed.
bool SeedValues(HKEY root, const std::wstring& key, const std::vector<StartValue>& values);

}  // namespace tandor
