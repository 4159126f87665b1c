// Turning and mirroring a decoded picture to stand upright.
#pragma once

#include "common/image/rgb_image.h"

namespace qh {

// True when pictures of that orientation (1 to 8) have their width and
// height swapped once upright (orientations 5 to 8).
bool SwapsSides(int orientation);

// The picture turned and mirrored as its orientation says: 2 mirrored left
// to right, 3 turned half way, 4 mirrored top to bottom, 5 mirrored along the
// diagonal from the top left, 6 turned a quarter clockwise, 7 mirrored along
// the other diagonal, 8 turned a quarter anticlockwise. Orientation 1 and
// unknown values leave the picture as it is.
void ApplyOrientation(RgbImage& picture, int orientation);

}  // namespace qh
