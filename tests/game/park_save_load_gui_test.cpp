// The kit's game played by kvl_launcher_kit under Xvfb through the main menu's save and load items:
// a kit player logged in, the jungle park entered, the menu's save item, a name typed into the save
// panel and its OK button write the save in the player's folder, the load panel then lists it in the
// dumped frame, and once its row is loaded the menu's save item writes a second save.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/game/kit_frame_text.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/profiles.h"
#include "tests/kit/save_files.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Passes of the run: the player logs in (a click on the first row) and picks the jungle island (Return); the park runs
// by pass 80. The save: Escape, the menu's save item, the name typed two passes a character, OK.
// The load: Escape, the menu's load item, and a click on the panel's first row. Then a second save
// under another name, as the first.
constexpr int kOkPass = 104;
constexpr int kRowPass = 114;
constexpr int kLastPass = 136;
// Game pixels on the 640 x 480 picture: the menu's first two items (load, save) are centred at the
// top, the dialog's OK button and the list's first row.
const std::vector<std::string> kSaveLoadSave = {
    "--click", "415,37@20",  "--key",  "return@30",   "--key",  "esc@90",   "--click", "320,32@93",
    "--type", "2468@95",     "--click", "531,241@" + std::to_string(kOkPass), "--key", "esc@106",
    "--click", "320,11@109", "--click", "200,76@" + std::to_string(kRowPass), "--key", "esc@118",
    "--click", "320,32@121", "--type",  "1357@123",   "--click", "531,241@132"};

class ParkSaveLoad : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::ThemeDescriptor jungle;
    jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
    kvl::kit::GlobalParkValues free;
    kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(free));
    kvl::kit::AddParkScreenCursors(kit);
    kvl::kit::AddParkScreenMeshes(kit);
    // The kit's fonts draw digits only: the menu's load and save items are written in digits, and
    // so is the save's name. A run that reads names told apart by their letters' case has letters.
    if (Letters()) kvl::kit::AddTextFonts(kit);
    else kvl::kit::AddDigitFonts(kit);
    kit.Text(1006, 3, u"1111");
    kit.Text(1006, 4, u"2222");
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    // One saved local player, whom a click on the login panel's first row logs in.
    fs::create_directories(Player());
    fs::create_directories(dir_ / "home");
  }
  virtual bool Letters() const { return false; }
  fs::path Player() const { return dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit"; }
  // `under` runs the program under another (its command line before the program's).
  // `watch` is called about every 200 ms while the program runs.
  kvl::test::ChildResult Play(const std::vector<std::string>& input, int lastPass = kLastPass,
                              const std::vector<std::string>& under = {},
                              const kvl::test::ChildWatch& watch = {}) {
    std::vector<std::string> args = {"--data",       (dir_ / "data").string(), "--play",     "eur",
                                     "--frames",     std::to_string(lastPass),  "--renderer", "opengl",
                                     "--resolution", "640x480",                "--windowed", "--dump-frames",
                                     (dir_ / "frames").string()};
    args.insert(args.end(), input.begin(), input.end());
    std::string program = KVL_LAUNCHER_KIT_EXE;
    if (!under.empty()) {
      args.insert(args.begin(), program);
      args.insert(args.begin(), under.begin() + 1, under.end());
      program = under.front();
    }
    return kvl::test::RunChild(program, args,
                               kvl::test::KitPlayEnvironment(dir_.path()),
                               180, watch);
  }
  // The last frame dumped before the pass, as the log's "dumped frame-NNNN.bmp at ... (pass P)"
  // lines tell; empty when there is none.
  fs::path FrameBefore(const std::string& log, int pass) const {
    return kvl::test::FrameBefore(log, dir_ / "frames", pass);
  }
  kvl::test::TempDir dir_;
};

bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// The list's first row: the pixel line of the row band (the list's top, interface unit 229, and the
// 26 pixels below) with the most white pixels between x0 and x1, and the number of separate white
// runs along it (one for each character the kit's block digits draw).
struct RowLine {
  int white = 0;
  int runs = 0;
};
RowLine FirstRow(const kvl::test::FrameShot& shot, int x0, int x1) {
  RowLine best;
  const int top = 229 * 480 / 1536;
  for (int y = top; y < top + 26 && y < shot.h; ++y) {
    RowLine line;
    bool inside = false;
    for (int x = x0; x < x1 && x < shot.w; ++x) {
      const bool w = White(shot.At(x, y));
      line.white += w;
      line.runs += w && !inside;
      inside = w;
    }
    if (line.white > best.white) best = line;
  }
  return best;
}

TEST_F(ParkSaveLoad, TheMenuSavesATypedNameTheLoadPanelListsItAndSavesAgainAfterTheLoad) {
  const kvl::test::ChildResult r = Play(kSaveLoadSave);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  ASSERT_NE(log.find("interface: main menu up"), std::string::npos) << log;

  // The save is in the player's folder of the park's theme under the typed name.
  const fs::path save = Player() / "jungle" / "2468.KVLS";
  ASSERT_TRUE(fs::exists(save)) << log;
  EXPECT_GT(fs::file_size(save), 0u);

  // The name column (interface units 371 to 1015) and the date column (1041 to 1511) in pixels.
  const int name0 = 371 * 640 / 2048, name1 = 1015 * 640 / 2048;
  const int date0 = 1041 * 640 / 2048, date1 = 1511 * 640 / 2048;
  // Before OK the save panel's list is empty: the folder held no save.
  const fs::path before = FrameBefore(log, kOkPass);
  ASSERT_FALSE(before.empty()) << log;
  const kvl::test::FrameShot saving = kvl::test::LoadFrameShot(before);
  ASSERT_EQ(saving.w, 640) << before;
  EXPECT_EQ(FirstRow(saving, name0, date1).white, 0) << before;

  // The load panel's first row: the four characters of the name and the date and time beside them.
  const fs::path last = FrameBefore(log, kRowPass);
  ASSERT_FALSE(last.empty()) << log;
  const kvl::test::FrameShot loading = kvl::test::LoadFrameShot(last);
  ASSERT_EQ(loading.w, 640) << last;
  ASSERT_EQ(loading.h, 480) << last;
  EXPECT_EQ(FirstRow(loading, name0, name1).runs, 4) << last << "\n" << log;
  EXPECT_GT(FirstRow(loading, date0, date1).white, 0) << last;

  // The row's park was loaded, and the save panel opened again after it: the second save is there.
  const fs::path again = Player() / "jungle" / "1357.KVLS";
  EXPECT_TRUE(fs::exists(again)) << log;
}

