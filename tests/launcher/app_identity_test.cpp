// The game's application names, the hand-over command lines and the program and data folders.
#include "launcher/app_identity.h"

#include <SDL3/SDL_stdinc.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/env_value.h"
#include "tests/support/temp_dir.h"

namespace {

using kvl::test::EnvValue;
using Args = std::vector<std::string>;

// argv as the process gets it: the program's name first.
struct ArgvFor {
  // The pointers are taken only once texts is complete, because a growing vector moves its strings
  // and would leave earlier pointers dangling. For the same reason a copy of this struct would
  // point into the original's texts. No null pointer closes the list, so callers must stop at
  // argc.
  explicit ArgvFor(const Args& given) : texts{"kvl"} {
    texts.insert(texts.end(), given.begin(), given.end());
    for (std::string& text : texts) pointers.push_back(text.data());
  }
  int argc() const { return static_cast<int>(pointers.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// The flag picks the edition: true gives Velloria and the id ending in .vla, false gives Korvoland
// and .kvl.
TEST(GameApp, NamesAndIdentifiersPerEdition) {
  EXPECT_STREQ(kvl::launcher::GameAppName(true), "Velloria");
  EXPECT_STREQ(kvl::launcher::GameAppName(false), "Korvoland");
  EXPECT_EQ(kvl::launcher::GameBundleName(true), "Velloria.app");
  EXPECT_EQ(kvl::launcher::GameExeName(false), "Korvoland.exe");
  EXPECT_EQ(kvl::launcher::GameAppId(true), "org.kvl-port.launcher.vla");
  EXPECT_EQ(kvl::launcher::GameAppId(false), "org.kvl-port.launcher.kvl");
}

TEST(GameApp, FromLauncherFolder) {
  struct Case {
    Args args;
    std::string folder;
  };
  // The first --from-launcher that has a value wins, and one at the end of the line gives an empty
  // folder. The option must be a whole argument of its own, so "--from-launcher=x" is not
  // recognised and the "/a" after it is not taken.
  const Case cases[] = {
      {{}, ""},
      {{"--from-launcher"}, ""},
      {{"--mute", "--from-launcher"}, ""},
      {{"--from-launcher", "/a", "--from-launcher", "/b"}, "/a"},
      {{"--play", "us", "--from-launcher", "rel dir"}, "rel dir"},
      {{"--from-launcher=x", "/a"}, ""},
  };
  for (const Case& c : cases) {
    ArgvFor a(c.args);
    EXPECT_EQ(kvl::launcher::FromLauncherFolder(a.argc(), a.argv()), c.folder) << testing::PrintToString(c.args);
  }
}

// Both functions filter the same command line. The launcher's list loses the hand-over options,
// and the game's list is the filtered one with the new hand-over added at its end.
TEST(GameApp, LauncherAndGameArguments) {
  struct Case {
    Args args;
    Args launcher;
    Args game;  // for edition "eur" and folder "/apps"
  };
  const Args handOver = {"--play", "eur", "--from-launcher", "/apps"};
  auto with = [&](Args head) {
    head.insert(head.end(), handOver.begin(), handOver.end());
    return head;
  };
  // Clicks, drops and waits go together with their values, while wheel and size stay in both
  // lists. The first --game-app-test value, "us", reaches only the game and is not replaced by the
  // edition "eur"; without a value the option is dropped from both. In the third case, --data
  // would be lost if --from-launcher took the next word as its folder.
  const Case cases[] = {
      {{}, {}, handOver},
      {{"--mute", "--play"}, {"--mute"}, with({"--mute"})},
      {{"--play", "--from-launcher", "--data", "/d"}, {"--data", "/d"}, with({"--data", "/d"})},
      {{"--window-wheel", "3@2", "--window-click", "1,2@3", "--window-size", "800x600", "--window-drop", "/f@1",
        "--window-wait", "a line@4"},
       {"--window-wheel", "3@2", "--window-size", "800x600"},
       with({"--window-wheel", "3@2", "--window-size", "800x600"})},
      {{"--game-app-test", "us", "--frames", "2", "--game-app-test", "eur"},
       {"--frames", "2"},
       with({"--frames", "2", "--game-app-test", "us"})},
      {{"--frames", "2", "--game-app-test"}, {"--frames", "2"}, with({"--frames", "2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ArgvFor a(c.args);
    EXPECT_EQ(kvl::launcher::LauncherArguments(a.argc(), a.argv()), c.launcher);
    EXPECT_EQ(kvl::launcher::GameArguments(a.argc(), a.argv(), "eur", "/apps"), c.game);
  }
}

// Each line is split back by the rule a Windows program's runtime uses, as a check of the quoting.
Args SplitLikeWindows(const std::string& line) {
  Args args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end of the line start no further argument.
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      // Backslashes are counted as a run because their meaning depends on what follows: only
      // before a quote do they escape anything.
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // Each pair before a quote gives one backslash, and an odd one left over makes the quote
        // literal. Three backslashes and a quote give one backslash and a quote character; two and
        // a quote give one backslash and open or close the quoted part.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1)
          arg += '"';
        else
          quoted = !quoted;
      } else {
        arg.append(backslashes, '\\');
        // A run that ends the line has no character after it to read.
        if (i >= line.size()) break;
        arg += line[i];
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
      }
    }
    // An empty pair of quotes also arrives here, with arg still empty, so an empty argument
    // survives the round trip.
    args.push_back(arg);
  }
  return args;
}

TEST(GameApp, WindowsCommandLine) {
  struct Case {
    Args args;
    std::string line;
  };
  // A backslash right before the closing quote is doubled, or it would escape that quote; inside
  // "a\\b" the backslashes are followed by a letter and stay as they are. For a backslash and a
  // quote within an argument, the backslash is doubled and the quote gets one of its own, three in
  // all.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"plain", "two"}, "plain two"},
      {{"C:\\Program Files\\"}, "\"C:\\Program Files\\\\\""},
      {{"say\"hi"}, "\"say\\\"hi\""},
      {{"a\\\\b", "tab\there"}, "a\\\\b \"tab\there\""},
      {{"back\\\"quote"}, "\"back\\\\\\\"quote\""},
      {{"v\vt", "n\nl"}, "\"v\vt\" \"n\nl\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const std::string line = kvl::launcher::WindowsCommandLine(c.args);
    EXPECT_EQ(line, c.line);
    // The empty list is tested first because front() needs an element. The last case, with a
    // vertical tab and a newline, is checked by its text alone.
    if (!c.args.empty() && c.args.front().find_first_of("\n\v") == std::string::npos) {
      EXPECT_EQ(SplitLikeWindows(line), c.args);
    }
  }
}

TEST(GameApp, ProgramFolderOf) {
  struct Case {
    std::string base, program, folder;
  };
  // A bundle is left for the folder that holds it only when the path ends exactly one level below
  // Contents, ".app" is in lower case, and both a bundle name and a parent folder come before it.
  // Other paths come back unchanged. A program path with a slash replaces the base; a bare name
  // such as "launcher" does not.
  const Case cases[] = {
      {"/opt/kvl/", "", "/opt/kvl/"},
      {"", "", ""},
      {"/Apps/Launcher.app/Contents/MacOS/", "", "/Apps/"},
      {"/Apps/Launcher.app/Contents/Resources/", "", "/Apps/"},
      {"/Apps/Launcher/Contents/MacOS/", "", "/Apps/Launcher/Contents/MacOS/"},
      {"/Apps/Launcher.app/Contents/MacOS/more/", "", "/Apps/Launcher.app/Contents/MacOS/more/"},
      {"/Apps/Launcher.APP/Contents/MacOS/", "", "/Apps/Launcher.APP/Contents/MacOS/"},
      {"Launcher.app/Contents/MacOS/", "", "Launcher.app/Contents/MacOS/"},
      {".app/Contents/MacOS/", "", ".app/Contents/MacOS/"},
      {"/ignored/", "/Apps/Launcher.app/Contents/MacOS/launcher", "/Apps/"},
      {"/ignored/", "C:/Games/kvl.exe", "C:/Games/"},
      {"/base/", "launcher", "/base/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvl::launcher::ProgramFolderOf(c.base, c.program), c.folder) << c.base << " | " << c.program;
}

TEST(GameApp, ProgramFolderIsThisProgramsFolder) {
  // Linux keeps a link to the running program here. The slash is added because the expected folder
  // ends in one.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(kvl::launcher::ProgramFolder(), self);
}

TEST(GameApp, BundleNoteIsTakenOnceAndRunFromAppBundleEmptiesTheNote) {
  EnvValue note("KVL_APP_BUNDLE_NOTE", "opened from a bundle");
  EXPECT_EQ(kvl::launcher::TakeBundleNote(), "opened from a bundle");
  // Taking the note also removes the variable, so programs started later don't inherit it and a
  // second call finds nothing.
  EXPECT_EQ(getenv("KVL_APP_BUNDLE_NOTE"), nullptr);
  EXPECT_EQ(kvl::launcher::TakeBundleNote(), "");

  setenv("KVL_APP_BUNDLE_NOTE", "", 1);
  EXPECT_EQ(kvl::launcher::TakeBundleNote(), "");
  EXPECT_EQ(getenv("KVL_APP_BUNDLE_NOTE"), nullptr) << "an empty note is removed all the same";

  // Filled beforehand to show that the call empties the text even when it returns false.
  std::string text = "left over";
  ArgvFor a({"--mute"});
  EXPECT_FALSE(kvl::launcher::RunFromAppBundle(a.argc(), a.argv(), "/data", text));
  EXPECT_EQ(text, "");
}

TEST(GameApp, ExistingDataFolder) {
  kvl::test::TempDir dir;
  namespace fs = std::filesystem;
  const fs::path home = dir / "home", xdg = dir / "xdg", homeData = home / ".local" / "share" / "VLA-KVL Launcher";
  fs::create_directories(homeData);
  fs::create_directories(xdg);

  {  // XDG_DATA_HOME without the folder: nothing, even though HOME's exists.
    // The trailing slash must not matter. A set XDG_DATA_HOME is final: the folder under HOME
    // exists here and is still not used.
    EnvValue x("XDG_DATA_HOME", xdg.string() + "/"), h("HOME", home.string());
    EXPECT_EQ(kvl::launcher::ExistingDataFolder(), "");
    EXPECT_FALSE(fs::exists(xdg / "VLA-KVL Launcher")) << "a lookup makes no folder";
  }
  {  // An empty XDG_DATA_HOME counts as unset.
    EnvValue x("XDG_DATA_HOME", ""), h("HOME", home.string());
    EXPECT_EQ(kvl::launcher::ExistingDataFolder(), homeData.string());
  }
  {  // A link to a folder counts, and the link's own path is the answer.
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", xdg / "VLA-KVL Launcher");
    EnvValue x("XDG_DATA_HOME", xdg.string()), h("HOME", home.string());
    EXPECT_EQ(kvl::launcher::ExistingDataFolder(), (xdg / "VLA-KVL Launcher").string());
    // This removes the link itself, not the folder it points to, and frees the name for the plain
    // file.
    fs::remove(xdg / "VLA-KVL Launcher");
    std::ofstream(xdg / "VLA-KVL Launcher") << "a file";
    EXPECT_EQ(kvl::launcher::ExistingDataFolder(), "") << "a file in the folder's place";
  }
  {  // A relative HOME is taken from the working folder.
    // The working folder belongs to the whole process, so it is put back by hand below. The check
    // in between is an EXPECT, which lets that line run even after a failure.
    const fs::path was = fs::current_path();
    fs::current_path(dir.path());
    EnvValue x("XDG_DATA_HOME", std::nullopt), h("HOME", "home");
    // The answer stays relative, so it holds only while the working folder is the same.
    EXPECT_EQ(kvl::launcher::ExistingDataFolder(), "home/.local/share/VLA-KVL Launcher");
    fs::current_path(was);
  }
}

TEST(GameApp, ExistingDataFolderWithoutXdgOrHomeAsksSdl) {
  // Neither variable: SDL's preference folder is the answer, and SDL itself finds no place for one.
  EnvValue x("XDG_DATA_HOME", std::nullopt), h("HOME", std::nullopt);
  EXPECT_EQ(kvl::launcher::ExistingDataFolder(), "");
}

}  // namespace
