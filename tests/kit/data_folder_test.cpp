// A launcher data folder written by the kit: the edition is ready, and the program built over the
// kit's manifest plays it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "tests/kit/game_data.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::assets::Edition;
using kvl::test::TempDir;

// The environment of a child run of its own under DIR: home (made here), data and temporary folders
// there, the game taken from the data folder alone; EXTRA adds SDL's drivers and the like.
std::map<std::string, std::string> ChildEnv(const TempDir& dir, const std::map<std::string, std::string>& extra = {}) {
  fs::create_directories(dir / "home");
  std::map<std::string, std::string> env = {{"HOME", (dir / "home").string()},
                                            {"XDG_DATA_HOME", (dir / "xdg").string()},
                                            {"TMPDIR", dir.path().string()},
                                            {"KVL_GAME_DIR", ""}};
  for (const auto& [name, value] : extra) env[name] = value;
  return env;
}

TEST(KitDataFolder, TheEditionIsReadyAndPlays) {
  TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.Text(1006, 403, u"Restart?");
  game.WriteDataFolder(data, Edition::Eur);

  kvl::ui::ImporterBackend backend(data.string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  EXPECT_TRUE(backend.Status(Edition::Eur).unlocked);
  EXPECT_FALSE(backend.Status(Edition::Us).unlocked);
  const fs::path gameFolder = backend.importer->GameFolder(Edition::Eur);
  EXPECT_TRUE(fs::is_regular_file(gameFolder / "data" / "kit.txt"));
  EXPECT_TRUE(fs::is_regular_file(gameFolder / "data" / "levels" / "jungle" / "Terrain" / "Base.map"));
  EXPECT_TRUE(fs::is_directory(gameFolder / "data" / "levels" / "jungle" / "Rides"));
  EXPECT_FALSE(fs::exists(data / "kit-disc"));

  const std::map<std::string, std::string> env =
      ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "offscreen"}});  // the game opens its window
  const kvl::test::ChildResult run =
      kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE,
                          {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "3"}, env);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Another edition of the same folder is not there.
  const kvl::test::ChildResult other =
      kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, {"--data", data.string(), "--play", "us", "--frames", "3"}, env);
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("launcher: --play us: 0 of 1 required files"), std::string::npos) << other.err;
  // A launcher.ini that names a data folder which is not there: a play makes none there.
  const fs::path launch = dir / "launch", gone = dir / "gone";
  fs::create_directories(launch);
  std::ofstream(launch / "launcher.ini") << "data_folder=" << gone.string() << "\n";
  const kvl::test::ChildResult none =
      kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, {"--data", launch.string(), "--play", "eur", "--frames", "3"}, env);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("launcher: --play eur: 0 of 1 required files of that edition are in \"" + gone.string()),
            std::string::npos)
      << none.err;
  EXPECT_FALSE(fs::exists(gone));
}

// A working run tells the player on standard error only what to act on: the game code's debug and
// log manager lines, the host layers' notes, the ALSA library's complaints on a machine without a
// sound card and the PipeWire client library's on one without its configuration (SDL looks for a
// device as a player's run does) go to the log file alone, which keeps them all. Before, this run
// printed some three hundred lines there.
TEST(KitDataFolder, APlayRunKeepsStandardErrorForThePlayer) {
  TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  const std::map<std::string, std::string> env =
      ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "offscreen"}, {"SDL_AUDIO_DRIVER", ""}});
  const kvl::test::ChildResult run =
      kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE,
                          {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "20"}, env);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines;
  for (size_t at = 0; at < run.err.size();) {
    const size_t end = std::min(run.err.find('\n', at), run.err.size());
    lines.push_back(run.err.substr(at, end - at));
    at = end + 1;
  }
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  int forTheLog = 0;
  for (const std::string& line : lines) {
    // PipeWire's own lines begin with their level and a time: "[W][02530.508848] pw.conf | ...".
    for (const char* kind : {"debug: ", "[engine ", "platform: ", "ALSA lib ", "[W][", "[E]["})
      if (line.rfind(kind, 0) == 0) ++forTheLog;
    if (line.empty()) ++forTheLog;  // the game's debug lines that end in a newline of their own
  }
  EXPECT_EQ(forTheLog, 0) << lines.size() << " lines:\n" << run.err;
  EXPECT_EQ(lines.front(), "log: " + (data / "logs" / "launcher.log").string()) << run.err;
  // The file has what standard error no longer shows.
  EXPECT_NE(log.find("\ndebug: "), std::string::npos);
  EXPECT_NE(log.find("\nplatform: edition: Korvoland (kvl)\n"), std::string::npos);
  EXPECT_EQ(log.find("ALSA lib "), std::string::npos);
}

