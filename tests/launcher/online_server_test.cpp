// The choice of the game's online server and the keeping of the pointer file's address.
#include "launcher/online_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kBuiltIn = kvl::net::kBuiltInServer;

TEST(OnlineServerChoice, Precedence) {
  // 72 characters, quoted up to 60. The ":1" that causes the refusal is cut from the quote, so
  // only the reason in brackets tells of it.
  const std::string long70 = std::string(70, 'x') + ":1";
  struct Case {
    std::string option, setting, found;
    std::string host;
    // 0 is the option, 1 the setting, 2 the address found online and 3 the built-in one, in the
    // order they are tried. Describe uses the same numbers.
    int32_t source;
    std::vector<std::string> refusals;
  };
  // The first usable entry wins, and refusals name only the bad entries met before it: with the
  // option "a.test", the bad setting and found address go unmentioned. An empty entry is passed
  // over without a refusal. elsewhere.test is good as a setting but refused as a found address,
  // since only the latter has to lie in the project's domain.
  const Case cases[] = {
      {"", "", "", kBuiltIn, 3, {}},
      {"a.test:7000", "b.test", "", "b.test", 1,
       {"--online-server \"a.test:7000\" is not a host (a port (the ports are the game's own))"}},
      {long70, "", "", kBuiltIn, 3,
       {"--online-server \"" + long70.substr(0, 60) + "\" is not a host (a port (the ports are the game's own))"}},
      {"10.1.2.3", "b.test", "eu.kvl-port.net", "10.1.2.3", 0, {}},
      {"a.test", "bad/one", "bad:one", "a.test", 0, {}},
      {"", "", "eu.kvl-port.net", "eu.kvl-port.net", 2, {}},
      {"", "bad/one", "eu.kvl-port.net", "eu.kvl-port.net", 2,
       {"launcher.ini's online_server \"bad/one\" is not a host (a path (only the host is written))"}},
      {"", "", "bad:one", kBuiltIn, 3,
       {"launcher.ini's online_server_found \"bad:one\" is not a host (a port (the ports are the game's own))"}},
      {"", "", "elsewhere.test", kBuiltIn, 3,
       {"launcher.ini's online_server_found: kvl-port's online.txt names elsewhere.test, outside kvl-port.net; "
        "not used (name it in Settings to use it)"}},
      {"", "elsewhere.test", "", "elsewhere.test", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + " | " + c.setting + " | " + c.found);
    const kvl::ui::OnlineServerChoice choice = kvl::ui::ChooseOnlineServer(c.option, c.setting, c.found);
    EXPECT_EQ(choice.host, c.host);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.refusals, c.refusals);
  }
}

TEST(OnlineServerChoice, Describe) {
  // Indexed by source, so the order here has to follow the numbers in Precedence.
  const char* phrases[] = {"the --online-server option", "the Settings box (launcher.ini's online_server)",
                           "the address read from kvl-port's online.txt", "the built-in address"};
  kvl::ui::OnlineServerChoice choice;
  for (int32_t source = 0; source < 4; ++source) {
    choice.source = source;
    EXPECT_EQ(choice.Describe(), phrases[source]);
  }
  // A number past the known sources gives an empty text.
  choice.source = 4;
  EXPECT_EQ(choice.Describe(), "");
}

class KeepPointerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to be there before Open below; the blank online_server means that no server is named.
    std::ofstream(dir_ / "launcher.ini") << "online_server=\n";
    backend_ = std::make_unique<kvl::ui::ImporterBackend>(dir_.path().string());
    std::string error;
    ASSERT_TRUE(backend_->Open(error)) << error;
    // gLines is static and outlives each test's fixture object, so lines from an earlier test
    // would otherwise be counted again.
    gLines.clear();
  }
  // Static, so that it can be passed as a plain function. It has no fixture object to write to,
  // which is why gLines is static as well.
  static void Log(const char* line) { gLines.push_back(line); }
  std::string Ini() const { return kvl::test::ReadFile(dir_ / "launcher.ini"); }

  static inline std::vector<std::string> gLines;
  // Declared before the backend, so the folder is removed only after the backend is gone.
  kvl::test::TempDir dir_;
  std::unique_ptr<kvl::ui::ImporterBackend> backend_;
};

