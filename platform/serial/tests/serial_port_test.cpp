// The serial port on a pseudo-terminal: line settings, answers read burst by burst, bounded
// waits; line events through a stand-in for the system calls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "serial/serial_port.h"

using namespace std::chrono_literals;
using serial::SerialPort;

namespace {

// The far end of a pseudo-terminal; the port opens the near end by its path.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    path = ptsname(master);
  }
  ~Pty() { close(master); }
  void Send(const std::string& bytes) const {
    EXPECT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  std::string path;
};

// Keeps the line settings the port asks for first (a pseudo-terminal keeps no parity bits).
class SettingsSystem : public serial::PortSystem {
 public:
  int SetAttributes(int fd, const termios* attributes) override {
    if (!calls++) set = *attributes;
    return PortSystem::SetAttributes(fd, attributes);
  }
  termios set{};  // the first settings asked for
  int calls = 0;
};

TEST(SerialPort, OpensWithTheLineSettingsAndRate) {
  Pty pty;
  SettingsSystem system;
  SerialPort port(system);
  ASSERT_TRUE(port.Open(pty.path, 115200));
  EXPECT_TRUE(port.Open(pty.path, 9600));  // already open: stays as it is
  const termios& t = system.set;
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & PARODD);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(t.c_iflag & INPCK);
  EXPECT_TRUE(t.c_iflag & IXOFF);
  EXPECT_FALSE(t.c_iflag & (IXON | IGNPAR | PARMRK | ISTRIP));
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
  EXPECT_TRUE(port.Close());
  EXPECT_FALSE(port.Close());
  // A pseudo-terminal keeps no parity: the port opens again and again all the same.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(port.Open(pty.path, 115200)) << i;
    port.Close();
  }

  SerialPort other;
  EXPECT_FALSE(other.Open("/nonexistent/tty", 115200));
  EXPECT_FALSE(other.Open(pty.path, 11500));  // no such speed
  EXPECT_FALSE(other.IsOpen());
}

TEST(SerialPort, ReadsEachBurstAndEndsQuietWaitsInTime) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.path, 115200));
  ASSERT_TRUE(port.Write("AT\r", 3));
  char got[8] = {};
  ASSERT_EQ(read(pty.master, got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), "AT\r");

  std::thread phone([&] {
    pty.Send("+CPBR: 1,");
    std::this_thread::sleep_for(10ms);
    pty.Send("\"138\"\r\n");  // within the silence: the same burst
    std::this_thread::sleep_for(400ms);
    pty.Send("\r\nOK\r\n");
  });
  char buffer[1024];
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 2000ms, 100ms), 16);
  EXPECT_STREQ(buffer, "+CPBR: 1,\"138\"\r\n");
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 2000ms, 100ms), 6);
  EXPECT_STREQ(buffer, "\r\nOK\r\n");
  phone.join();

  // At most size - 1 bytes, zero-terminated; the rest waits for the next read.
  pty.Send("0123456789");
  char small[5];
  EXPECT_EQ(port.Read(small, sizeof small, 1000ms, 50ms), 4);
  EXPECT_STREQ(small, "0123");
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 1000ms, 50ms), 6);

  // A silent line gives nothing once the wait is over.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 150ms, 50ms), 0);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 140ms);
  EXPECT_LT(took, 5000ms);
}

// Plays a hang-up on the line, which a pseudo-terminal's near end can't show while open.
class HangUpSystem : public serial::PortSystem {
 public:
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    int n = PortSystem::Poll(fds, count, timeoutMs);
    if (hangUp) {
      fds[0].revents |= POLLHUP;
      return 1;
    }
    return n;
  }
  bool hangUp = false;
};

TEST(SerialPort, ALineEventReadsAsMinusOne) {
  Pty pty;
  HangUpSystem system;
  SerialPort port(system);
  ASSERT_TRUE(port.Open(pty.path, 57600));
  system.hangUp = true;
  char buffer[64];
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 1000ms, 50ms), -1);
  system.hangUp = false;
  pty.Send("OK\r\n");
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 1000ms, 50ms), 4);
}

}  // namespace
