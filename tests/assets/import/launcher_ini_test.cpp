#include "assets/import/launcher_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

void WriteIni(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

LauncherIni Load(const fs::path& path) {
  LauncherIni ini;
  std::string error;
  EXPECT_TRUE(LoadLauncherIni(path.string(), ini, error)) << error;
  return ini;
}

TEST(LauncherIniTest, ReadsKeysCommentsAndDuplicates) {
  test::TempDir dir;
  const fs::path path = dir / "launcher.ini";
  WriteIni(path,
        "# comment\r\n"
        "  ; also a comment\r\n"
        "data_folder=/first\r\n"
        "data_folder = /mnt/big \r\n"
        "last_choice=eur\r\n"
        "edition.us=partial\r\n"
        "edition.lang=partial\r\n"
        "edition.=x\r\n"
        "online_server=one\r\n"
        "online_server=two\r\n"
        "key#=v\r\n"
        "a=b=c\r\n"
        "no equals sign\r\n"
        "=empty key\r\n"
        "Fullscreen=0\r\n"
        "fullscreen=1");
  const LauncherIni ini = Load(path);
  EXPECT_EQ(ini.data_folder, "/mnt/big");
  EXPECT_EQ(ini.last_choice, "eur");
  EXPECT_EQ(ini.editions.size(), 2u);
  EXPECT_EQ(ini.editions.at("lang"), "partial");
  // The lines that are no setting are kept as they stand, under an empty key, where they stood.
  const std::vector<std::pair<std::string, std::string>> others = {
      {"", "# comment"},    {"", "  ; also a comment"}, {"edition.", "x"}, {"online_server", "one"},
      {"online_server", "two"}, {"key#", "v"},          {"a", "b=c"},      {"", "no equals sign"},
      {"", "=empty key"},   {"Fullscreen", "0"},        {"fullscreen", "1"}};
  EXPECT_EQ(ini.others, others);
  EXPECT_EQ(IniFirstValue(ini, ""), nullptr);
  ASSERT_NE(IniFirstValue(ini, "online_server"), nullptr);
  EXPECT_EQ(*IniFirstValue(ini, "online_server"), "one");
  EXPECT_EQ(IniFirstValue(ini, "renderer"), nullptr);

  // Line feeds alone read the same.
  std::string text = test::ReadFile(path);
  std::erase(text, '\r');
  WriteIni(path, text);
  const LauncherIni lf = Load(path);
  EXPECT_EQ(lf.others, ini.others);
  EXPECT_EQ(lf.editions, ini.editions);
  EXPECT_EQ(lf.data_folder, ini.data_folder);
}

TEST(LauncherIniTest, WritesInOrderWithValuesOnOneLine) {
  test::TempDir dir;
  const fs::path path = dir / "sub" / "launcher.ini";
  LauncherIni ini;
  ini.data_folder = "/data";
  ini.editions = {{"us", "unlocked"}, {"eur", "absent"}, {"lang", "partial"}};
  ini.others = {{"online_server", "one"}, {"note", "two\r\nlines"}, {"online_server", "three"}};
  std::string error;
  ASSERT_TRUE(SaveLauncherIni(path.string(), ini, error)) << error;
  EXPECT_EQ(test::ReadFile(path),
            "# Korvoland launcher settings (written by the launcher)\n"
            "data_folder=/data\n"
            "last_choice=\n"
            "edition.eur=absent\n"
            "edition.lang=partial\n"
            "edition.us=unlocked\n"
            "online_server=one\n"
            "note=two  lines\n"
            "online_server=three\n");
  EXPECT_EQ(Load(path).others.size(), 3u);
  // Nothing but the file itself and the lock file that writers in several processes share is left.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(path.parent_path())) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"launcher.ini", "launcher.ini.lock"}));

  StoreIniValue(ini, "online_server", "four");
  StoreIniValue(ini, "renderer", "vulkan");
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"online_server", "four"}, {"note", "two\r\nlines"}, {"online_server", "four"}, {"renderer", "vulkan"}};
  EXPECT_EQ(ini.others, stored);
}

