/*
 * Replaces the engine's function bindings with plain functions that log each call and answer from
 * a Script. Scope installs them and points the file-level `current` at its own script, which is
 * how functions without a test argument find their data. The eu and cn wrappers add a tag and
 * share Start, OneRegion and End, while the layout and table functions answer directly from the
 * same script. Tests fill the script with events built by Break, Space, Char and Line before they
 * call the engine. A Scope must be alive during every such call, since `current` is null outside
 * one.
 */
#include "scripted.h"

#include <algorithm>

namespace scripted {

namespace {

// Used without a null check. Scopes must not be nested: the end of one sets this to null, not back
// to an outer script.
Script* current = nullptr;

// Remembers the language of its start, so that later region and end entries in the log show which
// start they belong to.
struct Handle {
  int32_t language;
};

void* Start(const char* kind, RecogOptions* options) {
  // Logged before the failure check, so a start that answers null still appears in the log.
  current->calls.push_back(std::string(kind) + " start " + std::to_string(options->language));
  if (current->failStart) return nullptr;
  return new Handle{options->language};
}

int32_t OneRegion(const char* kind, RecogRequest* request, void* handle) {
  Script& s = *current;
  s.calls.push_back(std::string(kind) + " region " +
                    std::to_string(static_cast<Handle*>(handle)->language) + " #" +
                    std::to_string(request->regionIndex));
  s.requests.push_back(*request);
  // Looking up a left edge without events adds an empty list, so such a region reports nothing and
  // still succeeds.
  for (const Event& e : s.events[request->left]) {
    switch (e.kind) {
      case Event::kBreak:
        // A callback answer of 0 asks to stop: the remaining events are skipped and so is any
        // scripted result.
        if (request->lineBreak(0, 0, 0, 0, request->sink) == 0) return 0;
        break;
      case Event::kSpace: request->space(e.code, request->sink); break;
      case Event::kChar: {
        CandidateBlock block{};
        block.codes[0] = e.code;
        block.scores[0] = 1;
        // Scores rise by 10 per place: two further candidates get 20 and 30, and the two unused
        // places get 255 below. Candidates after the fourth are dropped.
        for (size_t i = 0; i < e.candidates.size() && i < 4; ++i) {
          block.codes[i + 1] = e.candidates[i];
          block.scores[i + 1] = static_cast<uint8_t>(10 * (i + 2));
        }
        for (int i = 1 + static_cast<int>(e.candidates.size()); i < 5; ++i) block.scores[i] = 255;
        request->character(0xBEEF, e.left, e.top, e.right, e.bottom, &block, nullptr, e.attribute,
                           e.value, request->sink);
        break;
      }
    }
  }
  // Applied after the replay, so a region can deliver characters and still report an error.
  auto r = s.regionResults.find(request->left);
  return r == s.regionResults.end() ? 0 : r->second;
}

// Frees the handle made by Start and clears the caller's pointer, so a repeated end logs "-" and
// deletes nothing.
int32_t End(const char* kind, void** handle) {
  auto* h = static_cast<Handle*>(*handle);
  current->calls.push_back(std::string(kind) + " end " + (h ? std::to_string(h->language) : "-"));
  delete h;
  *handle = nullptr;
  return 0;
}

void* EuStart(RecogOptions* o, void*) { return Start("eu", o); }
int32_t EuParam(void*, int32_t p, uint8_t v) {
  current->calls.push_back("eu param " + std::to_string(p) + "=" + std::to_string(v));
  return 0;
}
int32_t EuRegion(RecogRequest* r, void* h) { return OneRegion("eu", r, h); }
int32_t EuEnd(void** h) { return End("eu", h); }
void* CnStart(RecogOptions* o, void*) { return Start("cn", o); }
int32_t CnRegion(RecogRequest* r, void* h) { return OneRegion("cn", r, h); }
int32_t CnEnd(void** h) { return End("cn", h); }

int32_t Layout(LayoutParams* p) {
  Script& s = *current;
  s.calls.push_back("layout");
  // Copied before any answer is written, so the test sees the parameters as the engine passed
  // them.
  s.lastLayout = *p;
  if (s.layoutResult != 0) return s.layoutResult;
  int n = std::min<int>(static_cast<int>(s.layout.size()), p->maximum);
  for (int i = 0; i < n; ++i) p->regions[i] = s.layout[i];
  // Lets a test report a count that differs from the regions written, including 0 or a negative
  // one.
  p->count = s.layoutClaims != INT32_MIN ? s.layoutClaims : n;
  return 0;
}

int32_t Detect(int32_t, int32_t, int32_t, int32_t, TableRecord* t, OcrEngineContext*) {
  current->calls.push_back("table detect");
  t->cellCount = static_cast<int32_t>(current->cells.size());
  return current->tableDetect;
}

// Cell images: rows of a tiny white image that the scripted recogniser never reads.
uint8_t cellRow[8] = {};
// This single row serves cells of any scripted size, so nothing may read pixels by the reported
// width and height.
uint8_t* cellRows[1] = {cellRow};

int32_t Cell(uint8_t*** bits, uint8_t*** gray, int32_t* h, int32_t* w, int32_t, int32_t cell,
             TableRecord*, OcrEngineContext*) {
  current->calls.push_back("table cell " + std::to_string(cell));
  auto [cw, ch] = current->cells[cell];
  // A cell without an image returns before the counter is raised, so it needs no matching
  // FreeCell.
  if (cw == 0) return 1;
  *bits = cellRows;
  *gray = nullptr;
  *w = cw;
  *h = ch;
  // FreeCell lowers this again; it is back at 0 once each image handed out has been freed.
  ++current->cellImagesOut;
  return 0;
}

int32_t FreeCell(uint8_t**, uint8_t**, OcrEngineContext*) {
  current->calls.push_back("table free");
  --current->cellImagesOut;
  return 0;
}

}  // namespace

Event Break() { return Event{}; }
Event Space(int n) {
  Event e;
  e.kind = Event::kSpace;
  e.code = static_cast<uint16_t>(n);
  return e;
}
Event Char(uint16_t code, int left, int top, int right, int bottom, std::vector<uint16_t> more,
           int32_t attribute, int32_t value) {
  Event e;
  e.kind = Event::kChar;
  e.code = code;
  e.left = static_cast<int16_t>(left), e.top = static_cast<int16_t>(top);
  e.right = static_cast<int16_t>(right), e.bottom = static_cast<int16_t>(bottom);
  e.candidates = std::move(more);
  e.attribute = attribute;
  e.value = value;
  return e;
}
std::vector<Event> Line(const std::u16string& text, int x, int y) {
  std::vector<Event> events{Break()};
  for (char16_t c : text) {
    // A space does not move x: "A B" from 0 puts A at 0 to 10 and B at 10 to 20.
    if (c == u' ') {
      events.push_back(Space());
      continue;
    }
    events.push_back(Char(c, x, y, x + 10, y + 20));
    x += 10;
  }
  return events;
}

// The real bindings are saved in the initialiser, before the body overwrites them. The entries
// below are matched by position, so their order must follow EngineBindings.
Scope::Scope() : saved_(lexcore::Bindings()) {
  current = &script_;
  lexcore::Bindings() = lexcore::EngineBindings{EuStart, EuParam, EuRegion, EuEnd,  CnStart,
                                                CnRegion, CnEnd,  Layout,   Detect, Cell,
                                                FreeCell};
}

Scope::~Scope() {
  lexcore::Bindings() = saved_;
  current = nullptr;
}

Script& Current() { return *current; }

std::u16string Codes(const CharResult* chars, int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += chars[i].code == 10 ? u'\n' : static_cast<char16_t>(chars[i].code);
  return s;
}

}  // namespace scripted
