#pragma once
// A scripted per-line recogniser: replays fixed entries for every line and records what it was
// handed.
#include <functional>
#include <vector>

#include "ocrapi/cutline.h"

struct SeenLine {
  CutLineRequest request;
  std::vector<CutPieceBox> pieces;
  int blackOutside = 0;  // black pixels of the region image outside the line box
  int blackInside = 0;
  std::vector<uint8_t*> grayRows;  // the first entries of the gray table during the call
};

namespace scripted {
// The entries written for a line; by default a line break, two characters and two codes.
extern std::function<std::vector<CutResultEntry>(const CutLineRequest&)> gScript;
extern std::vector<SeenLine> gSeen;
extern int gLoadResult;
std::vector<CutResultEntry> DefaultScript(const CutLineRequest& request);
}  // namespace scripted
