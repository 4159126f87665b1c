// Makes one thumbnail (of a picture or a video) per run, the way the
// server's thumbnail pool does for one request:
//   qh_thumbnail <picture> <width> <output.jpg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/image/thumbnail.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <picture> <width> <output.jpg>\n", argv[0]);
    return 2;
  }
  std::string jpeg;
  if (!qh::MakeMediaThumbnail(jpeg, argv[1], std::atoi(argv[2]))) {
    std::fprintf(stderr, "%s: no thumbnail\n", argv[1]);
    return 1;
  }
  FILE* out = std::fopen(argv[3], "wb");
  if (!out || std::fwrite(jpeg.data(), 1, jpeg.size(), out) != jpeg.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", argv[3]);
    return 1;
  }
  return 0;
}
