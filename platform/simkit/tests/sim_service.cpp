/*
 * Runs a scripted SIM card in a reader of its own, so that tests can go through the real PC/SC
 * client library without hardware. Start writes the card's state file, starts the card script,
 * waits for its port, points a reader configuration at that port and starts a private pcscd on a
 * socket opened beforehand. It succeeds only once the client library sees the card. Records and
 * Writes read the files in the temporary folder, and Stop ends both processes. The socket's name
 * must be in the environment before the first PC/SC call of the process, which is why the
 * constructor and RunSimTestProgram both ask for it early.
 */
#include "sim_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <winscard.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "temp_program_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kPcscd = "/usr/sbin/pcscd";
const char* const kShell = "/bin/bash";  // descriptors above 9 in redirections
const char* const kDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
const char* const kModuleFolder = "/usr/lib/python3/site-packages/virtualsmartcard";
const char* const kPython = "/usr/bin/python3";

// A file that can't be opened gives an empty string; Start relies on this while it waits for the
// port file.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

// mkdtemp writes the real name into pattern. If it fails, folder_ stays empty and Start reports
// it.
ScriptedSimService::ScriptedSimService() {
  SocketPath();
  char pattern[] = "/tmp/simtest-XXXXXX";
  if (mkdtemp(pattern)) folder_ = pattern;
}