// SDL tries Wayland first, as on a desktop; in a session without a runtime folder the Wayland library
// complains of it before SDL goes on to X11. The complaint goes to the log file alone. (Wayland alone
// here, with no display to go on to: the run ends without a window, past each place video starts.)
TEST(KitDataFolder, TheWaylandLibrarysComplaintGoesToTheLog) {
  TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  const std::map<std::string, std::string> env =
      ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "wayland"}, {"XDG_RUNTIME_DIR", ""}});
  const kvl::test::ChildResult run =
      kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE,
                          {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "3"}, env);
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
  EXPECT_NE(log.find("\nplatform: the Wayland library says: error: XDG_RUNTIME_DIR is invalid or not set"),
            std::string::npos)
      << log;
}

// Old saves whose copy fails leave a mark that they are still owed. The mark is made new: a link
// planted at its name is taken away, and the file it pointed to is left as it was.
TEST(KitDataFolder, TheMarkOfOwedSavesIsNeverWrittenThroughALink) {
  TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  const fs::path old = dir / "kvl-forge" / "Korvoland UK";
  fs::create_directories(old);
  std::ofstream(old / "a.sav") << "a";
  ASSERT_EQ(mkfifo((old / "pipe").c_str(), 0600), 0);  // cannot be copied
  const fs::path other = dir / "other.txt";
  std::ofstream(other) << "another file's text\n";
  const fs::path mark = data / "saves" / "eur.adoption-failed";
  fs::create_directories(mark.parent_path());
  fs::create_symlink(other, mark);

  const std::map<std::string, std::string> env = ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "offscreen"}});
  const kvl::test::ChildResult run =
      kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE,
                          {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "3"}, env);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  EXPECT_NE(log.find("saves: could not copy \"" + old.string() + "\""), std::string::npos) << log;
  EXPECT_EQ(kvl::test::ReadFile(other), "another file's text\n");
  EXPECT_FALSE(fs::is_symlink(mark));
  EXPECT_NE(kvl::test::ReadFile(mark).find("the old saves of " + old.string()), std::string::npos);
}

// The working folder of this process while one lives; the one before comes back after.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

// A kit data folder written at one path and copied to another plays the copy, run from a third
// working folder, which is left empty. Before, launcher.ini named the folder as it was written: the
// one written as "kitA" made kitA/assets under the run's working folder and found no edition there,
// and the one written by its whole path quietly played the original. And a launcher.ini as earlier
// versions wrote it, data_folder=copy in copy's own launcher.ini, played with --data copy from the
// folder above: read under copy, that value names copy/copy, where the run made an empty data folder
// and found no edition (exit 1); it means copy itself, said once in the log.
TEST(KitDataFolder, ACopyPlaysItselfFromAnyWorkingFolder) {
  struct Row {
    const char* what;
    bool relative;  // written as "kitA", else by its whole path
    bool earlier;   // launcher.ini then says data_folder=copy, played as --data copy from the folder above
  };
  for (const Row& row : {Row{"written as kitA", true, false}, Row{"written by its whole path", false, false},
                         Row{"data_folder=copy, as an earlier version wrote it", false, true}}) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const fs::path original = dir / "one" / "kitA", copy = dir / "copy", elsewhere = dir / "three";
    fs::create_directories(original.parent_path());
    fs::create_directories(elsewhere);
    fs::create_directories(dir / "home");
    {
      InFolder in(original.parent_path());
      kvl::kit::Minimal().WriteDataFolder(row.relative ? fs::path("kitA") : original, Edition::Eur);
    }
    fs::copy(original, copy, fs::copy_options::recursive);
    if (row.earlier) {
      std::string ini = kvl::test::ReadFile(copy / "launcher.ini");
      const size_t line = ini.find("\ndata_folder=\n");
      ASSERT_NE(line, std::string::npos) << ini;
      ini.replace(line, 14, "\ndata_folder=copy\n");
      std::ofstream(copy / "launcher.ini", std::ios::binary | std::ios::trunc) << ini;
    }

    const std::map<std::string, std::string> env = ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "offscreen"}});
    const std::string data = row.earlier ? "copy" : copy.string();
    kvl::test::ChildResult run;
    {
      InFolder in(row.earlier ? dir.path() : elsewhere);
      run = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE,
                                {"--data", data, "--play", "eur", "--resolution", "640x480", "--frames", "3"}, env);
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << fs::directory_iterator(elsewhere)->path();
    EXPECT_FALSE(fs::exists(copy / "copy")) << "a data folder was made under the copy";
    const std::string log = kvl::test::ReadFile(copy / "logs" / "launcher.log");
    EXPECT_NE(log.find("\nplatform: data folder: " + data + "\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(original / "saves")) << "the original was played";
    const std::string said = "platform: data folder: launcher.ini's data_folder=copy names no data folder under copy";
    size_t told = 0;
    for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++told;
    EXPECT_EQ(told, row.earlier ? 1u : 0u) << log;
    if (row.earlier) {
      // The run wrote launcher.ini in today's form: the next one has nothing to tell.
      EXPECT_NE(kvl::test::ReadFile(copy / "launcher.ini").find("\ndata_folder=\n"), std::string::npos);
    }
  }
}

