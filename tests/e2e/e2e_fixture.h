#pragma once
// What the end-to-end cases share: the case's folder with the simulator
// libraries, the seeded settings, the call log and the activity log.
#include <windows.h>
// after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "ui_driver.h"

namespace tandor::e2e {

namespace fs = std::filesystem;

inline constexpr wchar_t kSettingsKey[] = L"Software\\Ostwerk\\Tandor_CSV\\Startwerte";

// The worked example: a title line and two fixed-width records.
inline constexpr char kInventory[] = "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n";
inline constexpr char kInventoryCsv[] = "4711AB;3;L1\r\n12345678;10;X\r\n";

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A folder as the settings hold it: a Windows path ending in a backslash.
inline std::wstring FolderSetting(const fs::path& folder) {
  return fs::path(folder).make_preferred().wstring() + L"\\";
}

inline std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

// One line per library call, as the simulators write them.
class CallLog {
 public:
  explicit CallLog(const fs::path& file) {
    std::istringstream text(ReadBytes(file));
    for (std::string line; std::getline(text, line);) lines_.push_back(line);
  }
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // The first line at or after `from` that starts with `prefix`.
  size_t Find(const std::string& prefix, size_t from = 0) const {
    for (size_t i = from; i < lines_.size(); ++i)
      if (lines_[i].rfind(prefix, 0) == 0) return i;
    return kNone;
  }
  bool Has(const std::string& prefix) const { return Find(prefix) != kNone; }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (size_t at = Find(prefix); at != kNone; at = Find(prefix, at + 1)) ++n;
    return n;
  }
  const std::string& Line(size_t index) const { return lines_.at(index); }
  // What a call returned: the number after " = ".
  std::string Result(size_t index) const {
    const std::string& line = lines_.at(index);
    const size_t at = line.find(" = ");
    if (at == std::string::npos) return {};
    const size_t end = line.find(' ', at + 3);
    return line.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
  }
  std::string Text() const {
    std::string all;
    for (const auto& line : lines_) all += line + "\n";
    return all;
  }

 private:
  std::vector<std::string> lines_;
};

// The settings the exe loads at start-up, seeded for the USB worked example.
class Settings {
 public:
  using Value = std::variant<std::wstring, DWORD>;

  explicit Settings(const fs::path& backup) {
    values_ = {
        {L"Com_Port", L""},
        {L"Tandor_Datei", L"\\Daten\\INVENT.TXT"},
        {L"CSV_Datei", L""},
        {L"Pfad", L""},
        {L"Sicherungspfad", FolderSetting(backup)},
        {L"Export_Datei", L""},
        {L"Feldlaengen", L"Artikel=8\r\nMenge=5\r\nLager=4\r\n"},
        {L"Trennzeichen", L";"},
        {L"Dateiendung", L".csv"},
        {L"Dateiname", L""},
        {L"Wlan_port", L"4711"},
        {L"Suffix", L"INV_"},
        {L"Datei_loeschen", DWORD{1}},
        {L"Anfuehrzeichen", DWORD{0}},
        {L"Format_aendern", DWORD{1}},
        {L"Felderbezeichner", DWORD{0}},
        {L"Lockup", DWORD{0}},
        {L"DateiFormat", DWORD{0}},
        {L"Modus", DWORD{0}},
        {L"Interface", DWORD{0}},
        {L"Meldungen", DWORD{0}},
        {L"LockupDatei", L""},
        {L"Lockup_Geraet", L""},
        // Of "Weitere Einstellungen": as a missing value reads.
        {L"Vorhandene_Datei", DWORD{0}},
        {L"CSV_Ordner", DWORD{0}},
    };
  }
  Settings& Set(const std::wstring& name, Value value) {
    values_.at(name) = std::move(value);
    return *this;
  }
  // One of the settings added since, which the exe reads with its default
  // where the registry lacks it.
  Settings& Add(const std::wstring& name, Value value) {
    values_.insert_or_assign(name, std::move(value));
    return *this;
  }
  // Replaces whatever an earlier case or start left under the key.
  void Write() const {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    for (const auto& [name, value] : values_) {
      LSTATUS status;
      if (const auto* text = std::get_if<std::wstring>(&value)) {
        status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                                static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
      } else {
        const DWORD number = std::get<DWORD>(value);
        status = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                sizeof(number));
      }
      EXPECT_EQ(status, ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }

 private:
  std::map<std::wstring, Value> values_;
};

// The activity log of this user, where the exe keeps it.
inline fs::path ActivityLogFile() {
  PWSTR known = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) folder = known;
  CoTaskMemFree(known);
  return folder / "Ostwerk" / "Tandor_CSV" / "Tandor_CSV.log";
}

inline std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                      nullptr);
  return bytes;
}

// The lines of the activity log without their time stamps.
inline std::vector<std::string> ActivityLines() {
  std::vector<std::string> lines;
  std::string bytes = ReadBytes(ActivityLogFile());
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);  // the byte-order mark
  std::istringstream text(bytes);
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.size() > 20 ? line.substr(20) : line);
  }
  return lines;
}

// A fresh working folder holding the two simulator libraries, their root
// folder of terminals, a backup folder and an output folder.
class E2eFixture : public ::testing::Test {
 protected:
  E2eFixture()
      : folder_(fs::path(::testing::UnitTest::GetInstance()->current_test_info()->name()).wstring()),
        settings_(Backup()) {}

  void SetUp() override {
    for (const char* library : {TANDOR_SIM_TDPROTOCOL, TANDOR_SIM_COMMUNICATION}) {
      const fs::path source = HostPath(library);
      fs::copy_file(source, folder_.Path() / source.filename());
    }
    fs::create_directories(Root());
    fs::create_directories(Backup());
    fs::create_directories(Output());
    // The exe inherits it; the libraries then log into this case's folder.
    SetEnvironmentVariableW(L"TANDOR_SIM_ROOT", Root().wstring().c_str());
    fs::remove_all(ActivityLogFile().parent_path());
  }

  fs::path Root() const { return folder_.Path() / "terminals"; }
  fs::path Backup() const { return folder_.Path() / "Sicherung"; }
  fs::path Output() const { return folder_.Path() / "Ausgabe"; }
  CallLog Calls() const { return CallLog(Root() / "calls.log"); }
  CallLog CommCalls() const { return CallLog(Root() / "comm.log"); }

  void Start() {
    ASSERT_NO_FATAL_FAILURE(settings_.Write());
    exe_.emplace(ExePath(), folder_.Path());
    ASSERT_TRUE(exe_->Started()) << "CreateProcess error " << exe_->StartError();
  }

  // Until a line starting with `prefix` is in the log.
  bool WaitForCall(const std::string& prefix, DWORD timeout_ms = kTimeoutMs) const {
    return WaitFor([&] { return Calls().Has(prefix); }, timeout_ms);
  }

  // Ends the program as the tray menu does; it must leave with code 0.
  void Quit() {
    ASSERT_TRUE(WaitFor([&] { return exe_->ChooseBeenden(); })) << "the tray window is there";
    EXPECT_EQ(exe_->WaitForExit(), 0u);
  }

  TempFolder folder_;
  Settings settings_;
  // Destroyed first: a failing case still ends the process before its folder goes.
  std::optional<Process> exe_;
};

}  // namespace tandor::e2e
