// Debug facility: switches, a debug file name, a text buffer and an append-only log.
// Debug files go to the folder named by the environment variable ZQ_DEBUG_DIR_ENV; without it
// nothing is written.
#include "internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// All four buffers have static storage, so they start zeroed and are shared by every caller of the
// functions below.
char g_name[ZQ_DEBUG_NAME_LEN];
char g_changed[ZQ_DEBUG_NAME_LEN];
char g_text[ZQ_DEBUG_TEXT_LEN + 1];  // the last byte stays 0
uint8_t g_switch[ZQ_DEBUG_SWITCHES];

// Any nonzero value in this switch makes ZQDebugInfoOutput return at once, before it writes or
// clears the text buffer.
constexpr uint8_t kSwitchNoLog = 51;

void CopyName(char* dst, const std::string& s) {
  std::snprintf(dst, ZQ_DEBUG_NAME_LEN, "%s", s.c_str());
}

}  // namespace

namespace zq {

bool DebugPath(const char* file, char* out, size_t size) {
  const char* dir = std::getenv(ZQ_DEBUG_DIR_ENV);
  if (!dir || !*dir) return false;
  // The empty folder was refused above, so n is at least 1 and dir[n - 1] exists.
  const size_t n = std::strlen(dir);
  const int w = std::snprintf(out, size, "%s%s%s", dir, dir[n - 1] == '/' ? "" : "/", file);
  // snprintf returns the length the full path needs, so a cut path counts as failure: "/tmp" and
  // "abc" need 8 characters, which a size of 8 cannot hold with the terminator.
  return w > 0 && static_cast<size_t>(w) < size;
}

}  // namespace zq

ZQ_API void ZQDebugSet(uint8_t number, uint8_t value) {
  if (number < ZQ_DEBUG_SWITCHES) g_switch[number] = value;
}

ZQ_API uint8_t ZQDebugGet(uint8_t number) {
  return number < ZQ_DEBUG_SWITCHES ? g_switch[number] : 0;
}

ZQ_API void ZQDebugFileNameSet(const char* name) {
  if (name) {
    CopyName(g_name, name);
    return;
  }
  char path[ZQ_DEBUG_NAME_LEN];
  if (zq::DebugPath("ZQDEBUG.TIF", path, sizeof path))
    CopyName(g_name, path);
  else
    CopyName(g_name, "ZQDEBUG.TIF");
}

ZQ_API char* ZQDebugFileNameChange(int16_t number, const char* extension) {
  // With "/tmp/a.b.tif", number 7 and extension "bmp" the result is "/tmp/a.b_007.bmp". A negative
  // number adds no digits, a null extension keeps the old one and an empty extension drops it.
  const std::string name = g_name;
  const size_t slash = name.find_last_of('/');
  const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  std::string folder = name.substr(0, baseStart);
  std::string base = name.substr(baseStart);
  std::string ext;
  // The dot is looked for after the last slash, so a dot in a folder name is not taken for an
  // extension.
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) {
    ext = base.substr(dot);
    base.erase(dot);
  }
  if (number >= 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "_%03d", number);
    base += digits;
  }
  if (extension) {
    ext = extension;
    if (!ext.empty() && ext[0] != '.') ext.insert(0, ".");
  }
  CopyName(g_changed, folder + base + ext);
  // The next call overwrites this buffer, so a caller that needs the name longer must copy it.
  return g_changed;
}

ZQ_API char* ZQDebugInfoArrayGet(void) {
  if (g_text[0]) std::memset(g_text, 0, sizeof g_text);
  return g_text;
}

ZQ_API void ZQDebugInfoOutput(const char* text) {
  if (g_switch[kSwitchNoLog]) return;
  char path[1024];
  if (zq::DebugPath("ZQDEBUG.LOG", path, sizeof path)) {
    if (FILE* f = std::fopen(path, "a")) {
      if (text)
        std::fprintf(f, "%s\n", text);
      else
        std::fprintf(f, "%.*s\n", ZQ_DEBUG_TEXT_LEN, g_text);
      std::fclose(f);
    }
  }
  // The buffer is cleared even when no log could be opened, so old text does not run into the next
  // message.
  if (!text) std::memset(g_text, 0, sizeof g_text);
}
