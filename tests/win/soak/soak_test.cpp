// Many ticks of the real window against the simulator libraries: a transfer
// every 10th tick, a text message every 50th. What the process holds after the
// warm-up must not grow with the number of ticks.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Unit1.h"
#include "station.h"
#include "application.h"
#include "recording_messages.h"
#include "ui_pump.h"

namespace tandor {
namespace {

namespace fsys = std::filesystem;

// One measurement of the process. A figure the system does not supply stays 0, which is why the
// test also checks two of them for being above 0.
struct Figures {
  DWORD handles = 0;
  DWORD user_objects = 0;
  DWORD gdi_objects = 0;
  DWORD windows = 0;
  SIZE_T private_bytes = 0;
};

// Wine answers 0 for the handle count: there, the handle values that name a
// handle are counted instead.
DWORD HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  // Handle values are multiples of 4, so this tries the 8191 values from 4 to 0x7FFC. The call
  // fails for a value that names no handle.
  for (ULONG_PTR value = 4; value < 0x8000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

// The process's windows, top-level and child: where GetGuiResources answers 0
// (Wine), the USER objects most likely to leak.
struct WindowTally {
  DWORD process = GetCurrentProcessId();
  DWORD windows = 0;
};

// EnumChildWindows visits the children of children as well, so there is no recursion here. TRUE
// keeps the enumeration going.
BOOL CALLBACK CountChild(HWND, LPARAM tally) {
  ++reinterpret_cast<WindowTally*>(tally)->windows;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM tally) {
  auto* t = reinterpret_cast<WindowTally*>(tally);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // EnumWindows lists the windows of all processes on the desktop; only those of this one count.
  if (owner == t->process) {
    ++t->windows;
    EnumChildWindows(window, CountChild, tally);
  }
  return TRUE;
}

DWORD WindowCount() {
  WindowTally tally;
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&tally));
  // Message-only windows are not top-level windows.
  for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) != nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == tally.process) ++tally.windows;
  }
  return tally.windows;
}

Figures Measure() {
  Figures f;
  const HANDLE self = GetCurrentProcess();
  f.handles = HandleCount();
  f.user_objects = GetGuiResources(self, GR_USEROBJECTS);
  f.gdi_objects = GetGuiResources(self, GR_GDIOBJECTS);
  f.windows = WindowCount();
  PROCESS_MEMORY_COUNTERS_EX memory{};
  // The size tells the call that it was handed the extended structure, which has PrivateUsage,
  // although the parameter's type is the older one.
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    // The same figure on Windows; Wine fills only the older field.
    f.private_bytes = memory.PrivateUsage > 0 ? memory.PrivateUsage : memory.PagefileUsage;
  }
  return f;
}

void Print(const char* when, int tick, const Figures& f) {
  std::printf("soak %-5s tick %6d: handles %lu, USER %lu, GDI %lu, windows %lu, private bytes %zu\n", when,
              tick, static_cast<unsigned long>(f.handles), static_cast<unsigned long>(f.user_objects),
              static_cast<unsigned long>(f.gdi_objects), static_cast<unsigned long>(f.windows),
              static_cast<size_t>(f.private_bytes));
  // Flushed at once, so a long run can be followed and the figures survive a crash.
  std::fflush(stdout);
}

// 10000 ticks unless the environment says otherwise, and never below 1000. Text that is no number
// reads as 0 and so gives 1000. The lower limit keeps the divisions by 10, 50 and 5 in the test
// well above zero.
int Ticks() {
  const char* text = std::getenv("TANDOR_SOAK_TICKS");
  const int ticks = text ? std::atoi(text) : 10000;
  return ticks >= 1000 ? ticks : 1000;
}

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string exe(path, n);
  return exe.substr(0, exe.find_last_of('\\') + 1);
}

