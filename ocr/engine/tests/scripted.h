#pragma once
// Scripted stand-ins for the libraries behind the page engine: recognisers that replay fixed
// characters, boxes, spaces and line breaks per region, a layout that answers fixed regions,
// and a table library with fixed cells. Every call is logged in order.
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "engine_internal.h"

namespace scripted {

// One event a recogniser reports for a region.
struct Event {
  enum Kind { kBreak, kSpace, kChar } kind = kBreak;
  uint16_t code = 0;  // kChar: first candidate; kSpace: number of spaces
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  std::vector<uint16_t> candidates;  // after the first; padded with 0
  int32_t attribute = 0;
  int32_t value = 0;
};
Event Break();
Event Space(int n = 1);
Event Char(uint16_t code, int left = 0, int top = 0, int right = 0, int bottom = 0,
           std::vector<uint16_t> more = {}, int32_t attribute = 0, int32_t value = 0);
// Characters of a UTF-16 text, 10 px wide each from x, a line break before the text.
std::vector<Event> Line(const std::u16string& text, int x = 0, int y = 0);

struct Script {
  std::vector<std::string> calls;  // "start 256", "param 7=1", "region 256 #2", "end 0", ...
  // Events per region, keyed by the region's left coordinate (regions in tests differ there).
  std::map<int, std::vector<Event>> events;
  std::map<int, int32_t> regionResults;  // a recogniser result per region left
  bool failStart = false;                // starts answer NULL
  std::vector<RecogRequest> requests;    // copies of every request seen
  // Layout answer.
  int32_t layoutResult = 0;
  std::vector<LayoutRegion> layout;
  int32_t layoutClaims = INT32_MIN;  // count reported; INT32_MIN: the number written
  LayoutParams lastLayout{};
  // Tables: cells per table; a cell of 0 x 0 has no image.
  std::vector<std::pair<int, int>> cells;
  int32_t tableDetect = 1;
  int cellImagesOut = 0;
};

// Installs the scripted libraries for the scope; restores the real ones afterwards.
class Scope {
 public:
  Scope();
  ~Scope();
  Script& script() { return script_; }

 private:
  Script script_;
  lexcore::EngineBindings saved_;
};

// The current script (valid inside a Scope).
Script& Current();

// Codes of records [0, n) as UTF-16, line breaks as '\n'.
std::u16string Codes(const CharResult* chars, int n);

}  // namespace scripted