// The player's own lines that hold no setting (comments, blank lines, notes without "=") go back where
// they stood among the settings whenever the launcher writes the file; the header is its own and stays
// one line. Before, every write dropped them without a word. A file in the launcher's form with such
// lines is not written again by an update that changes nothing.
TEST(LauncherIniTest, LinesThatHoldNoSettingAreWrittenBackWhereTheyStood) {
  test::TempDir dir;
  const std::string path = (dir / "launcher.ini").string();
  WriteIni(path,
           "# Korvoland launcher settings (written by the launcher)\n"
           "# my notes: the second disc is in the attic\r\n"
           "data_folder=\n"
           "last_choice=eur\n"
           "edition.eur=unlocked\n"
           "\n"
           "; the old server, kept for later\n"
           "online_server=one\n"
           "   \n"
           "remember to buy more discs\n"
           "=no key\n"
           "skip_intro=1\n"
           "  # an indented note\n");
  std::string error;
  ASSERT_TRUE(UpdateLauncherIni(
      path,
      [](LauncherIni& ini) {
        StoreIniValue(ini, "online_server", "two");
        StoreIniValue(ini, "renderer", "opengl");
        StoreIniValue(ini, "", "not stored");
        ini.last_choice = "us";
      },
      nullptr, error))
      << error;
  const std::string written =
      "# Korvoland launcher settings (written by the launcher)\n"
      "data_folder=\n"
      "last_choice=us\n"
      "edition.eur=unlocked\n"
      "# my notes: the second disc is in the attic\n"
      "\n"
      "; the old server, kept for later\n"
      "online_server=two\n"
      "   \n"
      "remember to buy more discs\n"
      "=no key\n"
      "skip_intro=1\n"
      "  # an indented note\n"
      "renderer=opengl\n";
  EXPECT_EQ(test::ReadFile(path), written);

  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  LauncherIni result;
  ASSERT_TRUE(UpdateLauncherIni(path, [](LauncherIni& ini) { StoreIniValue(ini, "renderer", "opengl"); }, &result,
                                error))
      << error;
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(test::ReadFile(path), written);
  ASSERT_NE(IniFirstValue(result, "skip_intro"), nullptr);
  EXPECT_EQ(*IniFirstValue(result, "skip_intro"), "1");
}

TEST(LauncherIniTest, MissingFileIsEmptyAndUnreadableFileFails) {
  test::TempDir dir;
  LauncherIni ini;
  ini.last_choice = "stale";
  std::string error;
  EXPECT_TRUE(LoadLauncherIni((dir / "none.ini").string(), ini, error));
  EXPECT_TRUE(ini.last_choice.empty());
  EXPECT_TRUE(error.empty());

  // A folder where the file should be exists but cannot be read as one.
  fs::create_directory(dir / "folder.ini");
  EXPECT_FALSE(LoadLauncherIni((dir / "folder.ini").string(), ini, error));
  EXPECT_EQ(error, "cannot read " + (dir / "folder.ini").string() + ": Is a directory");
}

TEST(LauncherIniTest, FailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  LauncherIni ini;
  ini.last_choice = "eur";
  std::string error;

  // The target is a folder that is not empty: the rename over it fails.
  const fs::path blocked = dir / "blocked.ini";
  fs::create_directories(blocked / "inside");
  EXPECT_FALSE(SaveLauncherIni(blocked.string(), ini, error));
  EXPECT_EQ(error.rfind("cannot replace " + blocked.string() + ": ", 0), 0u) << error;
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));

  // A name so long that no temporary name fits beside it: the save and the update of that very file
  // fail, and it keeps what it held.
  const fs::path path = dir / (std::string(244, 'n') + ".ini");
  WriteIni(path, "last_choice=us\n");
  error.clear();
  EXPECT_FALSE(SaveLauncherIni(path.string(), ini, error));
  EXPECT_EQ(error.rfind("cannot write " + path.string() + ".", 0), 0u) << error;
  EXPECT_EQ(error.substr(error.size() - 20), ": File name too long") << error;
  EXPECT_EQ(test::ReadFile(path), "last_choice=us\n");
  EXPECT_FALSE(UpdateLauncherIni(path.string(), [](LauncherIni& file) { file.last_choice = "eur"; }, nullptr, error));
  EXPECT_EQ(test::ReadFile(path), "last_choice=us\n");

  // The folder cannot take a temporary file.
  const fs::path nowhere = dir / "file-not-folder" / "launcher.ini";
  WriteIni(dir / "file-not-folder", "x");
  error.clear();
  EXPECT_FALSE(SaveLauncherIni(nowhere.string(), ini, error));
  EXPECT_EQ(error.rfind("cannot write " + nowhere.string() + ".", 0), 0u) << error;
  EXPECT_EQ(error.substr(error.size() - 17), ": Not a directory") << error;

  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_NE(entry.path().extension(), ".tmp");
}

TEST(LauncherIniTest, ConcurrentUpdatesLoseNothing) {
  test::TempDir dir;
  const std::string path = (dir / "launcher.ini").string();
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&path, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string error;
        const std::string key = "key_" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_TRUE(UpdateLauncherIni(path, [&](LauncherIni& ini) { StoreIniValue(ini, key, "1"); }, nullptr, error))
            << error;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Load(path).others.size(), static_cast<size_t>(kThreads * kEach));
}