// Plays the terminal of the text channel: one datagram to the channel's port.
class TextSender {
 public:
  TextSender() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  }
  ~TextSender() {
    closesocket(socket_);
    WSACleanup();
  }
  void Send(const std::string& text) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(2000);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(socket_, text.data(), static_cast<int>(text.size()), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

// A first line, then records for the layout 8 + 5 + 4: "4711AB  ", "3    " and "L1  " fill it
// exactly, while the second record ends after one character of its last field.
constexpr char kInventory[] = "INVENTUR\r\n4711AB  3    L1  \r\n1234567810   X\r\n";

TEST(Soak, HandlesObjectsAndMemoryStayFlatOverManyTicks) {
  const int ticks = Ticks();
  const int warm_up = ticks / 10;
  const fsys::path previous = fsys::current_path();
  const fsys::path folder =
      fsys::temp_directory_path() / ("tandor_soak_" + std::to_string(GetCurrentProcessId()));
  fsys::remove_all(folder);
  const fsys::path root = folder / "terminals";
  const fsys::path terminal = root / "usb" / "0" / "Daten";
  const fsys::path backup = folder / "Sicherung";
  fsys::create_directories(terminal);
  fsys::create_directories(backup);
  fsys::copy_file(ExeFolder() + "sim\\TDProtocol.dll", folder / "TDProtocol.dll");
  fsys::copy_file(ExeFolder() + "sim\\Communication.dll", folder / "Communication.dll");
  fsys::current_path(folder);
  SetEnvironmentVariableW(L"TANDOR_SIM_ROOT", root.wstring().c_str());
  vcl::Application().CancelTermination();

  test::RecordingMessages sink;
  int transfers = 0;
  int texts = 0;
  std::string errors;
  vcl::Application().OnException = [&](const std::wstring& text) {
    errors += std::string(text.begin(), text.end());
  };
  {
    Station station(&sink);
    ASSERT_TRUE(station.Started());
    TDorir& d = station.Form();
    d.SetText(SettingField::Source_Datei, L"\\Daten\\INVENT.TXT");
    d.SetText(SettingField::Sicherungspfad, backup.wstring() + L"\\");
    d.SetText(SettingField::Feldlaengen, L"Artikel=8\r\nMenge=5\r\nLager=4\r\n");
    d.SetText(SettingField::Wlan_port, L"4711");
    d.SetChecked(SettingField::Datei_loeschen, true);
    d.SetChecked(SettingField::Format_aendern, true);
    d.SetItemIndex(SettingField::Interface_Auswahl, 0);
    TextSender sender;

    Figures warm;
    for (int tick = 1; tick <= ticks; ++tick) {
      const bool text_tick = tick % 50 == 25;
      d.SetChecked(SettingField::Meldungen, text_tick);
      station.TakeSettings();
      if (tick % 10 == 0) {
        std::ofstream(terminal / "INVENT.TXT", std::ios::binary) << kInventory;
      }
      d.Timer1Timer();
      if (tick % 10 == 0 && !fsys::exists(terminal / "INVENT.TXT")) {
        ++transfers;
        fsys::remove_all(backup);  // keeps the folder's listing small; the process holds nothing of it
        fsys::create_directories(backup);
      }
      if (text_tick) {
        const std::size_t before = sink.shown.size();
        sender.Send("4006381333931");
        if (test::PumpUntil([&] { return sink.shown.size() > before; }, 5000)) ++texts;
      }
      if (sink.shown.size() > 100) sink.shown.clear();
      // Measuring allocates once on its first call (seen on i686: 2 MB in
      // the next figure): that lands before the warm figure, not after it.
      if (tick == warm_up / 2) Measure();
      if (tick == warm_up) {
        warm = Measure();
        Print("warm", tick, warm);
      }
      if (tick % (ticks / 5) == 0) Print("", tick, Measure());
    }
    const Figures end = Measure();
    Print("end", ticks, end);
    std::printf("soak: %d ticks, %d transfers, %d text messages\n", ticks, transfers, texts);

    EXPECT_EQ(transfers, ticks / 10);
    EXPECT_EQ(texts, ticks / 50);
    EXPECT_TRUE(errors.empty()) << errors;
    // Fixed slack, whatever the number of ticks: a leak of one handle or one
    // object per transfer, or some hundred bytes per tick, exceeds it.
    EXPECT_LE(end.handles, warm.handles + 16);
    EXPECT_LE(end.user_objects, warm.user_objects + 8);
    EXPECT_LE(end.gdi_objects, warm.gdi_objects + 8);
    EXPECT_LE(end.windows, warm.windows + 4);
    EXPECT_GT(end.handles, 0u) << "the handle figure is measured";
    EXPECT_GT(end.private_bytes, 0u) << "the memory figure is measured";
    EXPECT_LE(end.private_bytes, warm.private_bytes + 2 * 1024 * 1024);
  }
  vcl::Application().OnException = nullptr;
  vcl::Application().CancelTermination();
  fsys::current_path(previous);
  std::error_code ignored;
  fsys::remove_all(folder, ignored);
}

}  // namespace
}  // namespace tandor
