/*
 * Start keeps a DISPLAY that is already set. Otherwise it forks a server found on PATH, reads the
 * display number from a pipe and puts it in this process's environment. Stop, which the destructor
 * also runs, ends the child and unsets DISPLAY only if Start set it.
 */
#pragma once
// A private X server for tests that need a window when there is no display; Xvfb picks a free
// display number itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ty::test {

inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string full = dir + "/" + name;
    // Empty PATH entries are skipped, not taken as the current directory.
    if (!dir.empty() && access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

class VirtualDisplay {
 public:
  bool Start(std::string* why) {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return true;
    std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) {
      *why = "Xvfb is not installed";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return *why = "pipe", false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      std::string fd = std::to_string(fds[1]);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      // Reached only when execl fails; _exit leaves the parent's atexit handlers and buffered
      // output alone.
      _exit(127);
    }
    // With the parent's copy of the write end open, read would never see end of file if the child
    // died early.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on until its newline; the 15 s limit
    // applies to each wait, not the total.
    while (poll(&p, 1, 15000) > 0) {
      char buf[16];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
      if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
      *why = "Xvfb did not report a display";
      Stop();
      return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    ownsDisplay_ = true;
    return true;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (ownsDisplay_) unsetenv("DISPLAY");
    ownsDisplay_ = false;
  }
  ~VirtualDisplay() { Stop(); }

 private:
  pid_t pid_ = -1;
  bool ownsDisplay_ = false;
};

}  // namespace ty::test
