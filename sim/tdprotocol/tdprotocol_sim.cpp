// Simulated terminal protocol library: terminals are folders under a root
// folder, every call is logged, and per-terminal settings inject faults.
// See sim/README.md for the folder and settings conventions.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library_abi.h"

namespace {

using tandor::DirEntry;
using tandor::Handle32;
using tandor::NotifyTarget;
using Word = std::int32_t;
using UWord = std::uint32_t;

// An ordinary failure, such as a missing file or an unknown handle, as opposed to a call whose
// arguments break the library's contract. The second kind also gets a VIOLATION line in the log,
// so a test can tell the two apart.
constexpr Word kFailed = 1;
constexpr Word kViolation = 2;
// The exit code of a process ended by crash_after or crash_in.
constexpr UINT kCrashExitCode = 86;
constexpr char kUsbName[] = "Tandor USB";

// Set by DllMain when the library is loaded. Root finds the library's folder through it, and the
// watcher thread gives its reference back with it.
HMODULE g_module = nullptr;

// ---------------------------------------------------------------- text helpers

bool EqualNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first, so the walk cannot run past the end of b. Only a to z are
  // folded; bytes beyond ASCII, umlauts among them, must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
           return up(x) == up(y);
         });
}

// Takes off '\r' too, so lines of a file with CR LF ends come out the same as with LF alone. Text
// of blanks only gives an empty string.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string Quoted(const char* s) {
  return s ? "\"" + std::string(s) + "\"" : "null";
}

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// ---------------------------------------------------------------- files

bool IsDirectory(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  // The value for a missing path has all bits set, the directory bit among them, so it must be
  // ruled out before the bit is tested.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

struct Found {
  std::string name;
  bool directory = false;
  std::uint32_t size = 0;
};

// Entries of a folder, sorted by name, without "." and "..".
std::vector<Found> ListFolder(const std::string& folder) {
  std::vector<Found> found;
  WIN32_FIND_DATAA data;
  const HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    found.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, data.nFileSizeLow});
  } while (FindNextFileA(h, &data));
  FindClose(h);
  // Sorted by byte value, so listings and announcements come in the same order whatever order the
  // file system returns; upper case sorts before lower case.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  return found;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Sharing for reading only: the open fails while another process has the file open for writing.
  // A message still being written is thus left for a later poll.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(h);
  return bytes;
}

