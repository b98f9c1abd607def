// The exe's icon shows the tray's terminal picture: the 32-pixel image of the
// icon resource, read from the built exe, equals TrayPictures()' first picture.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Unit1.h"
#include "handles.h"
#include "handle_traits_win.h"

namespace tandor {
namespace {

// Colour pixels of an icon as 0xAARRGGBB, top row first; empty when unreadable.
std::vector<std::uint32_t> Pixels(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  vcl::UniqueBitmap colour(info.hbmColor);
  vcl::UniqueBitmap mask(info.hbmMask);
  BITMAP bitmap{};
  if (!colour || !GetObjectW(colour.get(), sizeof(bitmap), &bitmap)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = bitmap.bmWidth;
  format.bmiHeader.biHeight = -bitmap.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<size_t>(bitmap.bmWidth) *
                                    static_cast<size_t>(bitmap.bmHeight));
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, colour.get(), 0, static_cast<UINT>(bitmap.bmHeight), pixels.data(),
                             &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != bitmap.bmHeight) return {};
  return pixels;
}

// The build's exe, seen from Wine: the host's root is drive Z:.
std::wstring ExePath() {
  std::wstring path = L"Z:" TANDOR_EXE_PATH;
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

TEST(AppIcon, ThirtyTwoPixelImageIsTheTrayPicture) {
  UniqueModule exe(
      LoadLibraryExW(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_TRUE(exe) << "cannot open the exe's resources";
  vcl::UniqueIcon icon(static_cast<HICON>(LoadImageW(exe.get(), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0)));
  ASSERT_TRUE(icon) << "no icon 1 of 32 pixels";
  const auto tray = TrayPictures();
  ASSERT_FALSE(tray.empty());

  const auto from_exe = Pixels(icon.get());
  const auto from_tray = Pixels(tray.front().get());
  ASSERT_EQ(from_exe.size(), 32u * 32u);
  EXPECT_EQ(from_exe, from_tray);
}

}  // namespace
}  // namespace tandor
