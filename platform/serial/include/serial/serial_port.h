#pragma once
// A serial port over termios: opened exclusively on a device path, 8 data bits, even parity with
// parity checking, one stop bit, raw, XON/XOFF on input only, no hardware flow control, DTR and
// RTS raised where the device has them. Waits are bounded and go through poll(2).
#include <poll.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>

namespace serial {

// The system calls the port makes; tests put their own in its place to play line events that a
// pseudo-terminal can't produce.
class PortSystem {
 public:
  virtual ~PortSystem() = default;
  virtual int Open(const char* path, int flags);
  virtual int Close(int fd);
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  virtual ssize_t Write(int fd, const void* bytes, size_t count);
  virtual int GetAttributes(int fd, termios* attributes);
  virtual int SetAttributes(int fd, const termios* attributes);
  // TIOCEXCL, TIOCMBIS and the like; the argument may be null.
  virtual int Control(int fd, unsigned long request, int* argument);
};

// The calls of the running system.
PortSystem& SystemCalls();

// The termios speed of a baud rate; B0 for a rate the system has no speed for.
speed_t SpeedOf(int baud);

class SerialPort {
 public:
  explicit SerialPort(PortSystem& system = SystemCalls());
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // True when open. A port already open stays open on its device (true). False, nothing left
  // open, when the device can't be opened exclusively, the rate has no speed or the line
  // settings are refused.
  bool Open(const std::string& path, int baud);
  // True when the port was open.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // True when every byte was written within `limit`.
  bool Write(const char* bytes, size_t count,
             std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Waits up to `eventWait` for bytes or a line event. A hang-up or error on the line gives -1;
  // nothing within the wait gives 0. Otherwise bytes are taken until `silence` passes without
  // one or size - 1 are in `buffer`, which is zero-terminated; the result is their count.
  int Read(char* buffer, size_t size, std::chrono::milliseconds eventWait,
           std::chrono::milliseconds silence);

 private:
  PortSystem& system_;
  int fd_ = -1;
};

}  // namespace serial
