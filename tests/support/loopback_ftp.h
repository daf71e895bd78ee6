// A loopback port nobody listens on yet, and a real FTP server (python3-pyftpdlib, which setup.sh
// installs) serving a folder on it, for the tests of the game's FTP and download roads.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace kvl::test {

// A port on 127.0.0.1 that was free a moment ago (the kernel's choice for a bound socket).
inline uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class LoopbackFtpServer {
 public:
  explicit LoopbackFtpServer(const std::filesystem::path& root) : root_(root) { Start(); }
  ~LoopbackFtpServer() { Stop(); }
  LoopbackFtpServer(const LoopbackFtpServer&) = delete;
  LoopbackFtpServer& operator=(const LoopbackFtpServer&) = delete;

  // Waits (at most 60 s: a loaded machine starts the server late) until the server greets a
  // connection. The port was only free a moment ago: when another process took it first, the server
  // exits, and it is started again on a new port.
  bool Ready() {
    for (int i = 0; i < 1200; ++i) {
      if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        Start();
      }
      if (Greets()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  uint16_t port() const { return port_; }

 private:
  void Start() {
    port_ = FreeLoopbackPort();
    pid_ = fork();
    if (pid_ == 0) {
      const std::string p = std::to_string(port_);
      execl("/usr/bin/python3", "python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", p.c_str(), "-d",
            root_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  // Whatever listens on the port answers with an FTP greeting (another program there would not).
  bool Greets() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    bool greeted = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      timeval wait{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char line[4] = {};
      greeted = recv(fd, line, 3, MSG_WAITALL) == 3 && std::string(line, 3) == "220";
    }
    close(fd);
    return greeted;
  }

  std::filesystem::path root_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kvl::test
