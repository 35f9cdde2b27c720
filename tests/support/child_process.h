#pragma once
// Tests that draw with a real GL driver run the drawing in a child process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace ty::test {

// Runs `body` in a forked child that leaves with _exit, reporting its assertion results back. The GL
// driver's worker threads and exit handlers then never meet this process's leak check (they race
// with it), and a driver crash fails the test instead of the whole run.
inline void RunInChild(const std::function<void()>& body) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    body();
    std::string out;
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < r->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = r->GetTestPartResult(i);
      if (part.skipped()) out += "S" + std::string(part.message()) + '\0';
      else if (part.failed())
        out += "F" + std::string(part.file_name() ? part.file_name() : "?") + ":" + std::to_string(part.line_number()) +
               ": " + part.message() + '\0';
    }
    for (size_t done = 0; done < out.size();) {
      ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    std::fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  std::string in;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) in.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string skip;
  for (size_t start = 0; start < in.size();) {
    size_t end = in.find('\0', start);
    std::string rec = in.substr(start, end - start);
    start = end == std::string::npos ? in.size() : end + 1;
    if (rec.empty()) continue;
    if (rec[0] == 'S') skip = rec.substr(1);
    else ADD_FAILURE() << "in the drawing process: " << rec.substr(1);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    ADD_FAILURE() << "the drawing process died (status " << status << ")";
  if (!skip.empty()) GTEST_SKIP() << skip;
}

}  // namespace ty::test
