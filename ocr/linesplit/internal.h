#pragma once
// Steps of the segmentation visible to the tests.
#include "rowsplit/rowsplit.h"

namespace rowsplit {

// The region's gap threshold from its widest and narrowest gaps.
int32_t GapThreshold(int32_t widest, int32_t narrowest);
// The gap between two consecutive pieces, a before b in reading order.
int32_t PieceGap(const LineNode* a, const LineNode* b, bool band, void* pool);
// The keep test of a line's noise components.
bool KeepComponent(const _zq_cc* c, int32_t typicalHeight, int32_t typicalWidth, bool band,
                   int32_t language);
// Whether a line's components look like noise.
bool LooksLikeNoise(const _zq_cc_line* components, bool band);

}  // namespace rowsplit
