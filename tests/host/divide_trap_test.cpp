#include <thread>
// Real divide faults, made with inline assembly so that no sanitizer check stands in front of
// them. Kept in a program of its own: valgrind does not deliver these faults as the kernel does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "host/host_linux.h"
#include "tests/host/fresh_process.h"

extern "C" {
// Read RIP-relative by the 64-bit case.
__attribute__((visibility("hidden"))) volatile int64_t kvl_test_minus_one = -1;
}

namespace {

thread_local int32_t tlsDivisor = 0;

class DivideTrap : public testing::Test {
 protected:
  static void SetUpTestSuite() { kvl::host_linux::DivideLikeTheMac(); }
};

TEST_F(DivideTrap, ThirtyTwoBitSignedByZeroRegister) {
  uint32_t eax = 7, edx = 0;
  const uint32_t zero = 0;
  asm volatile("idivl %[d]" : "+a"(eax), "+d"(edx) : [d] "r"(zero));
  EXPECT_EQ(static_cast<int32_t>(eax), 0);
  EXPECT_EQ(static_cast<int32_t>(edx), 7);
}

TEST_F(DivideTrap, ThirtyTwoBitMostNegativeByMinusOne) {
  uint64_t rax = 0xDEADBEEF80000000ull, rdx = 0xFFFFFFFFFFFFFFFFull;
  const uint32_t minusOne = 0xFFFFFFFFu;
  asm volatile("idivl %[d]" : "+a"(rax), "+d"(rdx) : [d] "r"(minusOne));
  EXPECT_EQ(rax, 0x80000000ull) << "upper half cleared";
  EXPECT_EQ(rdx, 0u);
}

TEST_F(DivideTrap, EightBitUnsignedByZeroInMemory) {
  uint64_t rax = 0xAAAA1234;
  volatile uint8_t zero = 0;
  asm volatile("divb %[m]" : "+a"(rax) : [m] "m"(zero));
  EXPECT_EQ(rax, 0xAAAA3400u) << "al 0, ah 0x34, the rest unchanged";
}

TEST_F(DivideTrap, EightBitHighByteRegister) {
  uint64_t rax = 0x1234, rbx = 0x00FF;  // divisor bh = 0
  asm volatile("divb %%bh" : "+a"(rax) : "b"(rbx));
  EXPECT_EQ(rax, 0x3400u);
}

TEST_F(DivideTrap, SixteenBitKeepsUpperBits) {
  uint64_t rax = 0x1111111111118000ull, rdx = 0x222222222222FFFFull;
  const uint16_t minusOne = 0xFFFF;
  asm volatile("idivw %[d]" : "+a"(rax), "+d"(rdx) : [d] "r"(minusOne));
  EXPECT_EQ(rax, 0x1111111111118000ull);
  EXPECT_EQ(rdx, 0x2222222222220000ull);
}

TEST_F(DivideTrap, SixtyFourBitRipRelativeDivisor) {
  // -1 read from the right place gives the overflow answer; a misread 0 would swap the results.
  uint64_t rax = 0x8000000000000000ull, rdx = ~0ull;
  asm volatile("idivq kvl_test_minus_one(%%rip)" : "+a"(rax), "+d"(rdx) : : "memory");
  EXPECT_EQ(rax, 0x8000000000000000ull);
  EXPECT_EQ(rdx, 0u);
}

TEST_F(DivideTrap, ThreadLocalDivisorThroughTheFsSegment) {
  // The divisor is addressed as fs:offset, the way a thread-local variable is read.
  uintptr_t threadPointer;
  asm("mov %%fs:0, %0" : "=r"(threadPointer));
  const int64_t offset = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&tlsDivisor) - threadPointer);
  struct Row {
    int32_t divisor;
    uint32_t eax, edx, quotient, remainder;
  };
  // -1 read from the right place gives the overflow answer; a misread 0 would swap the results.
  const Row rows[] = {{0, 7, 0, 0, 7}, {-1, 0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0}};
  for (const Row& r : rows) {
    tlsDivisor = r.divisor;
    uint32_t eax = r.eax, edx = r.edx;
    asm volatile("idivl %%fs:(%[off])" : "+a"(eax), "+d"(edx) : [off] "r"(offset) : "memory");
    EXPECT_EQ(eax, r.quotient) << r.divisor;
    EXPECT_EQ(edx, r.remainder) << r.divisor;
  }
  tlsDivisor = 0;
}

TEST_F(DivideTrap, ScaledIndexWithDisplacementAndRex) {
  const uint32_t table[4] = {5, 5, 0, 5};
  uint32_t eax = 9, edx = 0;
  const uintptr_t base = reinterpret_cast<uintptr_t>(table);
  const uint64_t index = 1;
  // table[2] through base + index * 4 + 4, with r9 and r10 to need the REX bits.
  asm volatile(
      "mov %[b], %%r9\n\t"
      "mov %[i], %%r10\n\t"
      "divl 4(%%r9,%%r10,4)"
      : "+a"(eax), "+d"(edx)
      : [b] "r"(base), [i] "r"(index), "m"(table)
      : "r9", "r10");
  EXPECT_EQ(eax, 0u);
  EXPECT_EQ(edx, 9u);
}

TEST(DivideTrapFresh, ReportedOnceAndInstalledOnce) {
  const auto r = kvl::test::RunFreshChild("DivideTrapFresh.Child");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string line = "answered as the Mac does\n";
  const size_t first = r.err.find("platform: a division by zero at 0x");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(exe base 0x"), std::string::npos);
  EXPECT_EQ(r.err.find(line, r.err.find(line) + 1), std::string::npos) << "one report only:\n" << r.err;
}

TEST(DivideTrapFresh, Child) {
  if (!getenv("KVL_FRESH_CHILD")) GTEST_SKIP() << "run in a child";
  kvl::host_linux::DivideLikeTheMac();
  kvl::host_linux::DivideLikeTheMac();
  for (int i = 0; i < 3; ++i) {
    uint32_t eax = 1, edx = 0;
    const uint32_t zero = 0;
    asm volatile("divl %[d]" : "+a"(eax), "+d"(edx) : [d] "r"(zero));
    EXPECT_EQ(edx, 1u);
  }
}

void OnPreviousHandler(int, siginfo_t*, void*) { _exit(42); }

TEST(DivideTrapDeathTest, UnansweredTrapsGoToThePreviousHandlerOrTheDefault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no handler installed yet
  // An address-size prefix is not answered: the default disposition ends the process.
  EXPECT_EXIT(
      {
        kvl::host_linux::DivideLikeTheMac();
        asm volatile("xor %%ecx, %%ecx\n\t.byte 0x67, 0xF7, 0xF1" : : : "eax", "ecx", "edx");
      },
      testing::KilledBySignal(SIGFPE), "");
  // Another kind of floating-point exception reaches the handler that was there before.
  EXPECT_EXIT(
      {
        struct sigaction previous = {};
        previous.sa_sigaction = OnPreviousHandler;
        previous.sa_flags = SA_SIGINFO;
        sigaction(SIGFPE, &previous, nullptr);
        kvl::host_linux::DivideLikeTheMac();
        raise(SIGFPE);
      },
      testing::ExitedWithCode(42), "");
}

TEST(ThreadPriority, BackgroundAndBackAnswerZero) {
  int result = -1;
  std::thread([&] { result = pthread_set_qos_class_self_np(9, 0) + pthread_set_qos_class_self_np(25, 0); }).join();
  EXPECT_EQ(result, 0);
}

}  // namespace