// The menu's save under a name where a folder stands: the save cannot go there, and the player is
// told so once the panel has closed, with nothing left behind in the theme's folder.
TEST_F(ParkSaveLoad, ASaveThatCannotBeWrittenIsToldToThePlayer) {
  fs::create_directories(Player() / "jungle" / "2468.KVLS");
  const std::vector<std::string> save(kSaveLoadSave.begin(), kSaveLoadSave.begin() + 12);
  const kvl::test::ChildResult r = Play(save, kOkPass + 16);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const size_t failed = log.find("save: the park could not be saved as");
  ASSERT_NE(failed, std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: The park could not be saved (error 3).", failed), std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_directory(Player() / "jungle" / "2468.KVLS"));
  EXPECT_FALSE(fs::exists(Player() / "jungle" / "2468.KVLS.part")) << log;
}

// The menu's save under no name, and under one that begins with a full stop: the save folder's
// listing would never show either again, so the panel says so and stays open, and the name typed
// after that is saved. Nothing is written under the refused names.
TEST_F(ParkSaveLoad, ANameTheLoadPanelCouldNotListIsRefusedWithAWord) {
  std::vector<std::string> input(kSaveLoadSave.begin(), kSaveLoadSave.begin() + 8);  // into the save panel
  // The box's starting name rubbed out, OK; the box's exit; ".5" typed, OK; exit; rubbed out; "2468", OK.
  for (int i = 0; i < 16; ++i) input.insert(input.end(), {"--key", "backspace@" + std::to_string(95 + 2 * i)});
  input.insert(input.end(), {"--click", "531,241@128", "--click", "446,203@132", "--type", ".5@134", "--click",
                             "531,241@140", "--click", "446,203@144", "--key", "backspace@146", "--key",
                             "backspace@148", "--type", "2468@150", "--click", "531,241@160"});
  const kvl::test::ChildResult r = Play(input, 170);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const std::string refused =
      "interface: message box up: Type a name for the park that does not begin with a full stop.";
  const size_t first = log.find(refused);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(refused, first + 1), std::string::npos) << log;
  std::vector<std::string> saves;
  for (const fs::directory_entry& e : fs::directory_iterator(Player() / "jungle"))
    if (e.path().extension() == ".KVLS" || e.path().filename().string().rfind(".", 0) == 0)
      saves.push_back(e.path().filename().string());
  std::sort(saves.begin(), saves.end());
  EXPECT_EQ(saves, (std::vector<std::string>{"2468.KVLS", "autosave.KVLS"})) << log;
}

// The overwrite question's exit leaves the save panel open with its name, and the name box takes
// the keys again (the name chosen whole, as when the panel opens): a new name typed is saved, the
// old save kept.
TEST_F(ParkSaveLoad, TheOverwriteQuestionsExitLeavesTheNameToChange) {
  std::vector<std::string> input(kSaveLoadSave.begin(), kSaveLoadSave.begin() + 12);  // "2468" saved
  input.insert(input.end(), {"--key", "esc@106", "--click", "320,32@109", "--type", "2468@111", "--click",
                             "531,241@121", "--click", "446,203@125", "--type", "2461@127", "--click", "531,241@137"});
  const kvl::test::ChildResult r = Play(input, 144);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const std::string question = "interface: message box up: Do you want to save over this park?";
  const size_t asked = log.find(question);
  ASSERT_NE(asked, std::string::npos) << log;
  EXPECT_EQ(log.find(question, asked + 1), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(Player() / "jungle" / "2468.KVLS"));
  EXPECT_TRUE(fs::exists(Player() / "jungle" / "2461.KVLS")) << log;
}

// The system calls of a traced run that name files, in order: opening (the path and the descriptor
// it gave), syncing (the path the descriptor was opened on) and renaming (from and to). Calls that
// a thread's switch cut in two are joined again.
struct FileCall {
  std::string call, path, to;
  bool writable = false;
};
std::vector<FileCall> FileCalls(const std::string& trace) {
  static const std::regex kLine(R"re(^(\d+)\s+(.*)$)re");
  static const std::regex kOpen(R"re(^openat\([^,]+, "([^"]*)", ([A-Z_|]+)[^)]*\)\s+=\s+(\d+))re");
  static const std::regex kSync(R"re(^f(?:data)?sync\((\d+)\)\s+=\s+0)re");
  static const std::regex kRename(R"re(^rename(?:at2?)?\((?:[^,]+, )?"([^"]*)", (?:[^,]+, )?"([^"]*)"[^)]*\)\s+=\s+0)re");
  std::map<std::string, std::string> cut;
  std::map<std::string, std::string> open;
  std::vector<FileCall> calls;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;
    const std::string pid = m[1];
    std::string text = m[2];
    const size_t unfinished = text.find(" <unfinished ...>");
    if (unfinished != std::string::npos) {
      cut[pid] = text.substr(0, unfinished);
      continue;
    }
    if (text.rfind("<... ", 0) == 0) {
      const size_t resumed = text.find("resumed>");
      if (resumed == std::string::npos) continue;
      text = cut[pid] + text.substr(resumed + 8);
    }
    if (std::regex_search(text, m, kOpen)) {
      open[m[3]] = m[1];
      calls.push_back({"open", m[1], "", m[2].str().find("O_WRONLY") != std::string::npos ||
                                             m[2].str().find("O_RDWR") != std::string::npos});
    } else if (std::regex_search(text, m, kSync)) {
      calls.push_back({"sync", open[m[1]], "", false});
    } else if (std::regex_search(text, m, kRename)) {
      calls.push_back({"rename", m[1], m[2], false});
    }
  }
  return calls;
}