// The first count bytes of from, written to to as a failed copy would leave them.
bool WritePart(const std::string& from, const char* to, std::size_t count) {
  const auto bytes = ReadWholeFile(from);
  if (!bytes) return false;
  // An existing local file is emptied first, so what remains is exactly the part written here.
  const HANDLE h = CreateFileA(to, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(h, bytes->data(), static_cast<DWORD>(std::min(count, bytes->size())), &written, nullptr);
  CloseHandle(h);
  return ok != 0;
}

// ---------------------------------------------------------------- root, log, settings

std::string Root() {
  // Looked up anew on each call and not kept, so a change of the variable within the process takes
  // effect at once.
  char env[MAX_PATH * 4];
  const DWORD n = GetEnvironmentVariableA("TANDOR_SIM_ROOT", env, sizeof env);
  // When the buffer is too small the call returns the size it would need, so n must be below the
  // buffer's size as well as above 0.
  if (n > 0 && n < sizeof env) return env;
  char self[MAX_PATH * 4];
  const DWORD m = GetModuleFileNameA(g_module, self, sizeof self);
  std::string dir(self, m < sizeof self ? m : 0);
  // Cuts the library's own file name: C:\app\sim.dll gives C:\app, and the root becomes
  // C:\app\terminals.
  dir.erase(dir.find_last_of("\\/") == std::string::npos ? 0 : dir.find_last_of("\\/"));
  return dir + "\\terminals";
}

std::mutex g_log_mutex;

// Open, append, close: other processes may append to the same log.
void Log(const std::string& line) {
  // Keeps the threads of this process apart. Between processes the append-only access does the
  // work: each write goes to the end of the file at that moment.
  std::lock_guard lock(g_log_mutex);
  const HANDLE h = CreateFileA((Root() + "\\calls.log").c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without a log the call goes on: logging must not change what a simulated call returns.
  if (h == INVALID_HANDLE_VALUE) return;
  // Line and line end go out in one write, so another process cannot put its own line between
  // them.
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

// Logs the broken rule and returns the code for it. Exports log their own line afterwards, so in
// the log the reason stands above the call it belongs to.
Word Violation(const char* operation, const std::string& why) {
  Log(std::string("VIOLATION ") + operation + ": " + why);
  return kViolation;
}

// key=value lines; ';' or '#' starts a comment line; keys without case.
class Settings {
 public:
  // Reads the file at each construction. Since the exports build a Settings per call, a test can
  // change sim.ini between two calls without a restart. No file means no settings.
  explicit Settings(const std::string& folder) {
    const auto text = ReadWholeFile(folder + "\\sim.ini");
    if (!text) return;
    std::size_t start = 0;
    while (start < text->size()) {
      auto end = text->find('\n', start);
      // The last line counts even without a line end.
      if (end == std::string::npos) end = text->size();
      const std::string line = Trim(text->substr(start, end - start));
      start = end + 1;
      const auto eq = line.find('=');
      if (line.empty() || line[0] == ';' || line[0] == '#' || eq == std::string::npos) continue;
      // Split at the first '=', so a value may hold further ones.
      values_.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
  }
  std::optional<std::string> Text(const std::string& key) const {
    // The first line with the key wins when it is given twice.
    for (const auto& [k, v] : values_) {
      if (EqualNoCase(k, key)) return v;
    }
    return std::nullopt;
  }
  std::optional<Word> Number(const std::string& key) const {
    const auto v = Text(key);
    if (!v) return std::nullopt;
    // Base 0 takes 0x10 as 16 and 010 as 8, and text that is no number as 0. A key set to 0 is
    // still a number given: TD_FileDelete=0 makes the delete report success and leave the file in
    // place.
    return static_cast<Word>(std::strtol(v->c_str(), nullptr, 0));
  }
  // Words do not switch a flag on: "yes" reads as 0, "1" as set.
  bool Flag(const std::string& key) const { return Number(key).value_or(0) != 0; }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

// Root crash_after=<operation> ends the process hard right after that call
// has done its work and been logged; crash_in=<operation> inside the call,
// before its work, as a power cut or a killed process would end it. The line
// is taken out of sim.ini first, so the next start runs on; where it cannot be
// taken out, the process is not ended (never a crash loop).
enum class CrashPoint { kIn, kAfter };

// Called by the exports at fixed points, with kIn after the argument checks and with kAfter once
// the result is logged. It returns normally unless the root's sim.ini names this operation.
void CrashIfNamed(CrashPoint point, const char* operation) {
  const char* key = point == CrashPoint::kIn ? "crash_in" : "crash_after";
  const std::string said = std::string("CRASH ") + (point == CrashPoint::kIn ? "in " : "after ") + operation;
  const std::string ini = Root() + "\\sim.ini";
  const auto named = Settings(Root()).Text(key);
  if (!named || !EqualNoCase(*named, operation)) return;
  const auto text = ReadWholeFile(ini);
  if (!text) return;
  std::string kept;
  std::size_t start = 0;
  while (start < text->size()) {
    auto end = text->find('\n', start);
    // The line end stays part of the line, so the lines kept are written back byte for byte,
    // comments and blank lines included.
    end = end == std::string::npos ? text->size() : end + 1;
    const std::string line = text->substr(start, end - start);
    start = end;
    const auto eq = line.find('=');
    // Every line with the key is dropped, not just the one that was read; a second one would end
    // the process again at the next start.
    if (eq != std::string::npos && EqualNoCase(Trim(line.substr(0, eq)), key)) continue;
    kept += line;
  }
  // Written to a file beside it, flushed, then moved over the old one. If a step fails, sim.ini
  // still holds its old contents.
  const std::string fresh = ini + ".neu";
  const HANDLE h =
      CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const bool ok = h != INVALID_HANDLE_VALUE &&
                  WriteFile(h, kept.data(), static_cast<DWORD>(kept.size()), &written, nullptr) &&
                  written == kept.size() && FlushFileBuffers(h);
  // Closed before the move, because the handle was opened without sharing and would block the
  // rename.
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok || !MoveFileExA(fresh.c_str(), ini.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(fresh.c_str());
    Log(said + " refused: sim.ini not rewritten");
    return;
  }
  // Logged before the end, since nothing after the next line runs.
  Log(said);
  // Ends the process without running destructors or telling the loaded libraries, so whatever the
  // program had not yet written is lost, as in a real crash.
  TerminateProcess(GetCurrentProcess(), kCrashExitCode);
}

// ---------------------------------------------------------------- state

enum class Kind { kBluetooth = 1, kUsb = 2, kListener = 3, kWlan = 4 };

struct Connection {
  Kind kind;
  std::string folder;  // the terminal's folder; empty for the listener
  // Filled for a listener only. It is a copy of what the caller passed to TD_Open, so the caller's
  // structure may go once that call returns.
  NotifyTarget target{};
};

// Shared by the exports, on whatever thread they are called, and the watcher thread. Every access
// goes through the mutex, and no function here posts a message or waits while holding it.
struct State {
  std::mutex mutex;
  std::map<Handle32, Connection> connections;
  // Starts above 0 because TD_Open returns 0 for failure. It counts up and does not reuse the
  // number of a closed connection, so a stale handle is found to be unknown.
  Handle32 next_handle = 0x101;
  // Registration: where texts go, and whether a listener announces WLAN terminals.
  std::uint32_t text_window = 0;
  std::optional<Handle32> listener;
  std::map<UWord, std::string> texts;
  UWord next_text = 1;
  HANDLE stop = nullptr;  // set while the watcher thread runs
};

State& S() {
  // Built at the first call, which C++ makes once even when several threads arrive together.
  static State state;
  return state;
}

Handle32 AddConnection(Connection c) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const Handle32 h = s.next_handle++;
  s.connections.emplace(h, std::move(c));
  return h;
}

// Returns a copy, so the caller can go on with the folder after the lock is released, even if
// another thread closes the handle meanwhile.
std::optional<Connection> FindConnection(Handle32 h) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const auto it = s.connections.find(h);
  if (it == s.connections.end()) return std::nullopt;
  return it->second;
}

// A terminal path such as \Daten\INVENT.TXT inside a terminal folder, each
// component matched without case; a missing last component keeps its spelling
// (a file to be created). Null for components that would leave the folder.
std::optional<std::string> Resolve(const std::string& folder, const char* remote) {
  std::string path = folder;
  std::string rest = remote;
  std::size_t start = 0;
  while (start <= rest.size()) {
    auto end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    start = end + 1;
    // Leading, doubled and trailing backslashes give empty parts, which are skipped:
    // \Daten\INVENT.TXT walks Daten, then INVENT.TXT. An empty path gives the terminal's own
    // folder.
    if (part.empty()) continue;
    // Checked before the part is joined to the path, so "..", a drive or a forward slash cannot
    // lead out of the terminal's folder.
    if (part == "." || part == ".." || part.find_first_of("/:") != std::string::npos) return std::nullopt;
    std::string actual = part;
    // A folder that does not exist lists as empty, so the parts below it keep their spelling as
    // well. Callers test the finished path themselves or let the file call fail on it.
    for (const auto& f : ListFolder(path)) {
      if (EqualNoCase(f.name, part)) {
        actual = f.name;
        break;
      }
    }
    path += "\\" + actual;
  }
  return path;
}

// The device shows 8.3 names: longer parts are cut, case is kept as stored.
DirEntry ToEntry(const Found& f) {
  DirEntry e{};
  // The last dot divides name and extension, so A.B.TXT has the name part A.B. Without a dot, npos
  // makes the name part the whole string and the extension empty.
  const auto dot = f.name.rfind('.');
  const std::string base = f.name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : f.name.substr(dot + 1);
  // A shorter name leaves the zeros of the entry behind it. A name that fills the field has no
  // terminating zero, so readers must go by the field's size.
  std::memcpy(e.name, base.data(), std::min<std::size_t>(base.size(), sizeof e.name));
  std::memcpy(e.ext, ext.data(), std::min<std::size_t>(ext.size(), sizeof e.ext));
  e.rest[0] = 0x20;  // archive attribute
  // Copied as bytes because the size begins at an odd place in the entry, right after the
  // attribute byte.
  std::memcpy(e.rest + 1, &f.size, sizeof f.size);
  return e;
}

// The simulation's own files. TD_DirList hides them at the top of a terminal's folder, where they
// are looked for; the same names deeper down are ordinary files.
bool IsControlFile(const std::string& name) {
  return EqualNoCase(name, "sim.ini") || EqualNoCase(name, "announce");
}

// ---------------------------------------------------------------- background announcements

void AnnounceWlanTerminals(const NotifyTarget& target) {
  const std::string wlan = Root() + "\\wlan";
  for (const auto& f : ListFolder(wlan)) {
    if (!f.directory) continue;
    const std::string folder = wlan + "\\" + f.name;
    const std::string marker = folder + "\\announce";
    // Deleting the marker claims the announcement, so one marker gives one connection. If the
    // delete fails, the marker stays and the next poll tries again.
    if (!IsFile(marker) || !DeleteFileA(marker.c_str())) continue;
    // The connection is entered before the message goes out, so the handle is already known when
    // the window receives it and calls back.
    const Handle32 h = AddConnection({Kind::kWlan, folder, {}});
    const BOOL posted = PostMessageA(static_cast<HWND>(ULongToHandle(target.window)), target.connect_message,
                                     0, static_cast<LPARAM>(h));
    Log("POST " + Hex(target.connect_message) + " wlan\\" + f.name + " handle=" + std::to_string(h) +
        (posted ? "" : " (not posted)"));
  }
}

void AnnounceTexts(std::uint32_t window) {
  const std::string folder = Root() + "\\messages";
  for (const auto& f : ListFolder(folder)) {
    // Lets a test write a message under a .tmp name and rename it when complete, without the
    // watcher taking it half written.
    if (f.directory || (f.name.size() >= 4 && EqualNoCase(f.name.substr(f.name.size() - 4), ".tmp")))
      continue;
    const std::string path = folder + "\\" + f.name;
    auto text = ReadWholeFile(path);
    // A file that cannot be read or removed is left for the next poll. Posting it without removing
    // it would announce the same text again and again.
    if (!text || !DeleteFileA(path.c_str())) continue;
    UWord id;
    {
      State& s = S();
      std::lock_guard lock(s.mutex);
      id = s.next_text++;
      // Stored before the post, since the message carries the id alone and TD_MSGReceive looks the
      // text up by it. The lock ends with this block, before the post and the log.
      s.texts[id] = std::move(*text);
    }
    const BOOL posted =
        PostMessageA(static_cast<HWND>(ULongToHandle(window)), tandor::WM_TERMINAL_TEXT, id, 0);
    Log("POST " + Hex(tandor::WM_TERMINAL_TEXT) + " messages\\" + f.name + " id=" + std::to_string(id) +
        (posted ? "" : " (not posted)"));
  }
}

// Polls for announcements until stop is set; owns stop and closes it.
DWORD WINAPI Watch(void* stop) {
  State& s = S();
  // One wait serves as poll interval and as stop signal: a timeout after 200 ms means another
  // round, anything else ends the loop.
  while (WaitForSingleObject(stop, 200) == WAIT_TIMEOUT) {
    std::uint32_t window;
    std::optional<NotifyTarget> target;
    {
      // Window and target are copied and the lock given up before announcing. Both announcing
      // functions take the same mutex further down, and it is not recursive, so holding it here
      // would hang the thread.
      std::lock_guard lock(s.mutex);
      window = s.text_window;
      if (s.listener) {
        const auto it = s.connections.find(*s.listener);
        if (it != s.connections.end()) target = it->second.target;
      }
    }
    if (target) AnnounceWlanTerminals(*target);
    if (window) AnnounceTexts(window);
  }
  CloseHandle(stop);
  // The thread holds its own reference on the library, so an unload waits for it.
  FreeLibraryAndExitThread(g_module, 0);
}

// Under s.mutex.
void StartWatcher(State& s) {
  // One watcher at a time: a second registration just changes the window, which the running thread
  // reads at its next round.
  if (s.stop) return;
  HMODULE self = nullptr;
  // Finding the module by an address inside it also adds a reference, which keeps the code loaded
  // while the thread runs in it.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&Watch), &self))
    return;
  // Starts unset and stays set once signalled.
  const HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE thread = stop ? CreateThread(nullptr, 0, Watch, stop, 0, nullptr) : nullptr;
  if (!thread) {
    if (stop) CloseHandle(stop);
    // No thread means nobody to give the reference back later, so it is returned here.
    FreeLibrary(self);
    return;
  }
  // Closing this handle does not end the thread; nothing here waits for it.
  CloseHandle(thread);
  s.stop = stop;
}

// Under s.mutex.
void StopWatcher(State& s) {
  if (!s.stop) return;
  // Does not wait for the thread: the caller holds the mutex, and the thread may need it to finish
  // its round, so waiting here would hang both. An announcement already under way can still go
  // out.
  SetEvent(s.stop);  // the thread closes it and ends on its own
  s.stop = nullptr;
  s.text_window = 0;
  s.listener.reset();
}

std::string OpenLine(Word kind, Word port, Word z1, Word z2, Word z3, Word z4, Word z5, Word flag,
                     const NotifyTarget* target) {
  std::string line = "TD_Open(" + std::to_string(kind) + ", " + std::to_string(port);
  for (Word z : {z1, z2, z3, z4, z5}) line += ", " + std::to_string(z);
  line += ", " + std::to_string(flag) + ", ";
  line += target ? "{" + Hex(target->window) + ", " + Hex(target->connect_message) + ", " +
                       Hex(target->other_message) + "}"
                 : "null";
  return line + ")";
}

std::string TerminalFolder(Word kind, Word port) {
  const std::string root = Root();
  // Kind 2, port 0 is the folder usb\0 under the root; kind 1, port 5 is com\5.
  if (kind == 2) return root + "\\usb\\" + std::to_string(port);
  return root + "\\com\\" + std::to_string(port);
}

}  // namespace

// ---------------------------------------------------------------- exports

extern "C" {

Word WINAPI TD_Prepare(Word mode) {
  const Word result = mode == 1 ? 0 : Violation("TD_Prepare", "mode " + std::to_string(mode) + ", not 1");
  Log("TD_Prepare(" + std::to_string(mode) + ") = " + std::to_string(result));
  return result;
}

Word WINAPI TD_USBEnumerate() {
  // Stays -1 when no terminal is there. The result is the highest number, not a count: folders 0
  // and 3 give 3.
  Word highest = -1;
  if (const auto forced = Settings(Root()).Number("usb_enumerate")) {
    highest = *forced;
  } else {
    for (const auto& f : ListFolder(Root() + "\\usb")) {
      // At most five digits, so the conversion cannot overflow; folders with other names are
      // passed over.
      const bool digits =
          !f.name.empty() && f.name.size() < 6 && f.name.find_first_not_of("0123456789") == std::string::npos;
      if (f.directory && digits) highest = std::max(highest, static_cast<Word>(std::atoi(f.name.c_str())));
    }
  }
  Log("TD_USBEnumerate() = " + std::to_string(highest));
  return highest;
}

Word WINAPI TD_USBNameLength() {
  // Counted without the terminating zero, which gives 10. TD_USBName expects this same number
  // back.
  const Word length = static_cast<Word>(sizeof kUsbName - 1);
  Log("TD_USBNameLength() = " + std::to_string(length));
  return length;
}

Word WINAPI TD_USBName(Word index, char* buffer, Word* length) {
  const Word expected = static_cast<Word>(sizeof kUsbName - 1);
  Word result = 0;
  if (!buffer || !length) {
    result = Violation("TD_USBName", "null buffer or length");
  } else if (*length != expected) {
    result =
        Violation("TD_USBName", "length " + std::to_string(*length) + ", not " + std::to_string(expected));
  } else {
    // Copies the terminating zero as well, 11 bytes for a length of 10, so the caller's buffer
    // needs one byte more than the length it states.
    std::memcpy(buffer, kUsbName, sizeof kUsbName);
  }
  Log("TD_USBName(" + std::to_string(index) + ", " + (length ? std::to_string(*length) : "null") +
      ") = " + std::to_string(result));
  return result;
}

UWord WINAPI TD_Open(Word kind, Word port, Word z1, Word z2, Word z3, Word z4, Word z5, Word flag,
                     NotifyTarget* target) {
  const std::string line = OpenLine(kind, port, z1, z2, z3, z4, z5, flag, target);
  Handle32 handle = 0;
  // Arguments are judged before anything is opened. This function returns a handle, so the code
  // from Violation is dropped and the caller sees just 0; the reason is in the log.
  if (z1 || z2 || z3 || z4 || z5) {
    Violation("TD_Open", "arguments 3 to 7 must be 0");
  } else if (kind == 1 || kind == 2) {
    const std::string folder = TerminalFolder(kind, port);
    if (flag != 1) {
      Violation("TD_Open", "flag " + std::to_string(flag) + " for kind " + std::to_string(kind) + ", not 1");
    } else if (target) {
      Violation("TD_Open", "a target for kind " + std::to_string(kind) + ", not null");
    } else if (port >= 0 && IsDirectory(folder) && !Settings(folder).Flag("open_refuse")) {
      handle = AddConnection({kind == 1 ? Kind::kBluetooth : Kind::kUsb, folder, {}});
    }
  } else if (kind == 3) {
    if (flag != 0) {
      Violation("TD_Open", "flag " + std::to_string(flag) + " for kind 3, not 0");
    } else if (!target) {
      Violation("TD_Open", "null target for kind 3");
    } else if (port > 0 && port < 65536) {
      handle = AddConnection({Kind::kListener, {}, *target});
    }
  } else {
    Violation("TD_Open", "kind " + std::to_string(kind));
  }
  Log(line + " = " + std::to_string(handle));
  CrashIfNamed(CrashPoint::kAfter, "TD_Open");
  return handle;
}

Word WINAPI TD_Close(UWord handle) {
  Word result = kFailed;
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (s.connections.erase(handle)) {
      result = 0;
      // True only for the listener last registered. Terminals it announced keep their connections
      // and must be closed one by one.
      if (s.listener == handle) StopWatcher(s);
    }
  }
  Log("TD_Close(" + std::to_string(handle) + ") = " + std::to_string(result));
  CrashIfNamed(CrashPoint::kAfter, "TD_Close");
  return result;
}

Word WINAPI TD_MSGRegister(UWord listener, UWord window) {
  const Settings root(Root());
  Word result = 0;
  State& s = S();
  if (!window) {
    result = Violation("TD_MSGRegister", "window 0");
  } else if (const auto forced = root.Number("TD_MSGRegister")) {
    result = *forced;
  } else {
    std::lock_guard lock(s.mutex);
    const auto it = s.connections.find(listener);
    const bool is_listener = it != s.connections.end() && it->second.kind == Kind::kListener;
    // Handle 0 is accepted only with the root setting. Texts are then announced, but no WLAN
    // terminals, as there is no target to post to.
    if (is_listener || (listener == 0 && root.Flag("msgregister_without_listener"))) {
      s.text_window = window;
      if (is_listener) s.listener = listener;
      // Called with the lock held, as it requires, and after the window is set, so the first round
      // already sees it.
      StartWatcher(s);
    } else {
      result = kFailed;
    }
  }
  Log("TD_MSGRegister(" + std::to_string(listener) + ", " + Hex(window) + ") = " + std::to_string(result));
  return result;
}

Word WINAPI TD_MSGReceive(UWord id, UWord* a, UWord* b, UWord* c, char* aux164, char* text100) {
  const Settings root(Root());
  Word result = 0;
  std::string text;
  // Nothing is taken out when an argument is refused, so the text can still be fetched by a
  // correct call.
  if (!a || !b || !c || !aux164 || !text100) {
    result = Violation("TD_MSGReceive", "null pointer argument");
  } else if (const auto forced = root.Number("TD_MSGReceive")) {
    result = *forced;
  } else {
    State& s = S();
    std::lock_guard lock(s.mutex);
    const auto it = s.texts.find(id);
    if (it == s.texts.end()) {
      result = kFailed;
    } else {
      text = std::move(it->second);
      // A text can be fetched once; a second call with the same id fails.
      s.texts.erase(it);
    }
  }
  // Also reached with a forced result of 0, which then hands out an empty text.
  if (result == 0) {
    std::memset(aux164, 0, tandor::kMsgReceiveAuxBytes);
    if (root.Flag("msg_unterminated")) {
      // Filled with '#' and left without a terminating zero, to show whether the caller bounds its
      // reading by the buffer's size.
      std::memset(text100, '#', tandor::kMsgReceiveTextBytes);
      std::memcpy(text100, text.data(), std::min<std::size_t>(text.size(), tandor::kMsgReceiveTextBytes));
    } else {
      // One byte is kept for the zero, so a longer text is cut. The length reported below is that
      // of the full text.
      const std::size_t n = std::min<std::size_t>(text.size(), tandor::kMsgReceiveTextBytes - 1);
      std::memcpy(text100, text.data(), n);
      text100[n] = '\0';
    }
    *a = id;
    *b = static_cast<UWord>(text.size());
    *c = 0;
  }
  Log("TD_MSGReceive(" + std::to_string(id) + ") = " + std::to_string(result) +
      (result == 0 ? " " + Quoted(text.c_str()) : ""));
  return result;
}

Word WINAPI TD_DirList(UWord handle, const char* directory, Word* count, char* buffer, Word* size) {
  // Built first because count and size are changed below, and the log is to show their values on
  // entry.
  const std::string line = "TD_DirList(" + std::to_string(handle) + ", " + Quoted(directory) + ", " +
                           (count ? std::to_string(*count) : "null") + ", " +
                           (size ? std::to_string(*size) : "null") + ")";
  Word result = 0;
  Word listed = 0;
  const auto connection = FindConnection(handle);
  if (!directory || !count || !buffer || !size) {
    result = Violation("TD_DirList", "null pointer argument");
  } else if (*count != 1) {
    result = Violation("TD_DirList", "count " + std::to_string(*count) + " on entry, not 1");
  } else if (*size != tandor::kDirListBytes) {
    result = Violation("TD_DirList", "size " + std::to_string(*size) + " on entry, not 1024");
  } else if (std::any_of(buffer, buffer + tandor::kDirListBytes, [](char ch) { return ch != 0; })) {
    result = Violation("TD_DirList", "buffer not zero-filled");
  } else if (!connection || connection->kind == Kind::kListener) {
    result = kFailed;
  } else if (const Settings ini(connection->folder); ini.Number("TD_DirList")) {
    // The forced result leaves count, buffer and size as the caller set them.
    result = *ini.Number("TD_DirList");
  } else if (const auto path = Resolve(connection->folder, directory); !path || !IsDirectory(*path)) {
    result = kFailed;
  } else {
    const auto omit = ini.Text("dirlist_omit");
    // Compared without case, as Resolve does; true when the directory asked for is the terminal's
    // own folder.
    const bool at_top = EqualNoCase(*path, connection->folder);
    for (const auto& f : ListFolder(*path)) {
      if (f.directory || (omit && EqualNoCase(f.name, *omit)) || (at_top && IsControlFile(f.name))) continue;
      // Further files are left out silently, so the entries cannot run past the buffer.
      if (listed == tandor::kDirListMaxEntries) break;
      const DirEntry e = ToEntry(f);
      std::memcpy(buffer + listed * sizeof(DirEntry), &e, sizeof e);
      ++listed;
    }
    *size = listed * static_cast<Word>(sizeof(DirEntry));
    *count = ini.Number("dirlist_count").value_or(listed);
  }
  Log(line + " = " + std::to_string(result) + (result == 0 ? " count=" + std::to_string(*count) : ""));
  CrashIfNamed(CrashPoint::kAfter, "TD_DirList");
  return result;
}

Word WINAPI TD_FileDownload(UWord handle, const char* remote, const char* local, Word flag) {
  const std::string line = "TD_FileDownload(" + std::to_string(handle) + ", " + Quoted(remote) + ", " +
                           Quoted(local) + ", " + std::to_string(flag) + ")";
  Word result = 0;
  const auto connection = FindConnection(handle);
  // The checks run from the call's form to the terminal's state: arguments, crash_in, handle,
  // forced result, path, and the file work last. A wrong call is thus reported as a violation even
  // on an unknown handle.
  if (!remote || !local) {
    result = Violation("TD_FileDownload", "null path");
  } else if (flag != 0) {
    result = Violation("TD_FileDownload", "flag " + std::to_string(flag) + ", not 0");
  } else if (CrashIfNamed(CrashPoint::kIn, "TD_FileDownload");
             !connection || connection->kind == Kind::kListener) {
    result = kFailed;
  } else if (const Settings ini(connection->folder); ini.Number("TD_FileDownload")) {
    // Returned before any file is touched, so a forced 0 reports a download that left no local
    // file.
    result = *ini.Number("TD_FileDownload");
  } else if (const auto path = Resolve(connection->folder, remote); !path || !IsFile(*path)) {
    result = kFailed;
  } else {
    // A slow link: at most a minute, so a forgotten setting cannot hang a test run.
    if (const auto delay = ini.Number("download_delay_ms"); delay && *delay > 0)
      Sleep(std::min<Word>(*delay, 60000));
    if (const auto part = ini.Number("download_partial"); part && *part >= 0) {
      // The part stays on disk while the call reports failure, as with a link lost midway. 0 is a
      // valid setting and leaves an empty file.
      WritePart(*path, local, static_cast<std::size_t>(*part));
      result = kFailed;
    } else if (!ini.Flag("download_no_write")) {
      // FALSE lets the copy replace an existing local file. With download_no_write this is skipped
      // and 0 is returned without a file.
      result = CopyFileA(path->c_str(), local, FALSE) ? 0 : kFailed;
    }
  }
  Log(line + " = " + std::to_string(result));
  // Comes after the log line, so the log shows the download as done before the process ends.
  CrashIfNamed(CrashPoint::kAfter, "TD_FileDownload");
  return result;
}

Word WINAPI TD_FileDelete(UWord handle, const char* remote) {
  const std::string line = "TD_FileDelete(" + std::to_string(handle) + ", " + Quoted(remote) + ")";
  Word result = 0;
  const auto connection = FindConnection(handle);
  if (!remote) {
    // Returned before crash_in is looked at, so a refused call does not use up the setting.
    result = Violation("TD_FileDelete", "null path");
  } else if (CrashIfNamed(CrashPoint::kIn, "TD_FileDelete");
             !connection || connection->kind == Kind::kListener) {
    result = kFailed;
  } else if (const Settings ini(connection->folder); ini.Number("TD_FileDelete")) {
    // With a forced failure the file stays on the terminal, and the next listing shows it again.
    result = *ini.Number("TD_FileDelete");
  } else if (const auto path = Resolve(connection->folder, remote); !path || !DeleteFileA(path->c_str())) {
    result = kFailed;
  }
  Log(line + " = " + std::to_string(result));
  CrashIfNamed(CrashPoint::kAfter, "TD_FileDelete");
  return result;
}

Word WINAPI TD_FileUpload(UWord handle, const char* local, const char* remote, Word flag1, Word flag2) {
  const std::string line = "TD_FileUpload(" + std::to_string(handle) + ", " + Quoted(local) + ", " +
                           Quoted(remote) + ", " + std::to_string(flag1) + ", " + std::to_string(flag2) + ")";
  Word result = 0;
  const auto connection = FindConnection(handle);
  if (!remote || !local) {
    result = Violation("TD_FileUpload", "null path");
  } else if (flag1 != 1 || flag2 != 0) {
    result = Violation("TD_FileUpload",
                       "flags " + std::to_string(flag1) + ", " + std::to_string(flag2) + ", not 1, 0");
  } else if (CrashIfNamed(CrashPoint::kIn, "TD_FileUpload");
             !connection || connection->kind == Kind::kListener) {
    result = kFailed;
  } else if (const Settings ini(connection->folder); ini.Number("TD_FileUpload")) {
    result = *ini.Number("TD_FileUpload");
  } else if (const auto path = Resolve(connection->folder, remote);
             !path || !CopyFileA(local, path->c_str(), FALSE)) {
    // Reached too when the target folder is missing: the path resolves, but the copy has nowhere
    // to go. A new file gets the spelling the caller gave, an existing one is replaced under its
    // stored name.
    result = kFailed;
  }
  Log(line + " = " + std::to_string(result));
  CrashIfNamed(CrashPoint::kAfter, "TD_FileUpload");
  return result;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Has to be set before any export runs, since logging already needs the root folder. Loading
    // does nothing more; the watcher starts with the first registration.
    g_module = instance;
    // Thread starts and ends mean nothing to this library, so it asks not to be called for them.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

}  // extern "C"