// A play keeps the player's settings in the launch folder's launcher.ini, and leaves a key that the
// file holds twice as it stands: the game reads the first line, the later one stays the player's.
// Before, every play gave the later line the first one's value (online_server=second came back as a
// second online_server=first), and so did the opening of the data folder for the importer's own keys
// (ps1_disc_path=/second came back as /first).
TEST(KitDataFolder, APlayLeavesLauncherIniAsItStands) {
  TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  const std::map<std::string, std::string> env = ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "offscreen"}});
  const std::vector<std::string> play = {"--data",       data.string(), "--play",   "eur",
                                         "--resolution", "640x480",     "--frames", "3"};
  // The first play stores what a play stores once (the last choice, the start-up's byte count).
  ASSERT_EQ(kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, play, env).exitCode, 0);
  std::ofstream(data / "launcher.ini", std::ios::binary | std::ios::app)
      << "online_server=first\nskip_intro=0\nonline_server=second\nps1_disc_path=/first\nps1_disc_path=/second\n";
  // The file's lines but the start-up's byte count, which each start measures anew.
  auto lines = [&data] {
    std::string kept;
    const std::string text = kvl::test::ReadFile(data / "launcher.ini");
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      if (text.compare(at, 14, "startup_bytes_") != 0) kept += text.substr(at, end - at) + "\n";
      at = end + 1;
    }
    return kept;
  };
  const std::string before = lines();
  ASSERT_NE(
      before.find(
          "online_server=first\nskip_intro=0\nonline_server=second\nps1_disc_path=/first\nps1_disc_path=/second\n"),
      std::string::npos)
      << before;
  const kvl::test::ChildResult run = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, play, env);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(lines(), before);
}

// The player's own lines in launcher.ini that are no setting (comments, a blank line, a note without
// "=") stay where they stood when a play writes the file. Before, the play that stored its last choice
// wrote the file without them, without a word.
TEST(KitDataFolder, APlayKeepsThePlayersOwnLinesInLauncherIni) {
  TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  const std::string own = "# my settings: the second disc is in the attic\n\nsound off for the night\n";
  std::string ini = kvl::test::ReadFile(data / "launcher.ini");
  const size_t last = ini.find("last_choice=\n");
  ASSERT_NE(last, std::string::npos) << ini;
  ini.replace(last, 13, "last_choice=us\n");  // the play stores eur, so it writes the file
  std::ofstream(data / "launcher.ini", std::ios::binary | std::ios::trunc) << ini << own << "skip_intro=1\n";

  const kvl::test::ChildResult run = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE, {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "3"},
      ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "offscreen"}}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string after = kvl::test::ReadFile(data / "launcher.ini");
  EXPECT_NE(after.find("\nlast_choice=eur\n"), std::string::npos) << after;
  EXPECT_NE(after.find("\n" + own + "skip_intro=1\n"), std::string::npos) << after;
}