// The menu's save writes the park under a temporary name and moves it over the old one: its bytes
// are forced to the disk after its last writing and before the move, and the folder after the
// move, so a machine that stops at any moment keeps the old park or the new one whole.
TEST_F(ParkSaveLoad, ASaveReachesTheDiskBeforeItsNameDoes) {
  if (!fs::exists("/usr/bin/strace")) GTEST_FAIL() << "strace is missing: scripts/setup.sh installs it";
  if (std::system("/usr/bin/strace -f -o /dev/null /bin/true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "this machine lets no process trace another";
  const fs::path trace = dir_ / "calls.txt";
  const std::vector<std::string> save(kSaveLoadSave.begin(), kSaveLoadSave.begin() + 12);
  const kvl::test::ChildResult r =
      Play(save, kOkPass + 4,
           {"/usr/bin/strace", "-f", "-qq", "--seccomp-bpf", "-o", trace.string(), "-e",
            "trace=openat,fsync,fdatasync,rename,renameat,renameat2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const fs::path folder = fs::weakly_canonical(Player() / "jungle");
  const std::string part = (folder / "2468.KVLS.part").string(), saved = (folder / "2468.KVLS").string();
  const std::vector<FileCall> calls = FileCalls(kvl::test::ReadFile(trace));
  size_t lastWrite = calls.size(), rename = calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].call == "open" && calls[i].path == part && calls[i].writable) lastWrite = i;
    if (calls[i].call == "rename" && calls[i].path == part && calls[i].to == saved) rename = i;
  }
  ASSERT_LT(rename, calls.size()) << "the save was never moved into place";
  ASSERT_LT(lastWrite, rename);
  bool fileSynced = false, folderSynced = false;
  for (size_t i = lastWrite; i < rename; ++i) fileSynced |= calls[i].call == "sync" && calls[i].path == part;
  for (size_t i = rename; i < calls.size(); ++i) folderSynced |= calls[i].call == "sync" && calls[i].path == folder.string();
  EXPECT_TRUE(fileSynced);
  EXPECT_TRUE(folderSynced);
  EXPECT_GT(fs::file_size(saved), 0u);
}

// A saved park whose head is sound but whose modules stop after the building record (a save cut and
// patched, or written by something else): entering the theme finds it as the most recent save, the
// load is refused, the player is told, and the fresh park goes on.
TEST_F(ParkSaveLoad, ADamagedMostRecentSaveIsRefusedAndToldToThePlayer) {
  const std::vector<std::string> save(kSaveLoadSave.begin(), kSaveLoadSave.begin() + 12);
  ASSERT_EQ(Play(save, kOkPass + 4).exitCode, 0);
  const fs::path saved = Player() / "jungle" / "2468.KVLS";
  const std::string whole = kvl::test::ReadFile(saved);
  ASSERT_GT(whole.size(), 1549u);
  // This build's own head, then a block that inflates whole but holds the building record alone.
  const std::string damaged =
      whole.substr(0, 1549) +
      kvl::kit::CompressedBlock(kvl::kit::RecordingModule(0, kvl::kit::Recording().Placeholder().bytes()));
  std::ofstream(saved, std::ios::binary | std::ios::trunc) << damaged;
  fs::remove_all(dir_ / "frames");

  const std::vector<std::string> enter = {"--click", "415,37@20", "--key", "return@30"};
  const kvl::test::ChildResult r = Play(enter, 100);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const size_t refused = log.find("2468.KVLS could not be loaded (error 6)");
  ASSERT_NE(refused, std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: The saved park could not be loaded (error 6)", refused),
            std::string::npos)
      << log;
  // The refused file is left as it was.
  EXPECT_EQ(kvl::test::ReadFile(saved), damaged);
}

// A save that a crash stopped halfway leaves its ".part" file beside the slot, newer than every saved
// park: entering the theme again passes it by and loads the player's last whole save, with no word of
// a damaged park.
TEST_F(ParkSaveLoad, AHalfWrittenSaveLeftByACrashIsNotTakenForTheMostRecent) {
  const std::vector<std::string> save(kSaveLoadSave.begin(), kSaveLoadSave.begin() + 12);
  ASSERT_EQ(Play(save, kOkPass + 4).exitCode, 0);
  const fs::path saved = Player() / "jungle" / "2468.KVLS", part = Player() / "jungle" / "2468.KVLS.part";
  const std::string whole = kvl::test::ReadFile(saved);
  ASSERT_GT(whole.size(), 1549u);
  std::ofstream(part, std::ios::binary) << whole.substr(0, 1549);  // the head, and no block yet
  fs::last_write_time(part, fs::last_write_time(saved) + std::chrono::hours(1));
  fs::remove_all(dir_ / "frames");

  const std::vector<std::string> enter = {"--click", "415,37@20", "--key", "return@30"};
  const kvl::test::ChildResult r = Play(enter, 100);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  EXPECT_EQ(log.find("could not be loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("message box up"), std::string::npos) << log;
  EXPECT_EQ(kvl::test::ReadFile(saved), whole);
}

// A save whose coasters' module is cut short (the park has no coaster: the module is its 16-byte
// head, written just before the camera's tag ends and the coasters' tag begins): the load stops at
// the short read, which goes to the debug log as every module's does, and the player is told.
TEST_F(ParkSaveLoad, ASaveCutShortInItsCoastersLogsTheShortReadAndIsRefused) {
  const std::vector<std::string> save(kSaveLoadSave.begin(), kSaveLoadSave.begin() + 12);
  ASSERT_EQ(Play(save, kOkPass + 4).exitCode, 0);
  const fs::path saved = Player() / "jungle" / "2468.KVLS";
  const std::string whole = kvl::test::ReadFile(saved);
  ASSERT_GT(whole.size(), 1549u);
  const std::string stream = kvl::kit::InflatedBlock(std::string_view(whole).substr(1549));
  ASSERT_FALSE(stream.empty());
  // Tags are written as little-endian words: "KAME" as EMAK, "COAS" as SAOC.
  size_t coasters = std::string::npos;
  for (size_t at = stream.find("SAOC"); at != std::string::npos; at = stream.find("SAOC", at + 1))
    if (at >= 20 && stream.compare(at - 20, 4, "EMAK") == 0) coasters = at - 16;
  ASSERT_NE(coasters, std::string::npos);
  const std::string damaged = whole.substr(0, 1549) + kvl::kit::CompressedBlock(stream.substr(0, coasters + 8));
  std::ofstream(saved, std::ios::binary | std::ios::trunc) << damaged;
  fs::remove_all(dir_ / "frames");

  const std::vector<std::string> enter = {"--click", "415,37@20", "--key", "return@30"};
  const kvl::test::ChildResult r = Play(enter, 100);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const size_t refused = log.find("2468.KVLS could not be loaded");
  ASSERT_NE(refused, std::string::npos) << log;
  const size_t shortRead = log.find("debug: read failed");
  ASSERT_NE(shortRead, std::string::npos) << log;
  EXPECT_LT(shortRead, refused) << log;
  EXPECT_NE(log.find("interface: message box up: The saved park could not be loaded", refused), std::string::npos)
      << log;
}

// The player's progress file cannot be read, nor put aside (folders stand at both names): the login
// tells the player the progress was not read, and its writes (as the park starts, and first thing
// at the menu's save) tell that it could not be written, while the park itself is saved.
TEST_F(ParkSaveLoad, UnreadableProgressIsToldAtLoginAndItsFailedWriteAtTheSave) {
  fs::create_directories(Player() / "gms.dat" / "x");
  fs::create_directories(Player() / "gms.dat.bad" / "x");
  // The login's message box is closed by its exit button at pass 25, and the box of the write as
  // the park starts at pass 85; the rest is the menu's save.
  std::vector<std::string> save(kSaveLoadSave.begin(), kSaveLoadSave.begin() + 12);
  save.insert(save.begin() + 2, {"--click", "446,203@25"});
  save.insert(save.begin() + 6, {"--click", "446,203@85"});
  const kvl::test::ChildResult r = Play(save, kOkPass + 16);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const size_t unread = log.find("gms.dat could not be read, nor kept aside as");
  ASSERT_NE(unread, std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: Your saved progress could not be read.", unread), std::string::npos)
      << log;
  const size_t unsaved = log.find("save: the player's progress could not be saved as");
  ASSERT_NE(unsaved, std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: Your progress (tickets, keys and settings) could not be saved.",
                     unsaved),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::exists(Player() / "jungle" / "2468.KVLS")) << log;
}

// A progress file cut short: the login keeps it aside and tells the player so.
TEST_F(ParkSaveLoad, ADamagedProgressFileIsKeptAsideAndToldAtLogin) {
  std::ofstream(Player() / "gms.dat", std::ios::binary) << std::string("\x0c\0\0\0\1", 5);
  const std::vector<std::string> enter = {"--click", "415,37@20", "--key", "return@30"};
  const kvl::test::ChildResult r = Play(enter, 60);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const size_t aside = log.find("gms.dat could not be read; kept as");
  ASSERT_NE(aside, std::string::npos) << log;
  EXPECT_NE(log.find("interface: message box up: Your saved progress could not be read; the file was kept aside as "
                     "gms.dat.bad.",
                     aside),
            std::string::npos)
      << log;
  EXPECT_EQ(kvl::test::ReadFile(Player() / "gms.dat.bad"), std::string("\x0c\0\0\0\1", 5));
}

// The same runs with the kit's letters, for saves told apart by their names' letter case.
class ParkSaveLoadByName : public ParkSaveLoad {
 protected:
  bool Letters() const override { return true; }
};

// Ends a run whose game grows past 1 GB (a walk that never ends makes list rows for ever, and
// such a game does not stop on SIGTERM), and says so.
kvl::test::ChildWatch EndWhenItGrows(bool& grew) {
  return [&grew](int pid, const std::string&, const std::string&) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0 && std::stol(line.substr(6)) > 1024L * 1024) {
        grew = true;
        kill(pid, SIGKILL);
      }
  };
}

// A park saved from the menu as "Park", and a copy named "park.KVLS" put beside it by hand (cut to
// its head, so the log tells which of the two a load opened): the load panel opens, lists both,
// each row loads its own file, and a save typed as "PARK" asks before it writes over one of them.
TEST_F(ParkSaveLoadByName, TwoSavesWhoseNamesDifferOnlyInCaseBothListAndEachLoadsItsOwn) {
  const std::vector<std::string> enter = {"--click", "415,37@20", "--key", "return@30", "--key", "esc@90"};
  std::vector<std::string> save = enter;
  save.insert(save.end(), {"--click", "320,32@93", "--type", "Park@95", "--click", "531,241@104"});
  ASSERT_EQ(Play(save, 108).exitCode, 0);
  const fs::path folder = Player() / "jungle";
  const std::string whole = kvl::test::ReadFile(folder / "Park.KVLS");
  ASSERT_GT(whole.size(), 1549u);
  std::ofstream(folder / "park.KVLS", std::ios::binary) << whole.substr(0, 1549);
  // Entering the theme loads the newest save: the whole one.
  fs::last_write_time(folder / "park.KVLS", fs::last_write_time(folder / "Park.KVLS") - std::chrono::hours(1));

  // Each run's frames and log on their own.
  const auto fresh = [this] {
    fs::remove_all(dir_ / "frames");
    fs::remove(dir_ / "data" / "logs" / "launcher.log");
  };
  // The load panel opened on the two (and the game's own autosave): a row for each, in the name column.
  constexpr int kLoadPass = 93, kLoadRowPass = 106;
  std::vector<std::string> load = enter;
  load.insert(load.end(), {"--click", "320,11@" + std::to_string(kLoadPass)});
  bool grew = false;
  fresh();
  kvl::test::ChildResult r = Play(load, kLoadRowPass, {}, EndWhenItGrows(grew));
  ASSERT_FALSE(grew) << "the game grew past 1 GB as the load panel opened";
  ASSERT_EQ(r.exitCode, 0) << "largest size " << r.maxRssKiB << " KiB\n" << r.err;
  std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const fs::path shot = FrameBefore(log, kLoadRowPass);
  ASSERT_NE(shot, FrameBefore(log, kLoadPass + 1)) << "no frame after the click\n" << log;
  const kvl::test::FrameShot panel = kvl::test::LoadFrameShot(shot);
  const int x0 = 371 * 640 / 2048, x1 = 1015 * 640 / 2048, y0 = 229 * 480 / 1536, y1 = 733 * 480 / 1536;
  const auto upper = kvl::test::TextAt(panel, u"Park", x0, y0, x1, y1);
  const auto lower = kvl::test::TextAt(panel, u"park", x0, y0, x1, y1);
  ASSERT_EQ(upper.size(), 1u) << shot;
  ASSERT_EQ(lower.size(), 1u) << shot;
  EXPECT_GT(std::abs(upper[0].second - lower[0].second), 8) << shot;

  // The row showing "park" opens park.KVLS (refused, and told), the one showing "Park" its own whole file.
  for (const auto& [y, lowerRow] : {std::pair{upper[0].second, false}, std::pair{lower[0].second, true}}) {
    std::vector<std::string> pick = load;
    pick.insert(pick.end(), {"--click", "200," + std::to_string(y + 3) + "@" + std::to_string(kLoadRowPass)});
    fresh();
    r = Play(pick, kLoadRowPass + 8);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
    EXPECT_EQ(log.find("park.KVLS could not be loaded") != std::string::npos, lowerRow) << log;
    EXPECT_EQ(log.find("Park.KVLS could not be loaded"), std::string::npos) << log;
    // A loaded park (the refused one leaves the park as it was) reads its fly zone after the click.
    const size_t clicked = log.find("pointer to (200, " + std::to_string(y + 3) + ")");
    ASSERT_NE(clicked, std::string::npos) << log;
    EXPECT_EQ(log.find("flyzoneload", clicked) != std::string::npos, !lowerRow) << log;
  }

  // "PARK" is either save letter case aside: the panel asks first (and its OK writes over one of them).
  const fs::file_time_type upperStamp = fs::last_write_time(folder / "Park.KVLS");
  const fs::file_time_type lowerStamp = fs::last_write_time(folder / "park.KVLS");
  std::vector<std::string> again = enter;
  again.insert(again.end(),
               {"--click", "320,32@93", "--type", "PARK@95", "--click", "531,241@104", "--click", "444,176@110"});
  const auto savesNow = [&folder] {
    std::vector<std::string> saves;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".KVLS") saves.push_back(e.path().filename().string());
    std::sort(saves.begin(), saves.end());
    return saves;
  };
  const std::vector<std::string> before = savesNow();
  fresh();
  ASSERT_EQ(Play(again, 116).exitCode, 0);
  log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  EXPECT_NE(log.find("interface: message box up: Do you want to save over this park?"), std::string::npos) << log;
  EXPECT_EQ(savesNow(), before);
  // One of them was written again, whole.
  const bool upperWritten = fs::last_write_time(folder / "Park.KVLS") > upperStamp;
  const bool lowerWritten = fs::last_write_time(folder / "park.KVLS") > lowerStamp;
  EXPECT_NE(upperWritten, lowerWritten) << log;
  EXPECT_GT(fs::file_size(folder / (lowerWritten ? "park.KVLS" : "Park.KVLS")), 1549u);
}

