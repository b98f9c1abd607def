#include <array>
#include <cstdint>

#include "Unit1.h"

namespace tandor {
namespace {

constexpr int kSize = 32;
using Pixels = std::array<std::uint32_t, kSize * kSize>;  // 0xAARRGGBB, top row first

void Fill(Pixels& p, int left, int top, int right, int bottom, std::uint32_t colour) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) p[static_cast<size_t>(y * kSize + x)] = colour;
}

// A handheld terminal whose screen shows a barcode; the second picture adds
// the red scan line, so the alternation reads as scanning.
Pixels Terminal(bool scanning) {
  Pixels p{};
  Fill(p, 8, 1, 24, 31, 0xFF2B3A4A);                                                // body
  Fill(p, 10, 4, 22, 16, 0xFFE8F4E8);                                               // screen
  for (int x : {11, 12, 14, 16, 17, 19, 20}) Fill(p, x, 6, x + 1, 14, 0xFF101010);  // bars
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const int x = 11 + col * 4;
      const int y = 19 + row * 4;
      Fill(p, x, y, x + 3, y + 2, 0xFFB8C4D0);  // keys
    }
  if (scanning) Fill(p, 9, 9, 23, 11, 0xFFE02020);
  return p;
}

vcl::UniqueIcon MakeIcon(const Pixels& pixels) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = kSize;
  header.bV5Height = -kSize;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  vcl::UniqueBitmap colour(
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) return {};
  std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
  vcl::UniqueBitmap mask(CreateBitmap(kSize, kSize, 1, 1, nullptr));
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  return vcl::UniqueIcon(CreateIconIndirect(&info));
}

}  // namespace

std::vector<vcl::UniqueIcon> TrayPictures() {
  std::vector<vcl::UniqueIcon> pictures;
  for (bool scanning : {false, true})
    if (auto icon = MakeIcon(Terminal(scanning))) pictures.push_back(std::move(icon));
  return pictures;
}

}  // namespace tandor
