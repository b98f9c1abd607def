/*
 * Turns the settings an installer passes, as a command line or as the text of a .reg file, into
 * typed values and writes to the registry those it does not hold yet. ParseRequest and
 * ParseRegFile look names up in the settings table, so a StartValue carries the table's spelling
 * and type whatever the input wrote. The two differ in strictness: a bad command-line item ends
 * the parse with a message, while a .reg line that does not fit is skipped. Neither touches the
 * registry. SeedValues does, and since the first value of a name wins there, the order of its list
 * decides precedence.
 */
#include "startwerte.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "handle_traits_win.h"

namespace tandor {
namespace {

// Ignores case, as the registry does for key and value names. The sizes must be compared first,
// because std::equal reads as many characters of b as a has.
bool SameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towupper(x) == std::towupper(y);
         });
}

// The result points into the table itself, so the caller neither frees nor copies it.
const SettingInfo* FindSetting(std::wstring_view name) {
  for (const SettingInfo& info : kSettings)
    if (SameName(info.value_name, name)) return &info;
  return nullptr;
}

std::optional<DWORD> Decimal(std::wstring_view text) {
  // Nine digits reach 999999999 at most, which fits a DWORD, so the sum below cannot overflow. A
  // sign or an inner space fails the digit test.
  if (text.empty() || text.size() > 9) return std::nullopt;
  DWORD n = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    n = n * 10 + static_cast<DWORD>(c - L'0');
  }
  return n;
}

// A value from the command line, in the table's type; the interface by name.
std::optional<StartValue> FromProperty(const SettingInfo& info, std::wstring_view text, std::wstring& error) {
  StartValue value{info.value_name, info.type, {}, 0};
  switch (info.type) {
    case SettingType::Text:
      value.text = text;
      return value;
    case SettingType::YesNo:
      if (text == L"0" || text == L"1") {
        value.number = text == L"1" ? 1 : 0;
        return value;
      }
      error = std::wstring(info.value_name) + L": „" + std::wstring(text) + L"“ ist weder 0 noch 1.";
      return std::nullopt;
    case SettingType::Integer:
      if (info.field == SettingField::Interface_Auswahl) {
        constexpr const wchar_t* kNames[] = {L"USB", L"BLUETOOTH", L"WLAN"};
        // The position in kNames is the number stored: "wlan" gives 2. Reordering the names would
        // change the meaning of values already in registries.
        for (DWORD i = 0; i < std::size(kNames); ++i)
          if (SameName(text, kNames[i])) {
            value.number = i;
            return value;
          }
        error = std::wstring(info.value_name) + L": „" + std::wstring(text) +
                L"“ ist keines von USB, BLUETOOTH, WLAN.";
        return std::nullopt;
      }
      if (const auto n = Decimal(text)) {
        value.number = *n;
        return value;
      }
      error = std::wstring(info.value_name) + L": „" + std::wstring(text) + L"“ ist keine Zahl.";
      return std::nullopt;
  }
  return std::nullopt;
}

// The byte order mark selects the encoding: FF FE is UTF-16LE, EF BB BF is UTF-8, and without
// either the bytes are read in the system's ANSI code page.
std::wstring Decode(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // The division drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2 characters. The casts to
    // unsigned char below keep a byte such as E4 from being sign-extended and spilling into the
    // high half.
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                     static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    return text;
  }
  UINT page = CP_ACP;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    page = CP_UTF8;
  }
  // MultiByteToWideChar treats a length of zero as an error, so empty input ends here.
  if (bytes.empty()) return {};
  // The first call only counts the characters and the second fills the buffer. A failed count
  // gives 0 and so an empty text.
  const int n = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return text;
}

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && std::iswspace(s.front())) s.remove_prefix(1);
  while (!s.empty() && std::iswspace(s.back())) s.remove_suffix(1);
  return s;
}

