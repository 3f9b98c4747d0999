/*
 * Runs a serial line on a non-blocking descriptor, with the system calls going through a
 * replaceable PortSystem. Open configures the device and stores the descriptor in fd_ only when
 * every step has succeeded; Write and Read need that open port and otherwise return false or 0.
 * Both try the transfer first and use poll to wait when the line has no room or no bytes.
 */
#include "serial/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

// Never returns a negative number, which poll would take as a wait without end. A past deadline
// gives 0, so poll only looks and returns.
int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

int PortSystem::Open(const char* path, int flags) { return ::open(path, flags); }
int PortSystem::Close(int fd) { return ::close(fd); }
int PortSystem::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  return ::poll(fds, count, timeoutMs);
}
ssize_t PortSystem::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t PortSystem::Write(int fd, const void* bytes, size_t count) {
  return ::write(fd, bytes, count);
}
int PortSystem::GetAttributes(int fd, termios* attributes) { return ::tcgetattr(fd, attributes); }
int PortSystem::SetAttributes(int fd, const termios* attributes) {
  return ::tcsetattr(fd, TCSANOW, attributes);
}
int PortSystem::Control(int fd, unsigned long request, int* argument) {
  return ::ioctl(fd, request, argument);
}

PortSystem& SystemCalls() {
  static PortSystem system;
  return system;
}

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // B0 means hang up in termios, so Open must turn it away before it reaches the line settings.
    default: return B0;
  }
}

SerialPort::SerialPort(PortSystem& system) : system_(system) {}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& path, int baud) {
  // The new path and rate are ignored here; to change either, close the port first.
  if (fd_ >= 0) return true;
  const speed_t speed = SpeedOf(baud);
  if (speed == B0) return false;
  // O_NONBLOCK keeps the open from waiting for a carrier and makes later transfers return at once.
  // O_NOCTTY stops the device from becoming the process's controlling terminal.
  int fd = system_.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  bool ok = system_.Control(fd, TIOCEXCL, nullptr) == 0 && system_.GetAttributes(fd, &t) == 0;
  if (ok) {
    cfmakeraw(&t);
    // With PARENB set below, clearing PARODD is what selects even parity, and clearing CSTOPB
    // selects one stop bit.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARODD | CRTSCTS);
    t.c_cflag |= CS8 | PARENB | CREAD | CLOCAL;
    // Parity errors are checked but bytes are neither replaced nor marked; NULs are kept.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | PARMRK | IXON | IXANY | ISTRIP);
    t.c_iflag |= INPCK | IXOFF;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ok = cfsetispeed(&t, speed) == 0 && cfsetospeed(&t, speed) == 0;
    if (ok && system_.SetAttributes(fd, &t) != 0) {
      // A line without parity (a pseudo-terminal) refuses the even-parity setting; it runs
      // without it.
      t.c_cflag &= ~static_cast<tcflag_t>(PARENB);
      t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
      // errno still belongs to the refused call above, so it must be tested before SetAttributes
      // runs again.
      ok = errno == EINVAL && system_.SetAttributes(fd, &t) == 0;
    }
  }
  if (ok) {
    // A pseudo-terminal has no modem lines; a real port that refuses them fails the open.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (system_.Control(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) ok = false;
  }
  if (!ok) {
    // fd_ isn't set yet, so neither Close nor the destructor would release this descriptor.
    system_.Close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool SerialPort::Close() {
  if (fd_ < 0) return false;
  system_.Close(fd_);
  fd_ = -1;
  return true;
}

bool SerialPort::Write(const char* bytes, size_t count, std::chrono::milliseconds limit) {
  if (fd_ < 0) return false;
  // One deadline covers the whole buffer; partial writes don't extend it. After false, some of the
  // bytes may already have gone out.
  const auto deadline = Clock::now() + limit;
  size_t done = 0;
  while (done < count) {
    ssize_t n = system_.Write(fd_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN, or a write of 0 bytes, goes on to wait for room; other errors end the write.
    if (n < 0 && errno != EAGAIN) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (system_.Poll(&p, 1, Remaining(deadline)) <= 0 || (p.revents & (POLLERR | POLLHUP)))
      return false;
  }
  return true;
}

int SerialPort::Read(char* buffer, size_t size, std::chrono::milliseconds eventWait,
                     std::chrono::milliseconds silence) {
  if (fd_ < 0 || size == 0) return 0;
  buffer[0] = '\0';
  pollfd p{fd_, POLLIN, 0};
  // The deadline is fixed before the loop, so a poll interrupted by a signal resumes with only the
  // time left.
  const auto deadline = Clock::now() + eventWait;
  for (;;) {
    int ready = system_.Poll(&p, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    break;
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
  size_t count = 0;
  // One byte is reserved for the terminator: a buffer of 16 takes at most 15 bytes, and a buffer
  // of 1 takes none.
  while (count + 1 < size) {
    ssize_t n = system_.Read(fd_, buffer + count, size - 1 - count);
    if (n > 0) {
      count += static_cast<size_t>(n);
      buffer[count] = '\0';
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    // Nothing waiting: the answer ends after a quiet spell.
    p = pollfd{fd_, POLLIN, 0};
    // The quiet spell starts afresh after each chunk: with a silence of 50 ms, bytes 40 ms apart
    // keep the answer going. A hang-up without waiting bytes ends it here with the count so far,
    // not with -1.
    int ready = system_.Poll(&p, 1, static_cast<int>(silence.count()));
    if (ready <= 0 || !(p.revents & POLLIN)) break;
  }
  return static_cast<int>(count);
}

}  // namespace serial
