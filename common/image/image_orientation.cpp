/*
 * Builds a new picture in upright dimensions, filling each pixel from the stored pixel that lands
 * there, then replaces the original. If allocation fails, the picture is left unchanged.
 */
#include "common/image/image_orientation.h"

#include <cstring>
#include <utility>

namespace qh {

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

void ApplyOrientation(RgbImage& picture, int orientation) {
  if (orientation < 2 || orientation > 8 || !picture.pixels) return;
  const int w = picture.width, h = picture.height;
  RgbImage upright;
  if (SwapsSides(orientation) ? !upright.Allocate(h, w) : !upright.Allocate(w, h)) return;
  for (int y = 0; y < upright.height; ++y) {
    uint8_t* out = upright.Row(y);
    for (int x = 0; x < upright.width; ++x, out += 3) {
      // The stored pixel that lands at (x, y) once upright.
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        // With w 4 and h 3 the upright picture is 3 wide and 4 high; its top-left pixel comes from
        // stored (0, 2), the bottom-left corner.
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(out, picture.Row(sy) + static_cast<size_t>(sx) * 3, 3);
    }
  }
  picture = std::move(upright);
}

}  // namespace qh