TEST_F(KeepPointerTest, KeepsAGoodHostOnceAndHoldsItThroughAFailure) {
  kvl::ui::KeepPointer(*backend_, {true, "eu.kvl-port.net", ""}, Log);
  EXPECT_NE(Ini().find("online_server_found=eu.kvl-port.net"), std::string::npos) << Ini();
  const auto written = std::filesystem::last_write_time(dir_ / "launcher.ini");
  // The same host again must leave the file alone, which the unchanged write time shows, though a
  // line is still logged.
  kvl::ui::KeepPointer(*backend_, {true, "eu.kvl-port.net", ""}, Log);
  EXPECT_EQ(std::filesystem::last_write_time(dir_ / "launcher.ini"), written);
  // A failed fetch must not clear the address kept earlier: the game goes on using it, and the log
  // line names it.
  kvl::ui::KeepPointer(*backend_, {false, "", "curl failed (exit code 22)"}, Log);
  EXPECT_EQ(backend_->Setting("online_server_found"), "eu.kvl-port.net");
  EXPECT_EQ(kvl::ui::AutomaticOnlineServer(*backend_), "eu.kvl-port.net");
  EXPECT_EQ(gLines, (std::vector<std::string>{
                        "online server: kvl-port's online.txt names eu.kvl-port.net, kept for the game",
                        "online server: kvl-port's online.txt names eu.kvl-port.net, as before",
                        "online server: kvl-port's online.txt not used (curl failed (exit code 22)); the game keeps "
                        "eu.kvl-port.net when no server is named"}));
}

TEST_F(KeepPointerTest, AHostOutsideTheProjectIsNeitherKeptNorChosen) {
  kvl::ui::KeepPointer(*backend_, {true, "collector.test", ""}, Log);
  // The host is well formed, so it is the domain alone that keeps it out of the settings.
  EXPECT_EQ(backend_->Setting("online_server_found"), "");
  EXPECT_EQ(kvl::ui::AutomaticOnlineServer(*backend_), kBuiltIn);
  EXPECT_EQ(gLines, (std::vector<std::string>{"online server: kvl-port's online.txt names collector.test, outside "
                                              "kvl-port.net; not used (name it in Settings to use it)"}));
  // Nothing is logged without a logging function.
  kvl::ui::KeepPointer(*backend_, {true, "eu.kvl-port.net", ""}, nullptr);
  // Still the one line from the first call, while the address of the second was kept all the same.
  EXPECT_EQ(gLines.size(), 1u);
  EXPECT_EQ(backend_->Setting("online_server_found"), "eu.kvl-port.net");
}

TEST_F(KeepPointerTest, AFaultyKeptAddressGivesTheBuiltInServer) {
  std::string error;
  // Saved directly, past the checks in KeepPointer, as a hand-edited launcher.ini could hold it.
  // The address is therefore judged again when it is read, and the choice falls through to the
  // built-in server.
  ASSERT_TRUE(backend_->SaveSetting("online_server_found", "bad host", error)) << error;
  EXPECT_EQ(kvl::ui::AutomaticOnlineServer(*backend_), kBuiltIn);
}

TEST_F(KeepPointerTest, AnUnwritableIniIsReported) {
  // A folder in the file's place makes the write fail for every user, where taking away write
  // permission would not stop root.
  std::filesystem::remove(dir_ / "launcher.ini");
  std::filesystem::create_directory(dir_ / "launcher.ini");
  kvl::ui::KeepPointer(*backend_, {true, "eu.kvl-port.net", ""}, Log);
  // An ASSERT, since the next check reads the first line and must not run on an empty list.
  ASSERT_EQ(gLines.size(), 1u);
  // Only the start is compared, leaving the reason that follows open.
  EXPECT_EQ(gLines[0].rfind("online server: cannot keep the address from kvl-port's online.txt in launcher.ini: ", 0),
            0u)
      << gLines[0];
}

}  // namespace