// The processes are stopped before the folder they were given is removed.
ScriptedSimService::~ScriptedSimService() {
  Stop();
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

// Each name carries a leading space, so the result fits straight after "need" in the skip message;
// an empty string means all were found.
std::string ScriptedSimService::MissingTools() {
  std::string missing;
  if (access(kPcscd, X_OK) != 0) missing += " pcscd";
  if (access(kDriver, R_OK) != 0) missing += " vsmartcard-vpcd";
  if (access((std::string(kModuleFolder) + "/virtualsmartcard/VirtualSmartcard.py").c_str(),
             R_OK) != 0)
    missing += " python3-virtualsmartcard";
  if (access(kPython, X_OK) != 0) missing += " python3";
  return missing;
}

// pcscd answers on a socket of this process's own, handed to it the way systemd hands over a
// listening socket, so that SIM tests of several processes and a system pcscd never meet. The
// client library reads the socket's name once per process, so every service of one test
// process uses the same name (one service runs at a time in a process).
const std::string& ScriptedSimService::SocketPath() {
  // The initialiser runs once per process, so the environment is set once and later calls only
  // return the name.
  static const std::string path = [] {
    std::string p = "/tmp/pallwick-pcscd-" + std::to_string(getpid()) + ".comm";
    setenv("PCSCLITE_CSOCK_NAME", p.c_str(), 1);
    return p;
  }();
  return path;
}

// The socket listens before pcscd exists, so a client that connects early waits in the queue
// instead of being refused. It is close-on-exec; only the duplicate made in Start is meant to be
// inherited.
bool ScriptedSimService::Listen(std::string& error) {
  const std::string& path = SocketPath();
  // A socket file left under the same name would make bind fail.
  unlink(path.c_str());
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0) {
    error = "can't listen on " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The order matters: the script needs the state file, the reader configuration needs the script's
// port, and pcscd needs both the configuration and the socket. On failure, error says which step
// gave up.
bool ScriptedSimService::Start(const std::vector<std::string>& records, int recordLength,
                               std::string& error) {
  if (folder_.empty()) {
    error = "no temporary folder";
    return false;
  }
  if (!Listen(error)) return false;
  {
    // The enclosing block closes the stream, so the whole text is written out before the script
    // starts.
    std::ofstream state(folder_ / "state.json");
    state << "{\"recordLength\": " << recordLength << ", \"log\": \""
          << (folder_ / "writes.log").string() << "\", \"records\": [";
    // The records go in unescaped, and Records() looks for plain quotes, so a record must hold
    // neither a quote nor a backslash.
    for (size_t i = 0; i < records.size(); ++i) state << (i ? ", " : "") << '"' << records[i] << '"';
    state << "]}";
  }
  setenv("PYTHONPATH", kModuleFolder, 1);
  const fs::path script = TempProgramFolder::SourceRoot() / "platform/simkit/tests/scripted_sim.py";
  if (!card_.Start(kPython, {script.string(), (folder_ / "state.json").string()}, {}, true)) {
    error = "the scripted card didn't start";
    return false;
  }
  std::string port;
  // Waits at most 100 times 50 ms, about 5 seconds, and ends early once the port file has text.
  for (int i = 0; i < 100 && port.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    port = ReadText(folder_ / "state.json.port");
  }
  if (port.empty()) {
    error = "the scripted card didn't open its port";
    Stop();
    return false;
  }
  fs::create_directories(folder_ / "reader.conf.d");
  {
    std::ofstream conf(folder_ / "reader.conf.d" / "vpcd");
    conf << "FRIENDLYNAME \"Pallwick Test Reader\"\n"
         << "DEVICENAME 127.0.0.1:" << port << "\n"
         << "LIBPATH " << kDriver << "\n";
  }
  // The listening socket goes to pcscd as descriptor 3 with LISTEN_PID naming pcscd itself,
  // which the shell's exec keeps.
  const int inherited = fcntl(listener_, F_DUPFD, 10);
  // bash takes the arguments after the command text as $0 and $1, here pcscd and the configuration
  // folder. With descriptor 10 the line ends in "3<&10 10<&-": the socket is copied to 3 and the
  // spare closed. F_DUPFD makes a copy without close-on-exec, and starting at 10 keeps it clear of
  // 3.
  const std::string launch = "export LISTEN_PID=$$ LISTEN_FDS=1; exec \"$0\" -f -c \"$1\" 3<&" +
                             std::to_string(inherited) + " " + std::to_string(inherited) + "<&-";
  const bool started =
      inherited >= 0 &&
      pcscd_.Start(kShell, {"-c", launch, kPcscd, (folder_ / "reader.conf.d").string()}, {}, true);
  if (inherited >= 0) close(inherited);
  // Only pcscd holds the socket now: were it to end, a client gets refused instead of waiting.
  close(listener_);
  listener_ = -1;
  if (!started) {
    error = "pcscd didn't start";
    Stop();
    return false;
  }
  // A started pcscd may not have found the reader yet, so success waits until a client can see the
  // card.
  if (!WaitForCard(true, 20)) {
    error = "the scripted card didn't show in the test reader";
    Stop();
    return false;
  }
  return true;
}

// Present: the first reader (the SIM's slot) holds a card. Absent: no slot of the reader holds
// one any more (the reader's other slots go with the card's process).
bool ScriptedSimService::WaitForCard(bool present, int seconds) const {
  // Each round opens a new context and lists the readers again, so a service that is still
  // starting or a reader that has just appeared or gone is picked up on a later round.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    SCARDCONTEXT context;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) == SCARD_S_SUCCESS) {
      char readers[4096];
      DWORD size = sizeof readers;
      std::vector<SCARD_READERSTATE> states;
      LONG listed = SCardListReaders(context, nullptr, readers, &size);
      if (listed == SCARD_S_SUCCESS)
        for (const char* r = readers; *r; r += std::strlen(r) + 1) {
          SCARD_READERSTATE state{};
          state.szReader = r;
          // With UNAWARE as the known state and a timeout of 0, SCardGetStatusChange reports the
          // present state at once. szReader points into the readers buffer, which outlives the
          // call.
          state.dwCurrentState = SCARD_STATE_UNAWARE;
          states.push_back(state);
        }
      // Tells "there is no card" from "couldn't ask". Without it, a failed call would pass for an
      // absent card. An empty reader list counts as an answer: no slot holds a card.
      bool known = listed == SCARD_E_NO_READERS_AVAILABLE ||
                   (!states.empty() &&
                    SCardGetStatusChange(context, 0, states.data(),
                                         static_cast<DWORD>(states.size())) == SCARD_S_SUCCESS);
      SCardReleaseContext(context);
      if (known) {
        bool first = !states.empty() && (states[0].dwEventState & SCARD_STATE_PRESENT);
        bool any = false;
        for (const SCARD_READERSTATE& st : states) any |= (st.dwEventState & SCARD_STATE_PRESENT) != 0;
        if (present ? first : !any) return true;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Only the card's process is ended; pcscd keeps running, so a test can see how its client takes
// the loss.
bool ScriptedSimService::RemoveCard() {
  card_.Kill();
  // pcscd notices a lost card on its next poll, which comes late on a busy machine.
  return WaitForCard(false, 20);
}

// May be called again, as when a failed Start is followed by the destructor: each step checks what
// is still there, and unlinking a missing file does no harm.
void ScriptedSimService::Stop() {
  if (pcscd_.Running()) pcscd_.Kill();
  if (card_.Running()) card_.Kill();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  unlink(SocketPath().c_str());
}

// Picks the strings out of the state file by hand instead of parsing JSON. Searching from the
// "records" key skips the quoted log path before it. A missing key or bracket gives an empty list.
std::vector<std::string> ScriptedSimService::Records() const {
  std::vector<std::string> records;
  const std::string text = ReadText(folder_ / "state.json");
  size_t key = text.find("\"records\"");
  if (key == std::string::npos) return records;
  size_t begin = text.find('[', key), end = text.find(']', key);
  if (begin == std::string::npos || end == std::string::npos) return records;
  // Goes from one opening quote to the next: for ["ab", "cd"] it takes ab, moves to its closing
  // quote and searches on from there. When no quote is left, npos is greater than end and the loop
  // stops.
  for (size_t open = text.find('"', begin); open < end; open = text.find('"', open + 1)) {
    size_t close = text.find('"', open + 1);
    records.push_back(text.substr(open + 1, close - open - 1));
    open = close;
  }
  return records;
}

// Gives an empty list while there is no log file yet.
std::vector<std::string> ScriptedSimService::Writes() const {
  return Lines(ReadText(folder_ / "writes.log"));
}

int RunSimTestProgram(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string missing = ScriptedSimService::MissingTools();
  if (!missing.empty()) {
    std::printf("SKIPPED: the SIM tests need%s (scripts/install-deps.sh installs them)\n",
                missing.c_str());
    // Differs from 0 and from the 1 of a failed gtest run, so a caller can tell a skipped run from
    // either.
    return 77;
  }
  // Sets the socket's name before any test can make the client library read it.
  ScriptedSimService::SocketPath();
  return RUN_ALL_TESTS();
}
