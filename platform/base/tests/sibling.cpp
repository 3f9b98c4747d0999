// Exports one unmangled function returning 42, which the library loading test finds by name and
// calls.
extern "C" __attribute__((visibility("default"))) int SiblingAnswer() { return 42; }
