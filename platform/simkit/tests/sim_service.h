#pragma once
// pcscd in the foreground with a reader configuration of its own (the virtual reader in reverse
// mode, connecting to 127.0.0.1 only) and the scripted SIM card of scripted_sim.py behind it.
// pcscd listens on a socket of the test process's own (SocketPath), never the system's.
#include <filesystem>
#include <string>
#include <vector>

#include "plat/process.h"

class ScriptedSimService {
 public:
  ScriptedSimService();
  ~ScriptedSimService();
  ScriptedSimService(const ScriptedSimService&) = delete;
  ScriptedSimService& operator=(const ScriptedSimService&) = delete;

  // What this machine lacks to run the service (pcscd, the vpcd driver, python3's
  // virtualsmartcard module); empty when nothing is missing.
  static std::string MissingTools();
  // The socket the test pcscd listens on; the first call points this process's PC/SC client
  // at it (PCSCLITE_CSOCK_NAME), so call it before any PC/SC call (Start does).
  static const std::string& SocketPath();

  // Starts the card with the given records (hex, all of `recordLength` bytes) and pcscd, and
  // waits until the card shows in the reader. False with `error` otherwise.
  bool Start(const std::vector<std::string>& records, int recordLength, std::string& error);
  // Takes the card out of the reader (ends the card's process) and waits until pcscd sees it.
  bool RemoveCard();
  // Ends pcscd and the card.
  void Stop();

  // The records as the card holds them now, and "<record> <hex>" for every record written.
  std::vector<std::string> Records() const;
  std::vector<std::string> Writes() const;

 private:
  bool WaitForCard(bool present, int seconds) const;
  bool Listen(std::string& error);
  std::filesystem::path folder_;
  plat::ChildProcess card_;
  plat::ChildProcess pcscd_;
  int listener_ = -1;
};

// A test program's main for the SIM suites: exits 77 (the test's skip code) with a message
// when the tools are missing, else runs the tests.
int RunSimTestProgram(int argc, char** argv);
