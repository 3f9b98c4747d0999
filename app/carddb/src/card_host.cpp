/*
 * Keeps the process-wide CardDbHost and makes image names from the local time, a millisecond tick
 * and a random number.
 */
#include "carddb/card_host.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

#include "plat/textconv.h"

namespace {
CardDbHost& Host() {
  static CardDbHost host;
  return host;
}
}  // namespace

void SetCardDbHost(const CardDbHost& host) { Host() = host; }
const CardDbHost& GetCardDbHost() { return Host(); }

std::wstring ICardFrame::MakeImageName() const {
  static std::mutex mutex;
  static bool first = true;
  static long long lastTick = -1;
  std::lock_guard<std::mutex> lock(mutex);
  auto tickNow = [] {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
  };
  long long tick = tickNow();
  // The first call sleeps once in any case. Later calls sleep only while the tick equals the last
  // one used, so under the lock no two calls share a tick.
  while (first || tick == lastTick) {
    first = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tick = tickNow();
  }
  lastTick = tick;
  std::minstd_rand random(static_cast<unsigned>(tick));
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds come first and the month last: 14:05:09 on day 3 of month 11 starts the name with
  // 0905140311.
  return plat::FormatW(L"%02d%02d%02d%02d%02d_%d_%d", local.tm_sec, local.tm_min, local.tm_hour,
                       local.tm_mday, local.tm_mon + 1, static_cast<int>(tick & 0x7fffffff),
                       static_cast<int>(random() & 0x7fff));
}
