// Divide traps: x86-64 faults on an integer division by zero or INT_MIN / -1 where the Mac's
// processor quietly gives a result. The handler decodes the faulting divide, writes the Mac's
// result into the saved registers and resumes after the instruction.
#include "host/host_linux.h"

#include <asm/prctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/log.h"

extern "C" char __executable_start;

namespace kvl::host_linux {

namespace {

struct sigaction gPrevious;

// x86-64 register numbers 0 to 15 to their slots in the saved context.
constexpr int kRegisters[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                                REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};

constexpr uint8_t kPrefixes[] = {0x66, 0xF0, 0xF2, 0xF3, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};

bool IsPrefix(uint8_t b) {
  for (uint8_t p : kPrefixes)
    if (p == b) return true;
  return false;
}

uint64_t WidthMask(int width) { return width == 8 ? ~0ull : (1ull << (width * 8)) - 1; }

// The base of the fs or gs segment of the faulting thread (the handler runs on it); the other
// segments have base 0 in 64-bit mode. arch_prctl is a plain system call, safe in a handler.
uint64_t SegmentBase(uint8_t prefix) {
  if (prefix != 0x64 && prefix != 0x65) return 0;
  unsigned long base = 0;
  if (syscall(SYS_arch_prctl, prefix == 0x64 ? ARCH_GET_FS : ARCH_GET_GS, &base) != 0) return 0;
  return base;
}

// Decodes the divide at rip; false when it is not one this handler answers.
bool Decode(greg_t* regs, int& width, uint64_t& divisor, int& length) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(regs[REG_RIP]);
  const uint8_t* p = at;
  bool operandSize = false;
  uint8_t segment = 0;
  int prefixes = 0;
  for (;; ++p) {
    if (*p == 0x67) return false;
    if (!IsPrefix(*p)) break;
    if (++prefixes > 4) return false;
    operandSize |= *p == 0x66;
    if (*p == 0x64 || *p == 0x65) segment = *p;
  }
  uint8_t rex = 0;
  if (*p >= 0x40 && *p <= 0x4F) rex = *p++;
  const uint8_t opcode = *p++;
  if (opcode != 0xF6 && opcode != 0xF7) return false;
  const uint8_t modrm = *p++;
  const int reg = (modrm >> 3) & 7, mod = modrm >> 6, rm = modrm & 7;
  if (reg != 6 && reg != 7) return false;
  width = opcode == 0xF6 ? 1 : (rex & 8) ? 8 : operandSize ? 2 : 4;
  const int rexB = (rex & 1) ? 8 : 0, rexX = (rex & 2) ? 8 : 0;

  if (mod == 3) {
    if (width == 1 && !rex && rm >= 4)
      divisor = (static_cast<uint64_t>(regs[kRegisters[rm - 4]]) >> 8) & 0xFF;  // ah, ch, dh, bh
    else
      divisor = static_cast<uint64_t>(regs[kRegisters[rm + rexB]]) & WidthMask(width);
    length = static_cast<int>(p - at);
    return true;
  }

  uint64_t address = 0;
  bool ripRelative = false;
  if (rm == 4) {
    const uint8_t sib = *p++;
    const int scale = sib >> 6, index = ((sib >> 3) & 7) + rexX, base = sib & 7;
    if (index != 4) address += static_cast<uint64_t>(regs[kRegisters[index]]) << scale;
    if (base == 5 && mod == 0) {
      int32_t disp;
      memcpy(&disp, p, 4);
      p += 4;
      address += static_cast<uint64_t>(static_cast<int64_t>(disp));
    } else {
      address += static_cast<uint64_t>(regs[kRegisters[base + rexB]]);
    }
  } else if (rm == 5 && mod == 0) {
    ripRelative = true;
  } else {
    address = static_cast<uint64_t>(regs[kRegisters[rm + rexB]]);
  }
  if (mod == 1) {
    address += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(*p++)));
  } else if (mod == 2 || ripRelative) {
    int32_t disp;
    memcpy(&disp, p, 4);
    p += 4;
    address += static_cast<uint64_t>(static_cast<int64_t>(disp));
  }
  if (ripRelative) address += reinterpret_cast<uint64_t>(p);  // relative to the next instruction
  address += SegmentBase(segment);  // thread-local data is reached through fs
  divisor = 0;
  memcpy(&divisor, reinterpret_cast<const void*>(address), static_cast<size_t>(width));
  length = static_cast<int>(p - at);
  return true;
}