// The start-up's byte count is kept where the next start reads it: in the launch folder's launcher.ini,
// also when that file's data_folder names a data folder elsewhere. Before, it was written into the data
// folder's own launcher.ini and read from the launch folder's, so every start showed a bar with no number.
TEST(KitDataFolder, TheStartUpTotalIsFoundAgainWhenTheDataFolderIsElsewhere) {
  TempDir dir;
  const fs::path data = dir / "data", launch = dir / "launch";
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  fs::create_directories(launch);
  std::ofstream(launch / "launcher.ini") << "data_folder=" << data.string() << "\n";
  const std::map<std::string, std::string> env = ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "offscreen"}});
  const std::vector<std::string> play = {"--data",       launch.string(), "--play",   "eur",
                                         "--resolution", "640x480",       "--frames", "3"};
  for (const bool second : {false, true}) {
    const kvl::test::ChildResult run = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, play, env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string log = kvl::test::ReadFile(run.err.substr(5, run.err.find('\n') - 5));
    const size_t play = log.rfind("startup: Play");
    ASSERT_NE(play, std::string::npos) << log;
    const std::string line = log.substr(play, log.find('\n', play) - play);
    EXPECT_EQ(line.rfind("startup: Play (no total from an earlier start", 0) != 0, second)
        << (second ? "second" : "first") << " start: " << line;
  }
  EXPECT_NE(kvl::test::ReadFile(launch / "launcher.ini").find("\nstartup_bytes_eur="), std::string::npos);
}

// A pipe where the data folder's icon.png stands is not waited on: the game window takes the stand-in
// icon and the park plays. Before, the play hung in opening the icon for the game's window.
TEST(KitDataFolder, APipeInPlaceOfTheIconIsNotWaitedFor) {
  TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  fs::remove(data / "icon.png");
  ASSERT_EQ(mkfifo((data / "icon.png").c_str(), 0644), 0);
  const kvl::test::ChildResult run = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE, {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "3"},
      ChildEnv(dir, {{"SDL_VIDEO_DRIVER", "offscreen"}}), 120);
  ASSERT_NE(run.exitCode, -1) << "the play did not end: still waiting when the hang ceiling was reached";
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// kvl_kit_write over a folder whose park was played keeps the player's folder as the game left it:
// the park saved on leaving, the restart point and the master save the game rewrote. Before, the
// player's folder was written afresh and the saves went without a word under a "ready" line.
TEST(KitDataFolder, WritingTheKitAgainKeepsThePlayersSaves) {
  TempDir dir;
  const fs::path data = dir / "data";
  const kvl::test::ChildResult first = kvl::test::RunChild(KVL_KIT_WRITE_EXE, {data.string()}, {}, 120);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  // Where the game keeps them: the theme folder of the player "1Kit" in the European user folder.
  const fs::path player = data / "saves" / "eur" / "save" / "users" / "1Kit";
  ASSERT_TRUE(fs::is_regular_file(player / "gms.dat"));
  const std::map<fs::path, std::string> played = {{player / "jungle" / "autosave.KVLS", "the park as it was left"},
                                                  {player / "jungle" / "restart.INTS", "the park as it began"},
                                                  {player / "gms.dat", "the master save the game wrote"}};
  for (const auto& [path, text] : played) std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

  const kvl::test::ChildResult again = kvl::test::RunChild(KVL_KIT_WRITE_EXE, {data.string()}, {}, 120);
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  for (const auto& [path, text] : played) EXPECT_EQ(kvl::test::ReadFile(path), text) << path;
  EXPECT_NE(again.out.find("with the player Kit kept as the game left it (folder 1Kit,\n  2 saves; remove "),
            std::string::npos)
      << again.out;
  kvl::ui::ImporterBackend backend(data.string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  EXPECT_TRUE(backend.Status(Edition::Eur).unlocked);
}

// kvl_kit_write over a folder where something other than a folder stands in one of the kit's places
// names that path and what stands there in one line, and writes nothing. Before, a file named "saves"
// ended the run with "filesystem error: cannot remove: Not a directory" after the edition was written
// without its player, and a file where the player's folder goes was "kept as the game left it" under
// a ready line, for a login panel of four empty slots.
TEST(KitDataFolder, KitWriteNamesWhatStandsInTheWayAndWritesNothing) {
  struct Row {
    const char* what;
    const char* path;  // under the data folder
    bool file;         // a file there, else a link that leads nowhere
    const char* said;
  };
  const Row rows[] = {
      {"a file named saves", "saves", true, "a file, where the kit writes a folder"},
      {"a file where the player's folder goes", "saves/eur/save/users/1Kit", true,
       "a file, where the kit writes a folder"},
      {"a link that leads nowhere where the game folder goes", "assets/eur", false,
       "a link that leads nowhere, where the kit writes a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const fs::path data = dir / "data", path = data / row.path;
    fs::create_directories(path.parent_path());
    if (row.file)
      std::ofstream(path) << "the player's own file\n";
    else
      fs::create_symlink(dir / "gone", path);
    std::set<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(data)) before.insert(entry.path());

    const kvl::test::ChildResult run = kvl::test::RunChild(KVL_KIT_WRITE_EXE, {data.string()}, {}, 120);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kvl_kit_write: " + path.string() + " is " + row.said +
                           ": nothing was written (move it away, or write the kit elsewhere)\n");
    std::set<fs::path> after;
    for (const auto& entry : fs::recursive_directory_iterator(data)) after.insert(entry.path());
    EXPECT_EQ(after, before);
    if (row.file) {
      EXPECT_EQ(kvl::test::ReadFile(path), "the player's own file\n");
    }
  }
}

