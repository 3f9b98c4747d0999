// A backup library whose answers a test scripts through the environment: VAULT_CONNECT=0
// makes the service unreachable, VAULT_INIT=0 refuses initialisation, and a login succeeds
// only with the password "right-password". Each call is appended to the file VAULT_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void Log(const std::string& line) {
  const char* path = std::getenv("VAULT_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}
bool Flag(const char* name) {
  const char* v = std::getenv(name);
  return !v || std::strcmp(v, "0") != 0;
}
}  // namespace

EXPORT int ConnectDatabase() { return 1; }
EXPORT int CloseDatabase() { return 1; }
EXPORT int IsOngoing() { return 0; }
EXPORT int Stop() { return 1; }
EXPORT int Initialize(void*) {
  Log("Initialize");
  return Flag("VAULT_INIT") ? 1 : 0;
}
EXPORT int CheckConnect() {
  Log("CheckConnect");
  return Flag("VAULT_CONNECT") ? 1 : 0;
}
EXPORT int Login(const wchar_t* user, const wchar_t* password) {
  Log("Login");
  (void)user;
  return password && std::wcscmp(password, L"right-password") == 0 ? 1 : 0;
}
