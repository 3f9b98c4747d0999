/*
 * Runs a Python HTTP server as a child process for the lifetime of one object. The constructor
 * waits for the child to write its port to a file, and the addresses are built from that port.
 * Tests add answers to the served folder at any time and read the request log from it.
 */
#pragma once
// Starts notice_server.py on a folder of answers and stops it again.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

class NoticeServer {
 public:
  explicit NoticeServer(const std::filesystem::path& root) : root_(root) {
    const std::string script = std::string(CARD_SOURCE_ROOT) + "/app/webpage/tests/notice_server.py";
    const std::string portFile = (root / "port").string();
    const char* argv[] = {"python3", script.c_str(), root.c_str(), portFile.c_str(), nullptr};
    posix_spawnp(&pid_, "python3", nullptr, nullptr, const_cast<char**>(argv), environ);
    // Waits at most 500 times 10 ms, about 5 seconds; port_ stays 0 if no port turns up, which
    // callers must check.
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::ifstream in(portFile);
      in >> port_;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~NoticeServer() {
    // With a pid of 0, kill would signal the test's own process group.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::wstring Host() const { return L"127.0.0.1:" + std::to_wstring(port_); }
  std::wstring Url(const std::wstring& path) const { return L"http://" + Host() + path; }
  int Port() const { return port_; }
  void Put(const std::string& path, const std::string& content) const {
    std::filesystem::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << content;
  }
  std::string Requests() const {
    std::ifstream in(root_ / "requests.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path root_;
  pid_t pid_ = 0;
  int port_ = 0;
};
