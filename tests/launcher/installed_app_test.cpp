// The upkeep of an installation's desktop entries: the shortcut's icon file, the launcher's bundle
// that belongs to this installation, and icon files replaced only when their bytes change.
#include "launcher/installed_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kvl::launcher;

std::string Plist(const std::string& key, const std::string& value) {
  return "<dict>\n\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n</dict>\n";
}

TEST(InstalledApp, ShortcutIconFile) {
  kvl::test::TempDir dir;
  fs::create_directories(dir / "k" / "build");
  std::ofstream(dir / "k" / "icon.ico") << "ico";
  const std::string want = (dir / "k" / "icon.ico").string();
  EXPECT_EQ(ShortcutIconFile((dir / "k" / "build").string()), want);
  EXPECT_EQ(ShortcutIconFile((dir / "k" / "build").string() + "/"), want);
  for (const char* name : {"build2", "Build"}) {
    fs::create_directories(dir / "k" / name);
    EXPECT_EQ(ShortcutIconFile((dir / "k" / name).string()), "") << name;
  }
  fs::create_directories(dir / "f" / "build");
  fs::create_directories(dir / "f" / "icon.ico");
  EXPECT_EQ(ShortcutIconFile((dir / "f" / "build").string()), "");
}

// A launcher bundle in `folder` whose program is written by `make`.
fs::path Bundle(const fs::path& folder, const std::string& plist) {
  const fs::path bundle = folder / "VLA:KVL Launcher.app";
  fs::create_directories(bundle / "Contents" / "MacOS");
  std::ofstream(bundle / "Contents" / "Info.plist") << plist;
  return bundle;
}

std::string InstallerScript(const std::string& dirLine) {
  return "#!/bin/sh\n# kvl-port installer: the VLA/KVL Launcher application\n" + dirLine +
         "\nexec \"$dir/build/kvl_launcher\" \"$@\"\n";
}

TEST(InstalledApp, InstallerAppBelongsToThisInstallation) {
  kvl::test::TempDir dir;
  // This installation's root has a quote in its name; another copy lies beside it.
  const fs::path root = dir / "it's here";
  const fs::path other = dir / "other";
  for (const fs::path& r : {root, other}) {
    fs::create_directories(r / "build");
    std::ofstream(r / "build" / "kvl_launcher") << "program";
  }
  const std::string program = (root / "build").string();

  // A link into the other copy's build does not match; nor does a script whose dir= line lacks its
  // closing quote.
  const fs::path linkedElsewhere = Bundle(dir / "a", Plist("CFBundleExecutable", "Run"));
  fs::create_symlink(other / "build" / "kvl_launcher", linkedElsewhere / "Contents" / "MacOS" / "Run");
  const fs::path unclosed = Bundle(dir / "b", "<dict/>");
  std::ofstream(unclosed / "Contents" / "MacOS" / "VLA-KVL-Launcher")
      << InstallerScript("dir='" + root.string());
  // Without a CFBundleExecutable the program looked at is VLA-KVL-Launcher; the root's quote is
  // written as the shell writes it.
  std::string quoted;
  for (char ch : root.string()) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  const fs::path script = Bundle(dir / "c", "<dict/>");
  std::ofstream(script / "Contents" / "MacOS" / "VLA-KVL-Launcher") << InstallerScript("dir='" + quoted + "'");

  EXPECT_EQ(InstallerApp({"", (dir / "none").string(), (dir / "a").string(), (dir / "b").string(),
                          (dir / "c").string()},
                         program),
            script.string());
  EXPECT_EQ(InstallerApp({(dir / "a").string(), (dir / "b").string()}, program), "");
  EXPECT_EQ(InstallerApp({(dir / "c").string()}, ""), "");
  // The same script does not belong to the other copy.
  EXPECT_EQ(InstallerApp({(dir / "c").string()}, (other / "build").string()), "");

  // A link to this installation's own launcher matches.
  const fs::path linkedHere = Bundle(dir / "d", Plist("CFBundleExecutable", "Run"));
  fs::create_symlink(root / "build" / "kvl_launcher", linkedHere / "Contents" / "MacOS" / "Run");
  EXPECT_EQ(InstallerApp({(dir / "a").string(), (dir / "d").string()}, program + "/"), linkedHere.string());
}

// What lies in a bundle is read only when it is a small regular file: a pipe in the property list's
// place is not waited on, and a program of megabytes is not taken in to be searched for the mark.
TEST(InstalledApp, InstallerAppReadsOnlySmallFiles) {
  kvl::test::TempDir dir;
  const fs::path root = dir / "k";
  fs::create_directories(root / "build");
  const std::string program = (root / "build").string();
  const std::string script = InstallerScript("dir='" + root.string() + "'");

  const fs::path piped = Bundle(dir / "a", "");
  fs::remove(piped / "Contents" / "Info.plist");
  ASSERT_EQ(mkfifo((piped / "Contents" / "Info.plist").c_str(), 0600), 0);
  std::ofstream(piped / "Contents" / "MacOS" / "VLA-KVL-Launcher") << script;
  EXPECT_EQ(InstallerApp({(dir / "a").string()}, program), piped.string()) << "the default program name";

  const fs::path large = Bundle(dir / "b", "<dict/>");
  std::ofstream(large / "Contents" / "MacOS" / "VLA-KVL-Launcher") << script << std::string(2 << 20, '#');
  EXPECT_EQ(InstallerApp({(dir / "b").string()}, program), "");
}

TEST(InstalledApp, KeepIconFileWritesOnlyChanges) {
  kvl::test::TempDir dir;
  const fs::path file = dir / "icon.ico";
  const std::vector<uint8_t> bytes{1, 2, 3, 0, 255};
  std::string error;
  EXPECT_EQ(KeepIconFile(file.string(), bytes, error), kIconWritten) << error;
  EXPECT_EQ(KeepIconFile(file.string(), bytes, error), kIconUnchanged);
  EXPECT_EQ(KeepIconFile(file.string(), {9}, error), kIconWritten);
  EXPECT_EQ(kvl::test::ReadFile(file), std::string(1, '\x09'));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"icon.ico"});

  const std::string missing = (dir / "nowhere" / "icon.ico").string();
  EXPECT_EQ(KeepIconFile(missing, bytes, error), kIconWriteFailed);
  EXPECT_EQ(error, "cannot write " + missing + ".part: No such file or directory");
  EXPECT_FALSE(fs::exists(missing + ".part"));
}

TEST(InstalledApp, RefreshAppIcnsOnlyForTheIconItNames) {
  kvl::test::TempDir dir;
  const std::vector<uint8_t> icns{'i', 'c', 'n', 's'};
  std::string error;
  EXPECT_EQ(RefreshAppIcns((dir / "none.app").string(), {}, error), kIconNothingToDo);
  const fs::path named = Bundle(dir / "a", Plist("CFBundleIconFile", "icon.icns"));
  EXPECT_EQ(RefreshAppIcns(named.string(), icns, error), kIconNothingToDo);
  const fs::path bundle = Bundle(dir / "b", Plist("CFBundleIconFile", "icon"));
  fs::create_directories(bundle / "Contents" / "Resources");
  EXPECT_EQ(RefreshAppIcns(bundle.string(), icns, error), kIconWritten) << error;
  EXPECT_EQ(kvl::test::ReadFile(bundle / "Contents" / "Resources" / "icon.icns"), "icns");
  EXPECT_EQ(RefreshAppIcns(bundle.string(), icns, error), kIconUnchanged);
}

}  // namespace
