/*
 * Plays a phone at the master side of a pseudo-terminal while the phone book under test opens the
 * other side by its path. Start runs a thread that gathers bytes, cuts them at each carriage
 * return, logs the command and sends an answer worked out from the entries in memory. The tests
 * set entries and read the log from their own thread, so both go through one mutex. Commands the
 * phone doesn't know get ERROR, so a change in their spelling shows.
 */
#pragma once
// A scripted GSM phone on a pseudo-terminal, and the phone book's waits shortened for it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "exchange/phone.h"

// A GSM phone behind the far end of a pseudo-terminal. It echoes each command and answers in
// two bursts (the text, then a pause, then the final result) where an answer has a text.
class ScriptedPhone {
 public:
  struct Memory {
    int total = 0;
    std::map<int, std::pair<std::string, std::string>> entries;  // slot -> number, name
  };

  // The other side can be opened only after grantpt and unlockpt. The result of ptsname is copied
  // at once, since a later call may overwrite its buffer.
  ScriptedPhone() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    path_ = ptsname(master_);
    memories_["SM"].total = 250;
    memories_["ME"].total = 100;
  }
  ~ScriptedPhone() {
    // The thread reads from master_, so it has to end before the descriptor is closed.
    Stop();
    close(master_);
  }
  const std::string& Path() const { return path_; }
  void Start() {
    running_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  void ClearCommands() {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
  }
  // Commands that start with `head`.
  std::vector<std::string> CommandsStarting(const std::string& head) {
    std::vector<std::string> out;
    // Filters the copy that Commands() returns. Commands() takes the lock itself, so don't hold
    // mutex_ around this call.
    for (const std::string& c : Commands())
      if (c.rfind(head, 0) == 0) out.push_back(c);
    return out;
  }

  void SetModel(const std::string& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    model_ = m;
  }
  void SetEntry(const std::string& memory, int slot, const std::string& number,
                const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    memories_[memory].entries[slot] = {number, name};
  }
  std::string EntryName(const std::string& memory, int slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& entries = memories_[memory].entries;
    auto it = entries.find(slot);
    return it == entries.end() ? std::string() : it->second.second;
  }

  std::atomic<bool> silent{false};

 private:
  void Send(const std::string& bytes) {
    if (!bytes.empty()) (void)!write(master_, bytes.data(), bytes.size());
  }
  // The answer's text, then after a pause its final line.
  void Answer(const std::string& text, const std::string& final) {
    if (!text.empty()) {
      Send(text);
      // Longer than the 40 ms byteSilence of FastTiming, so a reader that stops at silence gets
      // the text without its final line and has to read on.
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    Send(final);
  }
  void Handle(const std::string& cmd) {
    std::pair<std::string, std::string> answer;
    {
      // Covers the log and the reply, not the sending, so a test isn't held up during the pause.
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back(cmd);
      if (silent) return;
      answer = Reply(cmd);
    }
    Send(cmd + "\r");  // echo
    Answer(answer.first, answer.second);
  }
  // The text and the final line that answer a command.
  std::pair<std::string, std::string> Reply(const std::string& cmd) {
    const std::string ok = "\r\nOK\r\n", error = "\r\nERROR\r\n";
    std::smatch m;
    if (cmd == "AT+CGMM") return {"\r\n" + model_ + "\r\n", ok};
    if (cmd.rfind("AT+CSCS=", 0) == 0) return {"", ok};
    if (std::regex_match(cmd, m, std::regex("at\\+CPBS=\"(SM|ME)\""))) {
      selected_ = m[1];
      return {"", ok};
    }
    if (cmd == "at+CPBS?") {
      const Memory& mem = memories_[selected_];
      return {"\r\n+CPBS: \"" + selected_ + "\"," + std::to_string(mem.entries.size()) + "," +
                  std::to_string(mem.total) + "\r\n",
              ok};
    }
    if (std::regex_match(cmd, m, std::regex("AT\\+CPBR=(\\d+)"))) {
      const Memory& mem = memories_[selected_];
      int slot = std::stoi(m[1]);
      if (slot < 1 || slot > mem.total) return {"", error};
      auto it = mem.entries.find(slot);
      // A free slot is answered with a bare OK, a slot outside 1 to total with ERROR.
      if (it == mem.entries.end()) return {"", ok};
      return {"\r\n+CPBR: " + std::to_string(slot) + ",\"" + it->second.first + "\",129,\"" +
                  it->second.second + "\"\r\n",
              ok};
    }
    // No quote can match inside the number or the name, so a stray one in a name ends in ERROR.
    if (std::regex_match(cmd, m, std::regex("AT\\+CPBW=(\\d+),\"([^\"]*)\",129,\"([^\"]*)\""))) {
      Memory& mem = memories_[selected_];
      int slot = std::stoi(m[1]);
      if (slot < 1 || slot > mem.total) return {"", error};
      mem.entries[slot] = {m[2], m[3]};
      return {"", ok};
    }
    return {"", error};
  }
  void Run() {
    std::string pending;
    while (running_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[512];
      ssize_t n = read(master_, buf, sizeof buf);
      // Reading fails once the other side is closed; going on lets a later book use the same
      // phone.
      if (n <= 0) continue;
      pending.append(buf, static_cast<size_t>(n));
      // One read may hold several commands or part of one; the rest waits in pending for its
      // carriage return.
      for (size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
        std::string cmd = pending.substr(0, cr);
        pending.erase(0, cr + 1);
        Handle(cmd);
      }
    }
  }

  int master_ = -1;
  std::string path_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex mutex_;  // guards everything below
  std::vector<std::string> commands_;
  std::string model_ = "8850";
  std::map<std::string, Memory> memories_;
  std::string selected_ = "SM";
};

inline exchange::PhoneTiming FastTiming() {
  using namespace std::chrono_literals;
  exchange::PhoneTiming t;
  t.settleAfterOpen = 0ms;
  t.beforeSocketRead = 0ms;
  t.afterRead = 1ms;
  t.capacityPause = 1ms;
  t.lineRetry = 5ms;
  // Well above the phone's pause of 120 ms, so the final line arrives in time.
  t.lineWait = 1500ms;
  t.byteSilence = 40ms;
  return t;
}