// Two processes storing 200 keys each: every key of both is in the file at the end.
TEST(LauncherIniTest, UpdatesFromTwoProcessesLoseNothing) {
  test::TempDir dir;
  const std::string path = (dir / "launcher.ini").string();
  constexpr int kEach = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i) {
        std::string error;
        const std::string key = "process" + std::to_string(p) + "_" + std::to_string(i);
        ok = UpdateLauncherIni(path, [&](LauncherIni& ini) { StoreIniValue(ini, key, "1"); }, nullptr, error) && ok;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(Load(path).others.size(), static_cast<size_t>(2 * kEach));
}

TEST(LauncherIniTest, UpdateWritesNothingOverAnUnreadableFile) {
  test::TempDir dir;
  fs::create_directory(dir / "launcher.ini");
  std::string error;
  EXPECT_FALSE(UpdateLauncherIni((dir / "launcher.ini").string(), nullptr, nullptr, error));
  EXPECT_EQ(error, "cannot read " + (dir / "launcher.ini").string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "launcher.ini"));
}

// An update that leaves the text as it is does not write the file again (the same file stays, not a
// new one renamed over it); one that changes it, or a file written by hand in another form, is
// written anew.
TEST(LauncherIniTest, UpdateThatChangesNothingLeavesTheFile) {
  kvl::test::TempDir dir;
  const std::string path = (dir / "launcher.ini").string();
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_ino;
  };
  std::string error;
  auto choose = [](const char* choice) { return [choice](LauncherIni& file) { file.last_choice = choice; }; };
  ASSERT_TRUE(UpdateLauncherIni(path, choose("us"), nullptr, error)) << error;
  const ino_t first = inode();
  LauncherIni result;
  ASSERT_TRUE(UpdateLauncherIni(path, choose("us"), &result, error)) << error;
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(result.last_choice, "us");
  ASSERT_TRUE(UpdateLauncherIni(path, choose("eur"), nullptr, error)) << error;
  EXPECT_NE(inode(), first);
  EXPECT_EQ(Load(path).last_choice, "eur");
  WriteIni(path, "last_choice = eur\n");  // the same setting, not in the launcher's own form
  const ino_t byHand = inode();
  ASSERT_TRUE(UpdateLauncherIni(path, choose("eur"), nullptr, error)) << error;
  EXPECT_NE(inode(), byHand);
}

TEST(LauncherIniTest, ResolveDataRoot) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  EXPECT_EQ(ResolveDataRoot(root + "///"), root);
  WriteIni(dir / "launcher.ini", "data_folder = /mnt/big \n");
  EXPECT_EQ(ResolveDataRoot(root + "///"), "/mnt/big");
  WriteIni(dir / "launcher.ini", "data_folder=\n");
  EXPECT_EQ(ResolveDataRoot(root), root);
  EXPECT_EQ(ResolveDataRoot("/"), "/");
  // A relative value lies under the folder of its launcher.ini, wherever the program was started.
  WriteIni(dir / "launcher.ini", "data_folder=games/big\n");
  EXPECT_EQ(ResolveDataRoot(root + "/"), root + "/games/big");
  // As earlier versions wrote it, against the folder above: a relative value that ends in the
  // launcher folder's own name and names no folder with editions, where the launcher folder has them,
  // is the launcher folder itself, and the note says so. One that names a folder with editions, one
  // that ends in another name (the player's own choice of a new folder), or an absolute one, is
  // followed as before.
  std::string note;
  const std::string own = dir.path().filename().string();
  fs::create_directories(dir / "assets" / "eur");
  fs::create_directories(dir / "games" / "big" / "assets" / ".staging");
  EXPECT_EQ(ResolveDataRoot(root, &note), root + "/games/big");
  EXPECT_TRUE(note.empty());
  for (const std::string& earlier : {own, "up/" + own, own + "/"}) {
    WriteIni(dir / "launcher.ini", "data_folder=" + earlier + "\n");
    EXPECT_EQ(ResolveDataRoot(root, &note), root) << earlier;
    EXPECT_EQ(note, "launcher.ini's data_folder=" + earlier + " names no data folder under " + root +
                        ", which is one itself: as an earlier version wrote it, it means " + root);
  }
  fs::create_directories(dir / own / "assets" / "us");
  EXPECT_EQ(ResolveDataRoot(root, &note), root + "/" + own + "/");
  EXPECT_TRUE(note.empty());
  WriteIni(dir / "launcher.ini", "data_folder=games/big\n");
  fs::create_directories(dir / "games" / "big" / "assets" / "us");
  EXPECT_EQ(ResolveDataRoot(root, &note), root + "/games/big");
  EXPECT_TRUE(note.empty());
  WriteIni(dir / "launcher.ini", "data_folder=/mnt/big\n");
  EXPECT_EQ(ResolveDataRoot(root, &note), "/mnt/big");
}

}  // namespace
}  // namespace kvl::assets
