#include "carddb/card_host.h"

namespace {
CardDbHost& Host() {
  static CardDbHost host;
  return host;
}
}  // namespace

void SetCardDbHost(const CardDbHost& host) { Host() = host; }
const CardDbHost& GetCardDbHost() { return Host(); }
