/*
 * Plays the line recogniser for the tests: each call records the request, its pieces, gray rows
 * and black pixel counts, then copies the entries returned by gScript into the caller's ring.
 * Recording comes first, so the saved request shows the indices as they were handed in. The
 * globals are shared by all calls and are not reset here; the test does that.
 */
#include "scripted_kerfchar.h"

#include <algorithm>
#include <cstring>

namespace scripted {

std::vector<CutResultEntry> DefaultScript(const CutLineRequest& r) {
  std::vector<CutResultEntry> out(4);
  out[0].kind = kEntryLineBreak;
  const int16_t values[4] = {int16_t(r.top), 1, 2, 3};
  std::memcpy(out[0].extra, values, sizeof values);
  for (int i = 1; i < 4; ++i) {
    CutResultEntry& e = out[i];
    std::fill(std::begin(e.codes), std::end(e.codes), kListEnd);
    e.left = r.left + 30 * (i - 1);
    e.right = e.left + 28;
    e.top = r.top;
    e.bottom = r.bottom;
  }
  out[1].kind = kEntryCharacter;
  out[1].codes[0] = 0x5317;  // 北
  out[1].codes[1] = 0x5146;  // 兆
  EntryScore(out[1], 0) = 3;
  EntryScore(out[1], 1) = 40;
  out[1].attribute = 1;  // bit 0 is never reported
  out[2].kind = kEntryCharacter;
  out[2].codes[0] = 0x4EAC;  // 京
  EntryScore(out[2], 0) = 5;
  out[2].spaces = 1;
  out[3].kind = kEntryCodes;
  out[3].count = 2;
  out[3].codes[0] = 'A';
  out[3].codes[1] = 'B';
  return out;
}

std::function<std::vector<CutResultEntry>(const CutLineRequest&)> gScript = DefaultScript;
std::vector<SeenLine> gSeen;
int gLoadResult = 0;

}  // namespace scripted

CUTLINE_API int32_t LoadCutLibrary(ChineseRecogContext*) { return scripted::gLoadResult; }

CUTLINE_API int32_t RecogOneLine(CutLineRequest* request, ChineseRecogContext* context) {
  SeenLine seen;
  seen.request = *request;
  seen.pieces.assign(request->pieces, request->pieces + request->pieceCount);
  const _zq_image* image = context->image;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      // The leftmost pixel is the top bit of its byte: x = 10 is bit 5 of byte 1.
      if (!((request->rows[y][x >> 3] >> (7 - (x & 7))) & 1)) continue;
      const bool inside = x >= request->left && x < request->right && y >= request->top &&
                          y < request->bottom;
      (inside ? seen.blackInside : seen.blackOutside)++;
    }
  if (request->grayRows)
    seen.grayRows.assign(request->grayRows, request->grayRows + image->height);
  scripted::gSeen.push_back(seen);
  for (const CutResultEntry& e : scripted::gScript(*request)) {
    request->ring[request->writeIndex] = e;
    // Index kRingLast is followed by 0. Nothing compares with readIndex, so a script should give
    // at most kRingLast entries per line.
    request->writeIndex = request->writeIndex >= kRingLast ? 0 : request->writeIndex + 1;
  }
  return 0;
}

CUTLINE_API int32_t FreeCutLibrary(ChineseRecogContext*) { return 0; }
