#include "common/image/image_resample.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qh {
namespace {

constexpr int kWeightBits = 14;
constexpr uint32_t kWeightOne = 1u << kWeightBits;
constexpr uint32_t kRounding = kWeightOne / 2;

// For every target index along one axis: the source indexes it covers and
// their weights, which sum to kWeightOne.
struct AxisTaps {
  std::vector<int> first;         // first source index of each target index
  std::vector<int> count;         // how many source indexes follow from there
  std::vector<uint32_t> weights;  // count weights per target index, max_count apart
  int max_count = 0;              // the widest span
};

// Exact integer geometry: source pixel j covers [j*target, (j+1)*target) and
// target pixel i covers [i*source, (i+1)*source) on a common scale.
AxisTaps BuildTaps(int source, int target) {
  AxisTaps taps;
  const int64_t s = source, t = target;
  taps.max_count = static_cast<int>((s + t - 1) / t) + 1;
  taps.first.resize(static_cast<size_t>(target));
  taps.count.resize(static_cast<size_t>(target));
  taps.weights.assign(static_cast<size_t>(target) * taps.max_count, 0);
  for (int64_t i = 0; i < t; ++i) {
    const int64_t lo = i * s, hi = (i + 1) * s;
    const int64_t first = lo / t, last = (hi - 1) / t;
    uint32_t* w = &taps.weights[static_cast<size_t>(i) * taps.max_count];
    uint32_t sum = 0;
    int largest = 0;
    for (int64_t j = first; j <= last; ++j) {
      int64_t overlap = std::min((j + 1) * t, hi) - std::max(j * t, lo);
      int k = static_cast<int>(j - first);
      w[k] = static_cast<uint32_t>(overlap * kWeightOne / s);
      sum += w[k];
      if (w[k] > w[largest]) largest = k;
    }
    w[largest] += kWeightOne - sum;
    taps.first[static_cast<size_t>(i)] = static_cast<int>(first);
    taps.count[static_cast<size_t>(i)] = static_cast<int>(last - first + 1);
  }
  return taps;
}

// One target row from the source rows it covers, at full source width. The
// loops run over whole rows so the compiler can vectorise them.
void BlendRows(const RgbImage& source, const AxisTaps& taps, int row, std::vector<uint32_t>& acc,
               uint8_t* out) {
  const size_t n = source.Stride();
  const int first = taps.first[static_cast<size_t>(row)];
  const int count = taps.count[static_cast<size_t>(row)];
  const uint32_t* w = &taps.weights[static_cast<size_t>(row) * taps.max_count];
  if (count == 1) {
    std::memcpy(out, source.Row(first), n);
    return;
  }
  const uint8_t* src = source.Row(first);
  for (size_t x = 0; x < n; ++x) acc[x] = w[0] * src[x];
  for (int k = 1; k < count; ++k) {
    src = source.Row(first + k);
    const uint32_t wk = w[k];
    for (size_t x = 0; x < n; ++x) acc[x] += wk * src[x];
  }
  for (size_t x = 0; x < n; ++x) out[x] = static_cast<uint8_t>((acc[x] + kRounding) >> kWeightBits);
}

// Narrows one row to the target width.
void BlendColumns(const uint8_t* in, const AxisTaps& taps, int width, uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* src = in + static_cast<size_t>(taps.first[static_cast<size_t>(x)]) * 3;
    const uint32_t* w = &taps.weights[static_cast<size_t>(x) * taps.max_count];
    uint32_t r = kRounding, g = kRounding, b = kRounding;
    for (int k = 0, count = taps.count[static_cast<size_t>(x)]; k < count; ++k, src += 3) {
      r += w[k] * src[0];
      g += w[k] * src[1];
      b += w[k] * src[2];
    }
    out[0] = static_cast<uint8_t>(r >> kWeightBits);
    out[1] = static_cast<uint8_t>(g >> kWeightBits);
    out[2] = static_cast<uint8_t>(b >> kWeightBits);
    out += 3;
  }
}

}  // namespace

bool ResampleArea(const RgbImage& source, int width, int height, RgbImage& target) {
  if (source.width <= 0 || source.height <= 0 || !target.Allocate(width, height)) return false;
  // Rows first: that pass touches every source sample and vectorises well; the
  // column pass then only sees the few target rows.
  const AxisTaps rows = BuildTaps(source.height, height);
  const AxisTaps columns = BuildTaps(source.width, width);
  std::vector<uint32_t> acc(source.Stride());
  std::vector<uint8_t> row(source.Stride());
  for (int y = 0; y < height; ++y) {
    if (width == source.width) {
      BlendRows(source, rows, y, acc, target.Row(y));
    } else {
      BlendRows(source, rows, y, acc, row.data());
      BlendColumns(row.data(), columns, width, target.Row(y));
    }
  }
  return true;
}

}  // namespace qh
