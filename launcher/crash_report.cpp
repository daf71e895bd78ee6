#include "launcher/crash_report.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/new_file.h"
#include "launcher/log_file.h"
#include "launcher/program.h"
#include "launcher/startup.h"
#include "launcher/stubs_generated.h"

// Reported as it stands, so the text has to bring its own line end.
char gModsOnLine[512] = "";

namespace kvl::launcher {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGTRAP, SIGILL, SIGABRT};
constexpr int kMaxFrames = 48;

// Static, so that the handler allocates nothing.
char gFaultLine[512];
char gStubLine[512];
char gFrameLine[512];
void* gFrames[kMaxFrames];

// Device and inode together identify a file, however it was opened. A descriptor that cannot be
// examined counts as a different file.
bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Standard error always gets the text, unless it is the log file itself; the log gets it scrubbed.
void Report(int logFd, bool stderrIsLog, const char* text) {
  const size_t size = strlen(text);
  if (logFd < 0 || !stderrIsLog) (void)WriteAll(2, text, size);  // nothing more can be done in a fault
  if (logFd >= 0) WriteScrubbed(logFd, text, size);
}

void* InstructionOf(void* context) {
#if defined(__x86_64__)
  // The program counter at the fault is read only on x86-64; elsewhere the report shows a null
  // instruction and the symbol "?".
  if (context) return reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#endif
  return nullptr;
}

}  // namespace

void OnCrashInfo(int signal, siginfo_t* info, void* context) {
  const int logFd = gLogFileFd.load();
  const bool stderrIsLog = logFd >= 0 && SameFile(2, logFd);

  void* instruction = InstructionOf(context);
  Dl_info where {};
  const char* symbol = "?";
  long offset = 0;
  // dladdr can succeed without finding a symbol, so the name is tested too. An instruction at
  // 0x1010 in a function that starts at 0x1000 is reported as that function + 16.
  if (instruction && dladdr(instruction, &where) != 0 && where.dli_sname) {
    symbol = where.dli_sname;
    offset = static_cast<const char*>(instruction) - static_cast<const char*>(where.dli_saddr);
  }
  snprintf(gFaultLine, sizeof gFaultLine, "launcher: fault at address %p, instruction %p (%s + %ld)\n",
           info ? info->si_addr : nullptr, instruction, symbol, offset);
  Report(logFd, stderrIsLog, gFaultLine);

  const char* lastStub = gLastStub.load();
  snprintf(gStubLine, sizeof gStubLine, "launcher: crashed (signal %d); the last stand-in reached was: %s\n", signal,
           lastStub ? lastStub : "(none)");
  Report(logFd, stderrIsLog, gStubLine);

  if (const char* initialiser = RunningStaticInitialiser()) {
    snprintf(gStubLine, sizeof gStubLine, "launcher: inside the static initialiser %s\n", initialiser);
    Report(logFd, stderrIsLog, gStubLine);
  }
  if (gModsOnLine[0] != '\0') Report(logFd, stderrIsLog, gModsOnLine);

  // Each frame's file and symbol go through the scrubber: module paths may lie in a home folder.
  const int frames = backtrace(gFrames, kMaxFrames);
  // Writes the frames unscrubbed, so it is skipped when standard error is the log; the loop below
  // then writes them scrubbed.
  if (!stderrIsLog) backtrace_symbols_fd(gFrames, frames, 2);
  if (logFd >= 0) {
    for (int i = 0; i < frames; ++i) {
      Dl_info frame {};
      const char* file = "?";
      const char* name = "";
      long frameOffset = 0;
      if (dladdr(gFrames[i], &frame) != 0) {
        if (frame.dli_fname) file = frame.dli_fname;
        if (frame.dli_sname) {
          name = frame.dli_sname;
          frameOffset = static_cast<const char*>(gFrames[i]) - static_cast<const char*>(frame.dli_saddr);
        } else if (frame.dli_fbase) {
          // Without a symbol the offset counts from where the module was loaded, which still
          // locates the frame within that module.
          frameOffset = static_cast<const char*>(gFrames[i]) - static_cast<const char*>(frame.dli_fbase);
        }
      }
      snprintf(gFrameLine, sizeof gFrameLine, "%s(%s+0x%lx) [%p]\n", file, name, frameOffset, gFrames[i]);
      WriteScrubbed(logFd, gFrameLine, strlen(gFrameLine));
    }
    gExitLogged.store(1);
    if (signal == SIGABRT)
      snprintf(gFrameLine, sizeof gFrameLine, "exit: abort%s\n", LogRunTag().c_str());
    else
      snprintf(gFrameLine, sizeof gFrameLine, "exit: crashed (signal %d)%s\n", signal, LogRunTag().c_str());
    WriteScrubbed(logFd, gFrameLine, strlen(gFrameLine));
  }

  ::signal(signal, SIG_DFL);
  // With the default action restored, this ends the process by the original signal. The signal is
  // blocked while its own handler runs, so it takes effect when the handler returns.
  raise(signal);
}

void InstallCrashHandler() {
  // The first backtrace loads the unwinder, which allocates: done here rather than in a crash.
  void* warm[1];
  backtrace(warm, 1);
  struct sigaction action {};
  action.sa_sigaction = OnCrashInfo;
  sigemptyset(&action.sa_mask);
  // SA_SIGINFO selects the three-argument handler, which needs the fault address and the register
  // context.
  action.sa_flags = SA_SIGINFO;
  for (const int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

}  // namespace kvl::launcher