// regedit's lines, a value's continuation lines ("\" at the end) joined.
std::vector<std::wstring> LogicalLines(std::wstring_view text) {
  std::vector<std::wstring> lines;
  std::wstring pending;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(L"\r\n");
    // Trimming also removes the indentation of continuation lines, so the pieces join without a
    // gap.
    std::wstring_view line = Trim(text.substr(0, end));
    std::size_t next = end == std::wstring_view::npos ? text.size() : end + 1;
    // CR LF counts as one break: in "a\r\nb" end is 1 and next goes from 2 to 3. When no break was
    // found next equals the size, so text[end] is not read.
    if (next < text.size() && text[end] == L'\r' && text[next] == L'\n') ++next;
    text.remove_prefix(next);
    // "hex(2):43,00,\" followed by "  3a,00" becomes "hex(2):43,00,3a,00". A key header is exempt
    // and stays a line of its own.
    if (line.ends_with(L'\\') && !line.starts_with(L'[')) {
      line.remove_suffix(1);
      pending += line;
      continue;
    }
    pending += line;
    lines.push_back(std::move(pending));
    // A moved-from string has an unspecified content, so it is emptied before the next line is
    // added.
    pending.clear();
  }
  // Keeps a text whose last line still ends in a continuation backslash.
  if (!pending.empty()) lines.push_back(std::move(pending));
  return lines;
}

// A quoted string with regedit's escapes; `rest` goes past the closing quote.
std::optional<std::wstring> Quoted(std::wstring_view& rest) {
  // On failure `rest` stays as it was; it is moved only once the closing quote is found.
  if (!rest.starts_with(L'"')) return std::nullopt;
  std::wstring out;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == L'\\' && i + 1 < rest.size()) {
      out += rest[++i];
    } else if (rest[i] == L'"') {
      rest.remove_prefix(i + 1);
      return out;
    } else {
      out += rest[i];
    }
  }
  return std::nullopt;
}

// Both hives match, and which one the file names is not passed on: the target is the root given to
// SeedValues. The whole path must match, so subkeys do not count.
bool IsStartwerteKey(std::wstring_view key) {
  constexpr std::wstring_view kRoots[] = {L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE", L"HKCU", L"HKLM"};
  for (std::wstring_view root : kRoots)
    if (SameName(key, std::wstring(root) + L"\\" + kSettingsKey)) return true;
  return false;
}

// hex(1) and hex(2): UTF-16LE bytes, up to the first zero.
std::optional<std::wstring> HexText(std::wstring_view data) {
  std::vector<unsigned> bytes;
  while (!data.empty()) {
    const std::size_t comma = data.find(L',');
    const std::wstring_view item = Trim(data.substr(0, comma));
    data.remove_prefix(comma == std::wstring_view::npos ? data.size() : comma + 1);
    // Tolerates a trailing comma or a doubled one.
    if (item.empty()) continue;
    unsigned b = 0;
    if (item.size() > 2 || std::swscanf(std::wstring(item).c_str(), L"%x", &b) != 1) return std::nullopt;
    bytes.push_back(b);
  }
  std::wstring text;
  // Bytes pair up low first: 43,00,3a,00,00,00 gives "C:" and stops at the zero. An unpaired last
  // byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const wchar_t c = static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == L'\0') break;
    text += c;
  }
  return text;
}

std::optional<StartValue> RegValue(const SettingInfo& info, std::wstring_view data) {
  StartValue value{info.value_name, info.type, {}, 0};
  if (info.type == SettingType::Text) {
    if (data.starts_with(L'"')) {
      auto text = Quoted(data);
      // Quoted has moved data past the closing quote, so only blanks may be left.
      if (!text || !Trim(data).empty()) return std::nullopt;
      value.text = std::move(*text);
      return value;
    }
    for (std::wstring_view prefix : {L"hex(1):", L"hex(2):"})
      if (data.starts_with(prefix)) {
        auto text = HexText(data.substr(prefix.size()));
        if (!text) return std::nullopt;
        value.text = std::move(*text);
        return value;
      }
    return std::nullopt;
  }
  // Six characters of "dword:" and eight digits make 14.
  if (!data.starts_with(L"dword:") || data.size() != 14) return std::nullopt;
  unsigned long n = 0;
  wchar_t* end = nullptr;
  // wcstoul needs a terminated string, which a view does not promise. It must consume all the
  // digits: "0000000a" gives 10, "0000000g" is refused.
  const std::wstring digits(data.substr(6));
  n = std::wcstoul(digits.c_str(), &end, 16);
  if (end != digits.c_str() + digits.size()) return std::nullopt;
  value.number = info.type == SettingType::YesNo ? (n != 0 ? 1 : 0) : static_cast<DWORD>(n);
  return value;
}

}  // namespace

