// A stand-in for the optional splitting library: answers first * 100 + second.
extern "C" __attribute__((visibility("default"))) int SplitTiffShell(int first, int second) {
  return first * 100 + second;
}
