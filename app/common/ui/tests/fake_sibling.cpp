// A stand-in for the sibling libraries in binding tests: it exports the entry points of the
// capture dialog and backup libraries and writes each call to the file named by SIBLING_LOG.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_ongoing{0};
std::atomic<int> g_stop{0};
std::thread g_job;

void Log(const std::string& line) {
  const char* path = std::getenv("SIBLING_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

struct Unload {
  ~Unload() {
    Log("unload ongoing=" + std::to_string(g_ongoing.load()));
    if (g_job.joinable()) g_job.join();
  }
} g_unload;
}  // namespace

EXPORT void CapInit() { Log("CapInit"); }
EXPORT void CapUnInit() { Log("CapUnInit"); }
EXPORT void CapDoModal(void*) { Log("CapDoModal"); }

EXPORT int ConnectDatabase() {
  Log("ConnectDatabase");
  return 1;
}
EXPORT int CloseDatabase() {
  Log("CloseDatabase ongoing=" + std::to_string(g_ongoing.load()));
  return 1;
}
EXPORT int Upload() {
  if (g_ongoing) return 0;
  Log("Upload");
  g_ongoing = 1;
  g_stop = 0;
  g_job = std::thread([] {
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // the card in hand is finished first; a stuck job takes far longer
    std::this_thread::sleep_for(std::chrono::milliseconds(std::getenv("SIBLING_STUCK") ? 1500 : 200));
    g_ongoing = 0;
  });
  return 1;
}
EXPORT int Stop() {
  Log("Stop");
  g_stop = 1;
  return 1;
}
EXPORT int IsOngoing() { return g_ongoing; }
EXPORT int Login(const wchar_t* user, const wchar_t*) { return user && *user ? 1 : 0; }
EXPORT int Test() { return 1; }
EXPORT int RGAT_Initialize() {
  Log("RGAT_Initialize");
  return 1;
}
EXPORT int RGAT_UnInitialize() {
  Log("RGAT_UnInitialize");
  return 1;
}
EXPORT int RGAT_RecgOneRegion(const wchar_t* imagePath, const short* rect, int classId, int language,
                              wchar_t* answer) {
  char line[160];
  std::snprintf(line, sizeof line, "RGAT_RecgOneRegion %d %d %d,%d,%d,%d %zu %d", classId, language, rect[0], rect[1],
                rect[2], rect[3], std::wcslen(imagePath), answer[0] == 0 && answer[1023] == 0 ? 1 : 0);
  Log(line);
  const wchar_t reply[] = L"<rgat><field>x</field></rgat>";
  for (size_t i = 0; i < sizeof reply / sizeof reply[0]; ++i) answer[i] = reply[i];
  return classId == 99 ? 0 : 1;
}