// Links put into the save folder by hand that open nothing the game may read (one to a save
// outside the player's folder, one to nowhere): the load panel lists them, and a click on either
// row tells the player the park's file could not be opened, rather than nothing at all.
TEST_F(ParkSaveLoadByName, ASavedParkWhoseFileDoesNotOpenIsToldFromItsRow) {
  const std::vector<std::string> enter = {"--click", "415,37@20", "--key", "return@30", "--key", "esc@90"};
  std::vector<std::string> save = enter;
  save.insert(save.end(), {"--click", "320,32@93", "--type", "Park@95", "--click", "531,241@104"});
  ASSERT_EQ(Play(save, 108).exitCode, 0);
  const fs::path folder = Player() / "jungle";
  ASSERT_TRUE(fs::exists(folder / "Park.KVLS"));
  fs::copy_file(folder / "Park.KVLS", dir_ / "outside.KVLS");
  // Older than the menu's save, so entering the theme loads that one, not the link's.
  fs::last_write_time(dir_ / "outside.KVLS", fs::last_write_time(folder / "Park.KVLS") - std::chrono::hours(1));
  fs::create_symlink(dir_ / "outside.KVLS", folder / "Away.KVLS");
  fs::create_symlink("nowhere.KVLS", folder / "Gone.KVLS");

  constexpr int kLoadPass = 93, kLoadRowPass = 106;
  std::vector<std::string> load = enter;
  load.insert(load.end(), {"--click", "320,11@" + std::to_string(kLoadPass)});
  fs::remove_all(dir_ / "frames");
  fs::remove(dir_ / "data" / "logs" / "launcher.log");
  ASSERT_EQ(Play(load, kLoadRowPass).exitCode, 0);
  std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const fs::path shot = FrameBefore(log, kLoadRowPass);
  ASSERT_NE(shot, FrameBefore(log, kLoadPass + 1)) << "no frame after the click\n" << log;
  const kvl::test::FrameShot panel = kvl::test::LoadFrameShot(shot);
  const int x0 = 371 * 640 / 2048, x1 = 1015 * 640 / 2048, y0 = 229 * 480 / 1536, y1 = 733 * 480 / 1536;
  for (const char16_t* name : {u"Away", u"Gone"}) {
    const auto row = kvl::test::TextAt(panel, name, x0, y0, x1, y1);
    ASSERT_EQ(row.size(), 1u) << shot;
    std::vector<std::string> pick = load;
    pick.insert(pick.end(), {"--click", "200," + std::to_string(row[0].second + 3) + "@" + std::to_string(kLoadRowPass)});
    fs::remove_all(dir_ / "frames");
    fs::remove(dir_ / "data" / "logs" / "launcher.log");
    ASSERT_EQ(Play(pick, kLoadRowPass + 8).exitCode, 0);
    log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
    EXPECT_NE(log.find("interface: message box up: The saved park could not be loaded: its file could not be opened."),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(kvl::test::ReadFile(dir_ / "outside.KVLS"), kvl::test::ReadFile(folder / "Park.KVLS"));
}

}  // namespace
