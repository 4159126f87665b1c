/*
 * Decodes the first frame of a GIF held in memory through giflib and paints it as RGB onto the
 * picture's logical screen. DecodeGifFirstFrame opens the file with ReadFromMemory as giflib's
 * reader. SeekFirstImage then walks to the first image descriptor and keeps the transparent index.
 * ReadFrameIndexes reads that frame's rows, and Fill paints the whole screen with the background
 * colour before Compose draws the frame over it. GifHandle closes the giflib file on every return.
 */
#include "common/image/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qh {
namespace {

// Feeds giflib from memory.
struct MemoryInput {
  std::string_view data;
  size_t pos = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  // A negative length counts as zero, and a read near the end is shortened: with 10 bytes left and
  // 16 asked for, 10 are copied, so pos never passes data.size().
  size_t n = std::min(static_cast<size_t>(std::max(length, 0)), in->data.size() - in->pos);
  std::memcpy(buffer, in->data.data() + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Skips extension blocks up to the first image; the graphic control block in
// front of it names the frame's transparent colour (-1 for none).
bool SeekFirstImage(GifFileType* gif, int& transparent) {
  transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK;
    if (type != EXTENSION_RECORD_TYPE) return false;  // the picture ends without a frame
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    // block[0] is the block's length and must reach the byte at index 4; bit 0 of block[1] marks
    // transparency, and a later control block overrides an earlier one.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
      transparent = block[4];
    // The extension's remaining sub-blocks must be consumed before giflib can read the next
    // record.
    while (block) {
      if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
  }
}

// The frame's colour indexes, rows put back in order when they are interlaced.
bool ReadFrameIndexes(GifFileType* gif, int width, int height, std::vector<GifByteType>& indexes) {
  indexes.resize(static_cast<size_t>(width) * height);
  auto read_row = [&](int y) {
    return DGifGetLine(gif, indexes.data() + static_cast<size_t>(y) * width, width) == GIF_OK;
  };
  if (!gif->Image.Interlace) {
    for (int y = 0; y < height; ++y)
      if (!read_row(y)) return false;
    return true;
  }
  // Interlaced rows arrive in four passes: rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ...,
  // then the odd rows; a height of 5 is read as 0, 4, 2, 1, 3.
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass])
      if (!read_row(y)) return false;
  return true;
}

GifColorType BackgroundColour(const GifFileType* gif) {
  const ColorMapObject* map = gif->SColorMap;
  if (map && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < map->ColorCount)
    return map->Colors[gif->SBackGroundColor];
  return GifColorType{255, 255, 255};
}

void Fill(RgbImage& image, GifColorType c) {
  for (int y = 0; y < image.height; ++y) {
    uint8_t* px = image.Row(y);
    for (int x = 0; x < image.width; ++x, px += 3) {
      px[0] = c.Red;
      px[1] = c.Green;
      px[2] = c.Blue;
    }
  }
}

// Draws the frame at its place on the screen, clipped to it.
void Compose(const GifFileType* gif, const ColorMapObject* map, int transparent,
             const std::vector<GifByteType>& indexes, RgbImage& image) {
  const GifImageDesc& d = gif->Image;
  for (int fy = 0; fy < d.Height; ++fy) {
    const int y = d.Top + fy;
    // Rows only increase, so once one falls off the screen all later ones do too.
    if (y >= image.height) break;
    const GifByteType* src = indexes.data() + static_cast<size_t>(fy) * d.Width;
    for (int fx = 0; fx < d.Width; ++fx) {
      const int x = d.Left + fx;
      if (x >= image.width) break;
      // With no transparent colour this is -1, which no index byte equals.
      if (src[fx] == transparent) continue;
      const GifColorType c =
          src[fx] < map->ColorCount ? map->Colors[src[fx]] : GifColorType{0, 0, 0};
      uint8_t* px = image.Row(y) + static_cast<size_t>(x) * 3;
      px[0] = c.Red;
      px[1] = c.Green;
      px[2] = c.Blue;
    }
  }
}

}  // namespace

bool DecodeGifFirstFrame(std::string_view file, RgbImage& image) {
  MemoryInput input{file, 0};
  int error = 0;
  GifHandle gif(DGifOpen(&input, ReadFromMemory, &error));
  if (!gif) return false;
  int transparent = -1;
  if (!SeekFirstImage(gif.get(), transparent)) return false;
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  // Negative offsets are refused, so Compose never writes left of or above the screen.
  if (!map || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
    return false;
  if (int64_t{frame.Width} * frame.Height > kMaxPicturePixels) return false;
  // A screen of no size is taken to be the frame's own.
  const bool no_screen = gif->SWidth <= 0 || gif->SHeight <= 0;
  // With no screen size, a frame at left 10 and 50 wide gives a 60-pixel-wide picture whose first
  // 10 columns keep the background.
  if (!image.Allocate(no_screen ? frame.Left + frame.Width : gif->SWidth,
                      no_screen ? frame.Top + frame.Height : gif->SHeight))
    return false;
  std::vector<GifByteType> indexes;
  if (!ReadFrameIndexes(gif.get(), frame.Width, frame.Height, indexes)) return false;
  Fill(image, BackgroundColour(gif.get()));
  Compose(gif.get(), map, transparent, indexes, image);
  return true;
}

}  // namespace qh