void Report(bool byZero, const void* where) {
  static volatile sig_atomic_t told = 0;
  if (told) return;
  told = 1;
  static char text[256];
  const int n = snprintf(text, sizeof text, "platform: %s at %p (exe base %p) answered as the Mac does\n",
                         byZero ? "a division by zero" : "INT_MIN / -1", where,
                         static_cast<const void*>(&__executable_start));
  const size_t size = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof text - 1);
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, size);
  const int logFd = gLogFileFd.load();
  if (logFd >= 0) WriteScrubbed(logFd, text, size);
}

void PassOn(int sig, siginfo_t* info, void* context) {
  if ((gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_sigaction) {
    gPrevious.sa_sigaction(sig, info, context);
  } else if (!(gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_handler != SIG_DFL &&
             gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(sig);
  } else {
    // The instruction faults again under the old disposition.
    struct sigaction old = {};
    old.sa_handler = gPrevious.sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL;
    sigemptyset(&old.sa_mask);
    sigaction(sig, &old, nullptr);
  }
}

void OnDivideTrap(int sig, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  greg_t* regs = uc->uc_mcontext.gregs;
  int width = 0, length = 0;
  uint64_t divisor = 0;
  if ((info->si_code != FPE_INTDIV && info->si_code != FPE_INTOVF) || !Decode(regs, width, divisor, length)) {
    PassOn(sig, info, context);
    return;
  }
  Report(divisor == 0, reinterpret_cast<const void*>(regs[REG_RIP]));
  const uint64_t rax = static_cast<uint64_t>(regs[REG_RAX]), rdx = static_cast<uint64_t>(regs[REG_RDX]);
  const uint64_t low = rax & WidthMask(width);
  const uint64_t quotient = divisor == 0 ? 0 : low, remainder = divisor == 0 ? low : 0;
  switch (width) {
    case 1:
      regs[REG_RAX] = static_cast<greg_t>((rax & ~0xFFFFull) | (remainder << 8) | quotient);
      break;
    case 2:
      regs[REG_RAX] = static_cast<greg_t>((rax & ~0xFFFFull) | quotient);
      regs[REG_RDX] = static_cast<greg_t>((rdx & ~0xFFFFull) | remainder);
      break;
    default:  // 32-bit results clear the upper halves, as the processor does
      regs[REG_RAX] = static_cast<greg_t>(quotient);
      regs[REG_RDX] = static_cast<greg_t>(remainder);
      break;
  }
  regs[REG_RIP] += length;
}

}  // namespace

void DivideLikeTheMac() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_sigaction = OnDivideTrap;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &gPrevious);
}

}  // namespace kvl::host_linux

int pthread_set_qos_class_self_np(int qosClass, int) {
  constexpr int kBackground = 9;
  constexpr int kIoClassBestEffort = 2, kIoClassIdle = 3, kIoClassShift = 13, kIoWhoProcess = 1;
  const bool background = qosClass == kBackground;
  const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
  // Failures (raising priority without the right to) leave the thread as it was.
  setpriority(PRIO_PROCESS, static_cast<id_t>(thread), background ? 19 : 0);
  const int ioPriority = background ? kIoClassIdle << kIoClassShift : (kIoClassBestEffort << kIoClassShift) | 4;
  syscall(SYS_ioprio_set, kIoWhoProcess, thread, ioPriority);
  return 0;
}
