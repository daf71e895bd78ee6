/*
 * Checks the online system's core without a server: the game type kept in step with the option
 * bits, 32-bit words standing in for pointers, socket start and stop, and the Tick that drives
 * transfers. Tick reads the counts of the active upload or download, opens and moves the progress
 * bar, and on completion calls the stored callback and drops the connection. The upload case runs
 * over a scripted transport with its own thread, while the download case sets the client's fields
 * by hand. The tests share the online system's single instance and the global options, which the
 * fixture resets.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/online/ip_system.h"
#include "game/online/online_system.h"
#include "game/online/pointer_words.h"
#include "game/panels/progress_bar.h"
#include "game/shell/game_type.h"
#include "game/shell/korvoland.h"
#include "online/loom_frame.h"
#include "online/loom_lines.h"
#include "tests/kit/scripted_transport.h"

namespace kvl::test {
namespace {

// A clock that stands still, so nothing in the interface depends on how long a test takes.
class OnlineCoreClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return 100000; }
};

class OnlineCore : public testing::Test {
 protected:
  void SetUp() override {
    savedOptions_ = gGameOptions;
    savedType_ = gGameType;
    // The interface the progress bar opens in.
    UI_SetClockTickFunction(&clock_);
    UI_InitSystem(128, 2048, 0);
  }
  void TearDown() override {
    // The online system goes first, while the interface its progress bar opens in still exists.
    // The clock is taken away last, after its user has closed, because it is a member of this
    // fixture.
    CFSOnlineSystem::DeleteInstance();
    UI_CloseSystem();
    UI_SetClockTickFunction(nullptr);
    gGameOptions = savedOptions_;
    gGameType = savedType_;
  }
  // Gives -1 without a bar, which keeps "no bar" apart from a bar standing at 0.
  static int32_t BarLevel() { return gUIProgressBar ? gUIProgressBar->GetValue() : -1; }
  OnlineCoreClock clock_;
  uint32_t savedOptions_ = 0;
  int32_t savedType_ = 0;
};

TEST_F(OnlineCore, GameTypeFollowsTheOptionBits) {
  // A bit that has no part in the game type. It must come through each change of type untouched.
  constexpr uint32_t kOther = 0x40;
  struct Case {
    uint32_t bits;
    int32_t type;
    uint32_t after;
  };
  // Easy wins over online and online wins over normal, and the losing bit is cleared. With none of
  // them set, normal is switched on.
  const Case cases[] = {
      {kGameOptionEasy | kGameOptionOnline, 2, kGameOptionEasy},
      {kGameOptionOnline, 1, kGameOptionOnline},
      {0, 0, kGameOptionNormal},
      {kGameOptionNormal | kGameOptionOnline, 1, kGameOptionOnline},
  };
  for (const Case& c : cases) {
    gGameOptions = c.bits | kOther;
    CGameType type;
    EXPECT_EQ(type.GetGameType(), c.type) << c.bits;
    EXPECT_EQ(gGameOptions, c.after | kOther) << c.bits;
  }
  CGameType type;
  // A type that has no option bit of its own is stored as it is and leaves the options alone,
  // whereas setting the easy type swaps the online bit for the easy one.
  type.SetGameType(5);
  EXPECT_EQ(type.GetGameType(), 5);
  EXPECT_EQ(gGameType, 5);
  EXPECT_EQ(gGameOptions, kGameOptionOnline | kOther);  // the last case left the online bit
  type.SetGameType(kGameTypeEasy);
  EXPECT_EQ(gGameOptions, kGameOptionEasy | kOther);
}

TEST_F(OnlineCore, PointerWordsAreHandedOutFromATable) {
  EXPECT_EQ(PointerWord(nullptr), 0u);
  EXPECT_EQ(WordPointer(0), nullptr);
  // Two addresses whose low 32 bits agree still get words of their own.
  auto* a = reinterpret_cast<void*>(uintptr_t{0x0000'0001'1234'5678});
  auto* b = reinterpret_cast<void*>(uintptr_t{0x0000'0002'1234'5678});
  // Both functions draw on the same table. Since the low halves are equal, a word made by cutting
  // the address to 32 bits would be the same for both and could not lead back to two pointers.
  const uint32_t wa = PointerWord(a), wb = KeepPointerWord(b);
  EXPECT_NE(wa, 0u);
  EXPECT_NE(wa, wb);
  EXPECT_EQ(PointerWord(a), wa);
  EXPECT_EQ(WordPointer(wa), a);
  EXPECT_EQ(WordPointer(wb), b);
  EXPECT_EQ(WordPointer(0x7FFF'FFF0u), nullptr);  // never handed out: no pointer
  int (*f)(int) = [](int x) { return x + 1; };
  EXPECT_EQ(WordFunction<int(int)>(FunctionWord(f))(1), 2);
}

TEST_F(OnlineCore, IPSystemStopWithoutStartFails) {
  IPSystem ip;
  EXPECT_EQ(ip.Shutdown(), 1);  // the socket layer reports 10093 and the "IP Error" box is logged
  EXPECT_EQ(gIPErrorCodes[0], 10004);
  EXPECT_EQ(gIPErrorCodes[1], 10009);
  EXPECT_EQ(gIPErrorCodes[2], 0);
  EXPECT_EQ(ip.Startup(), 0);
  EXPECT_EQ(ip.Shutdown(), 0);
  Sock sock;
  sock.Close();  // closed already: nothing happens
  EXPECT_EQ(sock.mSocket, -1);
}

TEST_F(OnlineCore, TickMovesTheProgressBarAndCompletes) {
  ASSERT_FALSE(CFSOnlineSystem::Exists());
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  EXPECT_EQ(CFSOnlineSystem::Instance(), online);
  online->Tick();  // nothing open: nothing happens
  EXPECT_EQ(gUIProgressBar, nullptr);
  EXPECT_EQ(online->AreWeProcessing(), 0);

  // An upload: the counts of the request being sent drive the bar. While the line's transport
  // takes nothing no request is being sent and the bar stays at 0; then it takes 75 of the
  // request's 100 bytes.
  auto script = std::make_shared<kit::TransportScript>();
  // Set before the connection is made, so the transport's thread cannot send a byte before the bar
  // has been seen at 0.
  script->send_budget = 0;
  online::loom::SetTransportMaker(kit::ScriptedMaker(script));
  online::loom::SetServer("server.test");
  online->mUploadConnection = new Upload;
  online->mUploadActive = 1;
  ASSERT_TRUE(online::loom::Connect(online->mUploadConnection, online::loom::Kind::Upload, nullptr, 1,
                                    [](int, int, void*, void*) {}));
  // The header counts towards the request's size, so the body is 100 minus the header to make
  // exactly 100 bytes.
  online::loom::Queue(*online::loom::Find(online->mUploadConnection), 200, 0,
                      std::vector<unsigned char>(100 - online::loom::kHeaderSize), nullptr);
  online->Tick();
  ASSERT_NE(gUIProgressBar, nullptr);
  EXPECT_EQ(gUIProgressBarText, kProgressRowUpload);
  EXPECT_EQ(BarLevel(), 0);
  {
    // The budget is read on the transport's thread, so it changes under the lock, and the
    // notification wakes a send that is waiting for room.
    std::lock_guard<std::mutex> hold(script->mutex);
    script->send_budget = 75;
    script->changed.notify_all();
  }
  ASSERT_TRUE(script->WaitFor([](const kit::TransportScript& s) { return s.sent.size() == 75; }, 30000));
  int done = 0, total = 0;
  // The line records the count just after the send, on its own thread: waited for however late a loaded
  // machine lets that thread run, with a deadline only against a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    online->mUploadConnection->MonitorMessage(10, &done, &total);
    if (done == 75 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  online->Tick();
  // The bar runs to 1024: 75 of 100 bytes give 75 * 1024 / 100 = 768. The download below follows
  // the same scale, 50 * 1024 / 200 = 256.
  EXPECT_EQ(BarLevel(), 768);
  online->mUploadConnection->Release();
  online::loom::SetServer("");
  online::loom::SetTransportMaker({});
  EXPECT_EQ(online->AreWeProcessing(), 1);
  // Static, because a lambda turned into a plain function pointer cannot capture a local. The
  // starting -1 is neither outcome, so it shows whether the callback ran.
  static int uploadFailed = -1;
  online->mUploadCallbackWord =
      KeepPointerWord(reinterpret_cast<const void*>(+[](int failed, const void*) { uploadFailed = failed; }));
  online->mUploadDone = 1;
  online->Tick();
  EXPECT_EQ(gUIProgressBar, nullptr);
  EXPECT_EQ(online->mUploadActive, 0);
  EXPECT_EQ(uploadFailed, 1) << "an upload that did not succeed completes as a failure";
  EXPECT_EQ(online->mUploadConnection, nullptr);

  // A download: the FTP client's byte counts.
  online->mFTPControl = new CFSOnlineFTPControl;
  online->mFTPClient = new FTPClient;
  online->mDownloadActive = 1;
  online->mFTPClient->byteTotal = 200;
  online->mFTPClient->bytesDone = 50;
  online->Tick();
  ASSERT_NE(gUIProgressBar, nullptr);
  EXPECT_EQ(gUIProgressBarText, kProgressRowDownload);
  EXPECT_EQ(BarLevel(), 256);
  // The finished flag ends the transfer and the fetched flag decides its outcome. Both have to be
  // set for the callback to receive 0.
  online->mTransferFinished = 1;
  online->mAllFetched = 1;
  static int downloadFailed = -1;
  online->mDownloadCallbackWord =
      KeepPointerWord(reinterpret_cast<const void*>(+[](int failed, const void*) { downloadFailed = failed; }));
  online->Tick();
  EXPECT_EQ(downloadFailed, 0) << "every file fetched: the download succeeded";
  EXPECT_EQ(online->mDownloadedParkReady, 1);
  EXPECT_EQ(online->mFTPClient, nullptr);
  EXPECT_EQ(online->AreWeProcessing(), 0);

  CFSOnlineSystem::DeleteInstance();
  EXPECT_FALSE(CFSOnlineSystem::Exists());
}

TEST_F(OnlineCore, EmailNeedsTheChildLockOnlyWhenLoggedIn) {
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  EXPECT_EQ(online->CanWeSendEmail(), 1);
  // Before the login the child lock is not consulted. From here on, sending needs the e-mail bit
  // in it.
  online->mLoggedIn = 1;
  EXPECT_EQ(online->CanWeSendEmail(), 0);
  online->mChildLock = kChildLockEmail;
  EXPECT_EQ(online->CanWeSendEmail(), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(online->GetLoginCustomerName()), "");
  online->StopProcessing();
  EXPECT_EQ(online->AreWeLoggedIn(), 1);  // stopping keeps the login
}

}  // namespace
}  // namespace kvl::test
