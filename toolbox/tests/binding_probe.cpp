// A consumer library of one toolbox build, compiled once per build (PROBE_PREFIX gives its
// exported names their own prefix).
#include <zq/zqtoolbox.h>

#define PROBE_API extern "C" __attribute__((visibility("default")))
#define PROBE_JOIN2(a, b) a##b
#define PROBE_JOIN(a, b) PROBE_JOIN2(a, b)
#define PROBE(name) PROBE_JOIN(PROBE_PREFIX, name)

PROBE_API void* PROBE(Alloc)(uint32_t size, void* pool) { return ZQMemAlloc(size, pool); }
PROBE_API void PROBE(Free)(void* p, void* pool) { ZQMemFree(p, pool); }
PROBE_API void* PROBE(Init)(uint32_t size, void* buffer) { return ZQMemInit(size, buffer); }
PROBE_API void PROBE(SetSwitch)(uint8_t n, uint8_t v) { ZQDebugSet(n, v); }
PROBE_API uint8_t PROBE(GetSwitch)(uint8_t n) { return ZQDebugGet(n); }
PROBE_API void* PROBE(AllocAddress)() { return reinterpret_cast<void*>(&ZQMemAlloc); }
PROBE_API void PROBE(FreeAll)(void* pool) { FreeGlobalMemery(pool); }
