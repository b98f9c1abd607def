/*
 * Shows the system's open dialog and returns the chosen path from a local buffer.
 */
#include "open_dialog.h"

#include <commdlg.h>

#include <vector>

namespace tandor::vcl {

std::optional<std::wstring> ChooseFileToOpen(HWND owner, const std::wstring& title,
                                             const std::wstring& folder) {
  // Long paths fit; the dialog refuses a longer one rather than cutting it.
  std::vector<wchar_t> file(32768, L'\0');
  // Pairs of label and pattern, closed by an empty string: the literal's own terminator supplies
  // the second null.
  static constexpr wchar_t kFilter[] = L"Alle Dateien (*.*)\0*.*\0";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilter;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = title.c_str();
  // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory, on which
  // relative paths depend.
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
  // Zero means a cancel or a failed dialog; both give nullopt.
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  file.back() = L'\0';
  return std::wstring(file.data());
}

}  // namespace tandor::vcl