TEST(KitDataFolder, WritingAgainKeepsTheEditionReady) {
  TempDir dir;
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.WriteDataFolder(dir / "data", Edition::UsPc);
  game.Sam("data:sound.sam").Set("DefaultVolume.MUSIC", 0);
  game.WriteDataFolder(dir / "data", Edition::UsPc);
  kvl::ui::ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  EXPECT_TRUE(backend.Status(Edition::UsPc).unlocked);
  const std::string sound =
      kvl::test::ReadFile(fs::path(backend.importer->GameFolder(Edition::UsPc)) / "data" / "sound.sam");
  EXPECT_NE(sound.find("MUSIC.SPEECH.MOVIE\t80\t0\t"), std::string::npos) << sound;
}

// A player's own sound.sam dropped with the edition's files takes the installed one's place through
// the real program: the edition's shipped text it is checked against is registered at start-up.
TEST(KitDataFolder, ADroppedSettingsFileTakesTheInstalledOnesPlace) {
  TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.WriteDataFolder(data, Edition::Eur);
  const fs::path gameFolder = data / "assets" / "eur" / "Korvo Data";
  const std::string shipped = kvl::test::ReadFile(gameFolder / "data" / "sound.sam");
  ASSERT_FALSE(shipped.empty());

  game.Sam("data:sound.sam").Set("DefaultVolume.MUSIC", 0);
  game.WriteGameFolder(dir / "drop");
  const std::string mine = kvl::test::ReadFile(dir / "drop" / "data" / "sound.sam");
  ASSERT_NE(mine, shipped);
  fs::copy_file(gameFolder / "data" / "kit.txt", dir / "drop" / "data" / "kit.txt",
                fs::copy_options::overwrite_existing);

  const std::map<std::string, std::string> env = ChildEnv(dir);
  const kvl::test::ChildResult run =
      kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, {"--data", data.string(), "--import", (dir / "drop").string()}, env);
  // Other editions stay incomplete, so the run ends with 1 whatever it placed.
  EXPECT_NE(run.err.find("import: finished in"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 files written"), std::string::npos) << run.err;
  EXPECT_EQ(kvl::test::ReadFile(gameFolder / "data" / "sound.sam"), mine) << run.err;
  EXPECT_EQ(kvl::test::ReadFile(data / "assets" / "eur" / "originals" / "data" / "sound.sam"), shipped);
  // The report names the player's file by its place in the edition, as the Settings list does.
  EXPECT_NE(run.err.find("import: edited eur/data/sound.sam: the game reads it to the end; the original is kept\n"),
            std::string::npos)
      << run.err;
}

}  // namespace
