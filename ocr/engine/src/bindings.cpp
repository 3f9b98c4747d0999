// The libraries behind the engine. The Chinese region recogniser is bound at its first start
// from the program folder, so the engine runs (with European recognition only) without it.
#include <memory>
#include <mutex>

#include "engine_internal.h"
#include "plat/dynlib.h"

namespace lexcore {

namespace {

// Fills the table of function pointers through which the engine reaches its recognisers, layout
// and table routines. The Chinese entries are wrappers defined here, so building the table loads
// no library; the first wrapper called does that through Chinese(), and later calls share the same
// static record. That record ends up either complete or empty, and each wrapper tests its own
// pointer and answers with a fallback when it is null.
struct ChineseLibrary {
  std::unique_ptr<plat::DynamicLibrary> library;
  RecogStartFn start = nullptr;
  RecogOneRegionFn oneRegion = nullptr;
  RecogEndFn end = nullptr;
};

ChineseLibrary& Chinese() {
  static ChineseLibrary chinese;
  static std::once_flag once;
  // A load that fails also counts as the one run, so it is not tried again in this process.
  std::call_once(once, [] {
    chinese.library = plat::DynamicLibrary::Load(L"Charsplit.so", false);
    if (!chinese.library) return;
    chinese.start = chinese.library->Get<RecogStartFn>("ChineseRecogStart");
    chinese.oneRegion = chinese.library->Get<RecogOneRegionFn>("ChineseRecogOneRegion");
    chinese.end = chinese.library->Get<RecogEndFn>("ChineseRecogEnd");
    // All three functions or none: one missing name empties the record, which also releases the
    // library.
    if (!chinese.start || !chinese.oneRegion || !chinese.end) chinese = ChineseLibrary{};
  });
  return chinese;
}

void* ChineseStart(RecogOptions* options, void* pool) {
  ChineseLibrary& c = Chinese();
  // StartRecogniser takes the null handle as a failed start and sets the language back to -1.
  return c.start ? c.start(options, pool) : nullptr;
}
int32_t ChineseOneRegion(RecogRequest* request, void* handle) {
  ChineseLibrary& c = Chinese();
  // Non-zero, so that VQ_RecogRegions stops at this region.
  return c.oneRegion ? c.oneRegion(request, handle) : 1;
}
int32_t ChineseEnd(void** handle) {
  ChineseLibrary& c = Chinese();
  return c.end ? c.end(handle) : 0;
}

}  // namespace

EngineBindings DefaultBindings() {
  return EngineBindings{EuropeanRecogStart, EuropeanSetParameter, EuropeanRecogOneRegion,
                        EuropeanRecogEnd,   ChineseStart,         ChineseOneRegion,
                        ChineseEnd,         AutoLayout,           VQ_DetectLine,
                        VQ_GetCellImage,    VQ_FreeCellImage};
}

EngineBindings& Bindings() {
  // Callers share this one table by reference, so an entry replaced in it is seen by later calls,
  // while DefaultBindings gives a fresh copy.
  static EngineBindings bindings = DefaultBindings();
  return bindings;
}

}  // namespace lexcore
