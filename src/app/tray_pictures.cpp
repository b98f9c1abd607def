#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Unit1.h"
#include "gdi_guards.h"

namespace tandor {
namespace {

// The pictures are designed on a 32-pixel grid; app_icon.py draws the same
// rectangles for the exe's icon: change both together.
constexpr int kGrid = 32;
constexpr int kLargest = 256;

struct Rect {
  int left, top, right, bottom;
  std::uint32_t colour;  // 0xAARRGGBB
};

// A handheld terminal whose screen shows a barcode; the second picture adds
// the red scan line, so the alternation reads as scanning. Painted in order.
std::vector<Rect> Terminal(bool scanning) {
  std::vector<Rect> rects{{8, 1, 24, 31, 0xFF2B3A4A},                                         // body
                          {10, 4, 22, 16, 0xFFE8F4E8}};                                       // screen
  for (int x : {11, 12, 14, 16, 17, 19, 20}) rects.push_back({x, 6, x + 1, 14, 0xFF101010});  // bars
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const int x = 11 + col * 4;
      const int y = 19 + row * 4;
      rects.push_back({x, y, x + 3, y + 2, 0xFFB8C4D0});  // keys
    }
  if (scanning) rects.push_back({9, 9, 23, 11, 0xFFE02020});
  return rects;
}

// The terminal at rest with a warning triangle in its lower right corner: a
// dark rim, amber inside, and an exclamation mark. Rows of two pixels make
// the slopes.
std::vector<Rect> Warning() {
  std::vector<Rect> rects = Terminal(false);
  for (int row = 0; row < 7; ++row) {
    const int top = 17 + 2 * row;
    rects.push_back({23 - row - 1, top, 25 + row + 1, top + 2, 0xFF202020});  // rim
  }
  for (int row = 1; row < 7; ++row) {
    const int top = 17 + 2 * row;
    rects.push_back({23 - row + 1, top, 25 + row - 1, top + (row == 6 ? 1 : 2), 0xFFF2B400});  // amber
  }
  rects.push_back({23, 21, 25, 27, 0xFF202020});  // the mark
  rects.push_back({23, 28, 25, 30, 0xFF202020});  // its dot
  return rects;
}

double Overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// Each pixel takes its covered share of every rectangle, laid over what is
// below (rounded half to even, as app_icon.py does); at the grid's own size
// every share is whole.
std::vector<std::uint32_t> Render(const std::vector<Rect>& rects, int size) {
  const double scale = static_cast<double>(kGrid) / size;
  std::vector<std::uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (const Rect& rect : rects) {
        const double cover = Overlap(px * scale, (px + 1) * scale, rect.left, rect.right) *
                             Overlap(py * scale, (py + 1) * scale, rect.top, rect.bottom) / (scale * scale);
        if (cover <= 0) continue;
        r = cover * ((rect.colour >> 16) & 0xFF) + (1 - cover) * r;
        g = cover * ((rect.colour >> 8) & 0xFF) + (1 - cover) * g;
        b = cover * (rect.colour & 0xFF) + (1 - cover) * b;
        a = cover + (1 - cover) * a;
      }
      if (a <= 0) continue;
      auto byte = [](double v) { return static_cast<std::uint32_t>(std::min(255.0, std::nearbyint(v))); };
      pixels[static_cast<size_t>(py * size + px)] =
          byte(a * 255) << 24 | byte(r / a) << 16 | byte(g / a) << 8 | byte(b / a);
    }
  }
  return pixels;
}

vcl::UniqueIcon MakeIcon(const std::vector<std::uint32_t>& pixels, int size) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = size;
  header.bV5Height = -size;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  vcl::UniqueBitmap colour;
  {
    const vcl::WindowDc screen(nullptr);
    colour.reset(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                  nullptr, 0));
  }
  if (!colour || !bits) return {};
  std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
  vcl::UniqueBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  return vcl::UniqueIcon(CreateIconIndirect(&info));
}

}  // namespace

std::vector<vcl::UniqueIcon> TrayPictures(int size) {
  std::vector<vcl::UniqueIcon> pictures;
  if (size <= 0 || size > kLargest) return pictures;
  for (const auto& rects : {Terminal(false), Terminal(true), Warning()})
    if (auto icon = MakeIcon(Render(rects, size), size)) pictures.push_back(std::move(icon));
  // All or none: the warning must never take an alternating picture's place.
  if (pictures.size() != kTrayPictureCount) pictures.clear();
  return pictures;
}

}  // namespace tandor
