// The page-layout library over Tesseract: the text lines of the clip rectangle of a 1-bit page,
// split at wide gaps, clipped to the rectangle, at most the caller's maximum.
#include <algorithm>

#include "lexcore/recognisers.h"
#include "ocrengines/tess_layer.h"

namespace {
constexpr int kLayoutMargin = 16;
constexpr int kInvertedShare = 500;  // per thousand black pixels
}  // namespace

LEXCORE_API int32_t AutoLayout(LayoutParams* params) {
  if (params == nullptr || params->bitRows == nullptr || params->width <= 0 ||
      params->height <= 0 || params->maximum < 0 || (params->maximum > 0 && !params->regions))
    return 1;
  params->count = 0;
  ocrtess::Box area{0, 0, params->width, params->height};
  if (params->clip != nullptr)  // the clip rectangle's right and bottom are inclusive
    area = {params->clip->left, params->clip->top, params->clip->right + 1,
            params->clip->bottom + 1};
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, params->width);
  area.bottom = std::min(area.bottom, params->height);
  if (area.Empty()) return 0;
  ocrtess::Engine* engine = ocrtess::Engine::Get("eng");
  if (engine == nullptr) return 1;
  ocrtess::BitPage page{params->width, params->height, params->bitRows};
  auto lines = engine->Layout(ocrtess::Crop::FromBits(page, area, kLayoutMargin));
  int32_t n = 0;
  for (const ocrtess::LayoutLine& line : lines) {
    if (n >= params->maximum) break;
    ocrtess::Box box{std::max(line.box.left, area.left), std::max(line.box.top, area.top),
                     std::min(line.box.right, area.right), std::min(line.box.bottom, area.bottom)};
    if (box.Empty()) continue;
    int32_t invert = ocrtess::BlackShare(page, box) > kInvertedShare ? 1 : 0;
    params->regions[n++] = {box.left, box.top, box.right, box.bottom, line.type | (invert << 8)};
  }
  params->count = n;
  return 0;
}