std::optional<StartRequest> ParseRequest(std::wstring_view tail, std::wstring& error) {
  StartRequest request;
  while (!tail.empty()) {
    const std::size_t bar = tail.find(L'|');
    const std::wstring_view item = tail.substr(0, bar);
    tail.remove_prefix(bar == std::wstring_view::npos ? tail.size() : bar + 1);
    // The leading '|' yields an empty first item, which is skipped here.
    if (Trim(item).empty()) continue;
    // Only the first '=' separates, so a value may itself contain one.
    const std::size_t eq = item.find(L'=');
    if (eq == std::wstring_view::npos) {
      error = L"Unverständlich: „" + std::wstring(item) + L"“";
      return std::nullopt;
    }
    const std::wstring_view name = Trim(item.substr(0, eq));
    const std::wstring_view text = Trim(item.substr(eq + 1));
    // Comes before the name is looked at, so an empty value is skipped even under an unknown name.
    if (text.empty()) continue;
    if (name == L"@root") {
      request.machine = SameName(text, L"HKLM");
    } else if (name == L"@reg") {
      request.reg_file = text;
    } else if (const SettingInfo* info = FindSetting(name)) {
      auto value = FromProperty(*info, text, error);
      if (!value) return std::nullopt;
      // Duplicates are kept in the order given; SeedValues settles them.
      request.values.push_back(std::move(*value));
    } else {
      error = L"Keine Einstellung: „" + std::wstring(name) + L"“";
      return std::nullopt;
    }
  }
  return request;
}

std::optional<std::vector<StartValue>> ParseRegFile(std::string_view bytes, std::wstring& error) {
  const std::vector<std::wstring> lines = LogicalLines(Decode(bytes));
  // Blank lines may precede the header, but the header itself must match exactly, case included.
  auto first = std::find_if(lines.begin(), lines.end(), [](const std::wstring& l) { return !l.empty(); });
  if (first == lines.end() || (*first != L"Windows Registry Editor Version 5.00" && *first != L"REGEDIT4")) {
    error =
        L"Keine Registrierungsdatei (erste Zeile nicht „Windows Registry Editor Version 5.00“ oder "
        L"„REGEDIT4“)";
    return std::nullopt;
  }
  std::vector<StartValue> values;
  bool in_key = false;
  for (auto it = first + 1; it != lines.end(); ++it) {
    std::wstring_view line = *it;
    if (line.starts_with(L'[')) {
      // A section that deletes a key, "[-HKEY_...]", keeps its minus sign in the name and
      // therefore does not match.
      in_key = line.ends_with(L']') && IsStartwerteKey(line.substr(1, line.size() - 2));
      continue;
    }
    if (!in_key) continue;
    const auto name = Quoted(line);
    // Quoted has consumed the name, so the line now starts at the '='. The key's default value,
    // written "@=", has no quoted name and drops out here.
    if (!name || !line.starts_with(L'=')) continue;
    const SettingInfo* info = FindSetting(*name);
    if (!info) continue;
    if (auto value = RegValue(*info, Trim(line.substr(1)))) values.push_back(std::move(*value));
  }
  return values;
}

bool SeedValues(HKEY root, const std::wstring& key, const std::vector<StartValue>& values) {
  UniqueKey h;
  bool ok = true;
  std::vector<std::wstring> seen;
  for (const StartValue& value : values) {
    // Names are noted before anything is written, so a later duplicate is passed over even if
    // writing the first one failed.
    if (std::any_of(seen.begin(), seen.end(), [&](const std::wstring& s) { return SameName(s, value.name); }))
      continue;
    seen.push_back(value.name);
    // The key is opened at the first value, so an empty list creates nothing. Reading rights serve
    // the query below, writing rights the set.
    if (!h) {
      HKEY opened = nullptr;
      if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                          nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
      h.reset(opened);
    }
    // ERROR_FILE_NOT_FOUND is the one result that leads to a write; with any other the value is
    // left alone.
    if (RegQueryValueExW(h.get(), value.name.c_str(), nullptr, nullptr, nullptr, nullptr) !=
        ERROR_FILE_NOT_FOUND)
      continue;
    LSTATUS rc;
    if (value.type == SettingType::Text) {
      // The size counts bytes and includes the closing zero: three characters take (3 + 1) * 2 =
      // 8.
      rc = RegSetValueExW(h.get(), value.name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
    } else {
      rc = RegSetValueExW(h.get(), value.name.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value.number), sizeof value.number);
    }
    // One failure makes the result false, but the remaining values are still tried.
    ok = ok && rc == ERROR_SUCCESS;
  }
  return ok;
}

}  // namespace tandor
