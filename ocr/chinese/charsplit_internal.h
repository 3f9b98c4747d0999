#pragma once
// Parts of the region recogniser visible to the tests.
#include "ocrapi/cutline.h"

namespace charsplit {

// Allocations of the recogniser itself left before one fails; -1 never (tests only).
extern int gFailAllocationAfter;

// Reports one ring entry, already in page coordinates, through the context's callbacks.
void ReportEntry(const ChineseRecogContext* ctx, CutResultEntry& entry);

}  // namespace charsplit
