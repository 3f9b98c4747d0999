// A recognition front end that follows a script: it answers RGAT_RecgOneRegion with the text of
// the file named by SCRIPTED_ANSWER (UTF-8; none: a field holding "scripted") and the result
// SCRIPTED_RESULT (default 1), and appends one line per call to the file named by SCRIPTED_LOG:
//   RecgOneRegion <class> <language> <l> <t> <r> <b> <first two bytes in hex> <mode> <path>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Opens and closes the log for each line, so a line is in the file before the caller goes on and
// later runs append to it. With no SCRIPTED_LOG, or a file that won't open, the line is dropped
// silently.
void Log(const std::string& line) {
  const char* path = std::getenv("SCRIPTED_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// UTF-8 both ways, whatever the process's locale.
std::string Narrow(const wchar_t* s) {
  std::string out;
  for (; *s; ++s) {
    const auto c = static_cast<uint32_t>(*s);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x4E2D gives 0xE0 | 4, 0x80 | 0x38 and 0x80 | 0x2D,
      // that is E4 B8 AD.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring Widen(const std::string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone decides how many bytes follow: 0xE4 is below 0xF0, so two.
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The mask shrinks with the length to drop the lead byte's marker bits: for two following
    // bytes it is 0x0F, so 0xE4 leaves 4.
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    // The size check ends a sequence cut off by the end of the text; the bits gathered so far
    // still become a character.
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < s.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

EXPORT int RGAT_Initialize() {
  Log("Initialize");
  return 1;
}
EXPORT int RGAT_UnInitialize() {
  Log("UnInitialize");
  return 1;
}
// Neither logs nor touches its arguments; only the one-region call is scripted.
EXPORT int RGAT_Recg(const wchar_t*, const wchar_t*, int, int) { return 0; }

EXPORT int RGAT_RecgOneRegion(const wchar_t* imagePath, const short* rect, int classId, int language,
                              wchar_t* answer) {
  const std::string path = Narrow(imagePath);
  unsigned char head[2] = {0, 0};
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // A file shorter than two bytes is logged as 0000, the same as one that can't be opened.
    if (std::fread(head, 1, 2, f) != 2) head[0] = head[1] = 0;
    std::fclose(f);
  }
  struct stat st {};
  // Only the permission bits are kept, and the log prints them in octal, so an owner-only file
  // shows as 600. A file that stat can't find shows as 0.
  const unsigned mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  char line[512];
  // The path comes last, so when a long one overruns the 512-byte buffer only its tail is lost and
  // the numbers before it stay whole.
  std::snprintf(line, sizeof line, "RecgOneRegion %d %d %d %d %d %d %02X%02X %o %s", classId, language, rect[0], rect[1],
                rect[2], rect[3], head[0], head[1], mode, path.c_str());
  Log(line);
  std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><rgat><field classid=\"0\">scripted</field></rgat>";
  // Once the variable is set the default text is gone: a file that can't be read gives an empty
  // answer.
  if (const char* file = std::getenv("SCRIPTED_ANSWER")) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    text = Widen(all.str());
  }
  // At most 1023 characters and the terminator are written, so a caller's buffer of 1024 is
  // enough; a longer answer is cut there, even inside a tag.
  const std::wstring shown = text.substr(0, 1023);
  std::wmemcpy(answer, shown.c_str(), shown.size() + 1);
  const char* result = std::getenv("SCRIPTED_RESULT");
  return result ? std::atoi(result) : 1;
}
