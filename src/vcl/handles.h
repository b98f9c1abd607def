/*
 * Tells UniqueHandle, for windows, icons, menus and GDI objects, which value means empty and which
 * call releases the handle; the aliases at the end are the owning types built from these traits.
 */
#pragma once
#include <windows.h>

#include "handle_traits_win.h"

namespace tandor::vcl {

// DestroyWindow works only on the thread that created the window, so the owner must be released
// there.
struct HwndTraits : KeepsLastError {
  using type = HWND;
  static constexpr type Invalid() { return nullptr; }
  // A child may already be gone with its parent.
  static void Close(type h) noexcept {
    if (IsWindow(h)) DestroyWindow(h);
  }
};
struct IconTraits : KeepsLastError {
  using type = HICON;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { DestroyIcon(h); }
};
struct MenuTraits : KeepsLastError {
  using type = HMENU;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { DestroyMenu(h); }
};
// Fonts, brushes and bitmaps share DeleteObject. An object must be out of every DC before its
// owner goes.
template <typename Gdi>
struct GdiTraits : KeepsLastError {
  using type = Gdi;
  static constexpr type Invalid() { return nullptr; }
  static void Close(type h) noexcept { DeleteObject(h); }
};

using UniqueHwnd = UniqueHandle<HwndTraits>;
using UniqueIcon = UniqueHandle<IconTraits>;
using UniqueMenu = UniqueHandle<MenuTraits>;
using UniqueFont = UniqueHandle<GdiTraits<HFONT>>;
using UniqueBrush = UniqueHandle<GdiTraits<HBRUSH>>;
using UniqueBitmap = UniqueHandle<GdiTraits<HBITMAP>>;

}  // namespace tandor::vcl
