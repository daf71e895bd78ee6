// The unit-test programs' main: gtest's own, plus the run scripts/test-whole.sh asks for with
// KVL_TEST_ISOLATED=1. Then, before the program's own passes, every test the flags select runs once
// alone in a process of its own, as CTest would run it: a child forked before any test has run, so
// a test that passes only after another one left something behind fails there. Forking from the one
// program spares each test the start of a process of its own, which loads well over a hundred
// shared libraries: most of what CTest spent on the unit tests.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A test run alone gets as long as CTest gives one (TIMEOUT in tests/CMakeLists.txt).
constexpr int kAloneSeconds = 300;

// The exit status of a child forked to run FN, or -1 when it could not be forked or was stopped
// after kAloneSeconds.
template <typename Fn>
int InChild(Fn fn) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    return -1;
  }
  if (pid == 0) {
    // A child outlives no parent stopped by a ceiling of its own (scripts/test-whole.sh's timeout).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
      _exit(1);
    }
    // Out without the exit handlers and the libraries' finalisers, which took a third of a
    // child's time writing to pages it shares with this process; the passes after the runs alone
    // end their process in full, so a test that spoils the program's exit still shows there.
    const int result = fn();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
  }
  // Most tests end within a few milliseconds: the wait starts short and grows to a tenth of a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAloneSeconds);
  auto pause = std::chrono::microseconds(200);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return status;
    }
    if (done < 0 && errno != EINTR) {
      return -1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::printf("[ ISOLATED ] stopped after %d s\n", kAloneSeconds);
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(100000));
  }
}

// What FD gives from where it stands to its end (or to a read error).
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return text;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

// The full names of the tests the flags select, as --gtest_list_tests prints them, read from a
// child so that this process has run nothing yet. Empty with OK false when the listing failed.
std::vector<std::string> SelectedTests(bool& ok) {
  std::vector<std::string> names;
  ok = false;
  // A file in memory rather than a pipe, which a long list would fill before the child ended.
  const int listing = memfd_create("kvl-test-list", MFD_CLOEXEC);
  if (listing < 0) {
    return names;
  }
  const int status = InChild([listing] {
    if (dup2(listing, STDOUT_FILENO) < 0) {
      return 1;
    }
    GTEST_FLAG_SET(list_tests, true);
    return RUN_ALL_TESTS();
  });
  const bool listed = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                      lseek(listing, 0, SEEK_SET) == 0;
  const std::string text = listed ? ReadToEnd(listing) : std::string();
  close(listing);
  if (!listed) {
    return names;
  }
  // "Suite." lines, each followed by "  Test" lines; either may end in "  # GetParam() = ...".
  std::string suite;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t comment = line.find("  #");
    if (comment != std::string::npos) {
      line.erase(comment);
    }
    if (line.empty()) {
      continue;
    }
    if (line[0] != ' ') {
      suite = line;
    } else if (!suite.empty()) {
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  ok = true;
  return names;
}

// Copies what FD holds from its start to standard output.
void ShowOutput(int fd) {
  if (lseek(fd, 0, SEEK_SET) != 0) {
    return;
  }
  const std::string text = ReadToEnd(fd);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Runs each selected test alone in a forked child; returns how many failed. A child's output is
// kept aside and shown only when it failed: the passes after this show every test anyway.
int RunEachAlone() {
  bool ok = false;
  const std::vector<std::string> names = SelectedTests(ok);
  if (!ok) {
    std::printf("[ ISOLATED ] could not list the tests\n");
    return 1;
  }
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    const int output = memfd_create("kvl-test-alone", MFD_CLOEXEC);
    const int status = InChild([&name, output] {
      if (output >= 0 && (dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)) {
        return 1;
      }
      GTEST_FLAG_SET(filter, name);
      GTEST_FLAG_SET(repeat, 1);
      GTEST_FLAG_SET(shuffle, false);
      return RUN_ALL_TESTS();
    });
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed.push_back(name);
      std::printf("[ ISOLATED ] %s failed alone in a process of its own:\n", name.c_str());
      if (output >= 0) {
        ShowOutput(output);
      }
    }
    if (output >= 0) {
      close(output);
    }
  }
  std::printf("[ ISOLATED ] %zu tests, each alone in a process of its own: %zu failed\n", names.size(),
              failed.size());
  for (const std::string& name : failed) {
    std::printf("[ ISOLATED ] FAILED alone: %s\n", name.c_str());
  }
  std::fflush(stdout);
  return static_cast<int>(failed.size());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Read once and cleared, so that neither a test's children (a death test run again, a program a
  // test starts) nor the isolated runs themselves take it up.
  const char* isolated = std::getenv("KVL_TEST_ISOLATED");
  const bool each_alone = isolated != nullptr && std::strcmp(isolated, "1") == 0;
  unsetenv("KVL_TEST_ISOLATED");
  int failures = 0;
  if (each_alone && !GTEST_FLAG_GET(list_tests)) {
    failures = RunEachAlone();
  }
  const int passes = RUN_ALL_TESTS();
  return failures == 0 ? passes : 1;
}
