// A player's first hour, played by kvl_launcher_kit under Xvfb on the data folder kvl_kit_write
// makes, through the real interface only (scripted clicks and keys): the login panel, the islands
// screen, the park laid out with the path tool and the ride list (a path from the gates, an
// avenue, the flat ride with its queue and exit path), a handyman hired, a loan, the main menu's save panel with a
// typed name, the quit box, then fresh starts that load the park back through the load panel and
// find the ride and the handyman in their lists; and a month of the opened park, with a coaster
// built beside it through the coaster editor (station, queue, exit, pylons round a loop, one raised
// into a hill), the ride closed and opened through its own panel, visitors coming in, paying and
// riding both in the rain, the coaster's train running with screaming riders, and the month saved
// and loaded again; the lobby's menu and options, a visitor's panel, the lists and a bankrupt park's
// menu read as words; the pause stops the park, its picture and the advisor mid-line, and a bankrupt
// park falls silent. Asserts on the save files, the log, the dumped frames and the sound device's
// capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/rides/flying_rides.h"
#include "tests/game/first_hour_script.h"
#include "tests/game/kit_frame_text.h"
#include "tests/game/save/save_stream.h"
#include "tests/game/text_capture.h"
#include "tests/kit/advisor_files.h"
#include "tests/kit/coaster_sam.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/park_items.h"
#include "tests/kit/park_weather.h"
#include "tests/kit/playable_park.h"
#include "tests/kit/research_pictures.h"
#include "tests/kit/ride_items.h"
#include "tests/kit/save_files.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/text_fonts.h"
#include "tests/kit/ui_meshes.h"
#include "tests/kit/visitor_sprites.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using namespace kvl::test::first_hour;

// The cash after each step: the gate path's 7 cells and the avenue's 12 more at 10 each, the flat
// ride's 2,000, and its queue and exit path.
constexpr int kAfterGatePath = kStartingCash - 7 * 10, kAfterRide = kAfterGatePath - 12 * 10 - 2000,
              kBuiltCash = 97780;
// The main menu's third item (start again) and the ride panel's erase button on the 640 x 480 game;
// what erasing the new Twister pays back: its whole 2,000, less the taking up of its queue, charged
// once at a queue cell's price (10) in the same proportion.
const std::string kMenuRestart = "320,53", kRideErase = "118,274";
constexpr long long kSoldRideRefund = 2000 - 10;

int Count(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// The rest of the line after the text's first appearance, empty without it.
std::string After(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return {};
  const size_t from = at + text.size();
  return log.substr(from, log.find('\n', from) - from);
}

using kvl::test::FillInsLookedUp;

// The stand-ins the log says the run reached, one name a line.
std::vector<std::string> StandInsReached(const std::string& log) {
  std::vector<std::string> names;
  const size_t head = log.find(" stand-ins were reached");
  if (head == std::string::npos) return names;
  for (size_t at = log.find('\n', head); at != std::string::npos && at + 1 < log.size(); at = log.find('\n', at + 1)) {
    const std::string line = log.substr(at + 1, log.find('\n', at + 1) - at - 1);
    const size_t calls = line.find(" calls  ");
    if (line.rfind("launcher: ", 0) != 0 || calls == std::string::npos) break;
    const std::string name = line.substr(calls + 8);
    names.push_back(name);
  }
  return names;
}

using kvl::test::FrameBefore;

std::u16string Digits(int value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

using kvl::test::Bright;
using kvl::test::NumberAt;
using kvl::test::TextAt;
bool Dark(const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }
// The yellow the panels' titles are written in.
bool TitleColour(const uint8_t* p) {
  return std::abs(p[0] - 234) < 24 && std::abs(p[1] - 239) < 24 && std::abs(p[2] - 102) < 40;
}
// The grey an attraction's panel says "Closed" in.
bool Grey(const uint8_t* p) {
  return p[0] > 100 && p[0] < 160 && std::abs(p[0] - p[1]) < 8 && std::abs(p[0] - p[2]) < 8;
}
// The lists' orange.
bool Orange(const uint8_t* p) { return p[0] > 230 && p[1] > 120 && p[1] < 180 && p[2] < 60; }

// Pixels of the area (every second one) that are black.
int Black(const kvl::test::FrameShot& f, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      const uint8_t* p = f.At(x, y);
      n += p[0] < 16 && p[1] < 16 && p[2] < 16;
    }
  return n;
}

// The frames dumped in the passes from `from` up to `to`, as the log's "dumped frame-NNNN.bmp ...
// (pass P)" lines tell.
std::vector<fs::path> FramesBetween(const std::string& log, const fs::path& folder, int from, int to) {
  std::vector<fs::path> found;
  const std::string head = "dumped frame-";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t p = log.find("(pass ", at);
    if (p == std::string::npos) break;
    const int pass = std::atoi(log.c_str() + p + 6);
    if (pass >= from && pass < to) found.push_back(folder / log.substr(at + 7, 14));
  }
  return found;
}

// The pass of the log's first line holding the text, as the pass of the nearest dumped frame or
// scripted input line before it tells; -1 without the text.
int PassOfLine(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return -1;
  const size_t pass = log.rfind("(pass ", at);
  return pass == std::string::npos ? -1 : std::atoi(log.c_str() + pass + 6);
}

// The scripted input with every pass from `from` on moved `by` passes later ("x,y@P", "key@P" and
// held "key@P-Q" alike).
std::vector<std::string> Shifted(std::vector<std::string> input, int from, int by) {
  const auto shift = [&](const std::string& n) {
    const int pass = std::atoi(n.c_str());
    return std::to_string(pass >= from ? pass + by : pass);
  };
  for (std::string& arg : input) {
    const size_t at = arg.rfind('@');
    if (at == std::string::npos || arg.rfind("--", 0) == 0) continue;
    const std::string when = arg.substr(at + 1);
    const size_t dash = when.find('-');
    arg = arg.substr(0, at + 1) + shift(when.substr(0, dash)) + (dash == std::string::npos ? "" : "-" + shift(when.substr(dash + 1)));
  }
  return input;
}

// The rest of the log's first "debug: coaster N<what>" line, after the coaster's number.
std::string CoasterLine(const std::string& log, const std::string& what) {
  for (size_t at = log.find("debug: coaster "); at != std::string::npos; at = log.find("debug: coaster ", at + 1)) {
    size_t p = at + 15;
    while (p < log.size() && std::isdigit(static_cast<unsigned char>(log[p]))) ++p;
    if (log.compare(p, what.size(), what) == 0) return log.substr(p + what.size(), log.find('\n', p) - p - what.size());
  }
  return {};
}

// A coaster's track line ("N braces, N pylons, N samples, closed, N collisions") read into its
// parts; `read` counts the parts found (5 when the line was whole).
struct CoasterTrack {
  std::string line;
  unsigned braces = 0, pylons = 0, samples = 0, collisions = 0;
  char state[16] = {};
  int read = 0;
};
CoasterTrack TrackOf(const std::string& log) {
  CoasterTrack t;
  t.line = CoasterLine(log, "'s track: ");
  t.read = std::sscanf(t.line.c_str(), "%u braces, %u pylons, %u samples, %15[a-z ], %u collisions", &t.braces,
                       &t.pylons, &t.samples, t.state, &t.collisions);
  return t;
}

// The chunks the sound device pulled in each pass, from the capture's chunk log ("pass N" marks,
// each followed by the chunks pulled in that pass).
std::vector<std::pair<int, std::string>> ChunksByPass(const fs::path& captureLog) {
  std::vector<std::pair<int, std::string>> chunks;
  const std::string text = kvl::test::ReadFile(captureLog);
  int pass = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("pass ", 0) == 0)
      pass = std::atoi(line.c_str() + 5);
    else if (line.rfind("stream ", 0) == 0)
      chunks.push_back({pass, line});
  }
  return chunks;
}

// The chunks pulled in the passes from `from` up to `to`, one a line.
std::string ChunksBetween(const std::vector<std::pair<int, std::string>>& chunks, int from, int to) {
  std::string out;
  for (const auto& [pass, line] : chunks)
    if (pass >= from && pass < to) out += std::to_string(pass) + ": " + line + "\n";
  return out;
}

// Each chunk the sound device pulled, with its pass and whether it is of `sample`: its first bytes
// (up to 64) stand somewhere in the sample (a loop's chunks start anywhere in it). The capture file
// holds the chunks' bytes one after another, its chunk log their sizes in order.
struct VoiceChunk {
  int pass;
  bool voice;
};
std::vector<VoiceChunk> SampleChunks(const fs::path& capture, const std::vector<uint8_t>& sample) {
  const std::string wave(sample.begin(), sample.end()), raw = kvl::test::ReadFile(capture);
  std::vector<VoiceChunk> out;
  size_t offset = 0;
  for (const auto& [pass, line] : ChunksByPass(fs::path(capture.string() + ".log"))) {
    const size_t bytes = std::strtoul(line.c_str() + line.rfind(' ') + 1, nullptr, 10);
    if (bytes == 0 || offset + bytes > raw.size()) break;
    const size_t head = std::min<size_t>(bytes, 64);
    out.push_back({pass, wave.find(raw.substr(offset, head)) != std::string::npos});
    offset += bytes;
  }
  return out;
}
// The chunks of the kit's advisor voice.
std::vector<VoiceChunk> VoiceChunks(const fs::path& capture) {
  return SampleChunks(capture, kvl::kit::AdvisorVoiceSample().data);
}

// How many of the chunks hold the voice, of those pulled in the passes from `from` up to `to`.
int VoicedBetween(const std::vector<VoiceChunk>& chunks, int from, int to) {
  int n = 0;
  for (const VoiceChunk& c : chunks) n += c.voice && c.pass >= from && c.pass < to;
  return n;
}

// Of a kit colour's hue: the interface's models are lit by the level's lights, so their texture
// colour comes out darker, in the same proportions.
bool Near(const uint8_t* p, const kvl::kit::Rgba& c) { return kvl::test::OfHue(p, c.r, c.g, c.b); }

// Pixels of the area near the colour.
int CountNear(const kvl::test::FrameShot& f, int x0, int y0, int x1, int y1, const kvl::kit::Rgba& c) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Near(f.At(x, y), c);
  return n;
}

// The coaster's cars in a frame of the view it was built in: the pixels of their sides' grey in the
// area west of the station, where no path runs and no visitor walks; their count and middle.
struct Cars {
  int count = 0;
  double x = 0, y = 0;
};
Cars CarsIn(const kvl::test::FrameShot& f) {
  Cars c;
  for (int y = 40; y < 240; ++y)
    for (int x = 0; x < 250; ++x) {
      const uint8_t* p = f.At(x, y);
      if (std::abs(p[0] - 96) <= 6 && std::abs(p[1] - 96) <= 6 && std::abs(p[2] - 96) <= 6) ++c.count, c.x += x, c.y += y;
    }
  if (c.count) c.x /= c.count, c.y /= c.count;
  return c;
}

// The visitors' records of watching the entertainer in a saved park: the entries (event 14, his
// thing id) of the walkers' event rings in the world's part of the stream. The stream opens with
// the action recording (a published-park word, the recording's size and its bytes); the world's
// tail follows, the first entertainer's id 56 bytes into it. -1 when the file is not such a save.
int WatchedTheEntertainer(const fs::path& save, uint16_t* entertainer) {
  const kvl::test::SaveFileParts parts = kvl::test::ReadSaveFile(save);
  const std::vector<uint8_t>& s = parts.stream;
  const std::vector<kvl::test::SavedModule> modules = kvl::test::SaveModulesOf(s);
  if (s.size() < 8 || modules.empty()) return -1;
  uint32_t recording = 0, version = 0;
  std::memcpy(&recording, s.data() + 4, 4);
  const size_t world = 8 + size_t{recording}, end = modules.front().to;
  if (world + 58 > end) return -1;
  std::memcpy(&version, s.data() + world, 4);
  if (version != 2) return -1;
  std::memcpy(entertainer, s.data() + world + 56, 2);
  if (*entertainer == 0) return 0;
  const uint8_t entry[4] = {14, 0, static_cast<uint8_t>(*entertainer & 255), static_cast<uint8_t>(*entertainer >> 8)};
  int n = 0;
  for (size_t at = world + 58; at + 4 <= end; ++at) n += std::memcmp(s.data() + at, entry, 4) == 0;
  return n;
}

// The park's golden-ticket checks, each 100th turn, as the log tells them: the figures each check
// weighed and the tickets it won ("local 0", "global 3", ...), in order.
struct TicketCheck {
  unsigned turn = 0;
  int admissions = 0, inPark = 0, profit = 0, recent = 0, months = 0;
  float happiness = 0;
  long long coaster = 0, karts = 0, water = 0, covered = 0;
  std::vector<std::string> won;
};
std::vector<TicketCheck> TicketChecks(const std::string& log) {
  std::vector<TicketCheck> checks;
  const std::string figures = "debug: golden-ticket figures on turn ", records = "debug: golden-ticket records: ",
                    won = "debug: golden ticket won: ";
  for (size_t at = 0; at < log.size();) {
    const size_t end = std::min(log.find('\n', at), log.size());
    const char* line = log.c_str() + at;
    if (log.compare(at, figures.size(), figures) == 0) {
      TicketCheck c;
      long long run = 0;
      if (std::sscanf(line + figures.size(),
                      "%u: %d admissions, %d in the park, happiness %f, profit %d, %d admissions in the last %*d "
                      "months after %lld months",
                      &c.turn, &c.admissions, &c.inPark, &c.happiness, &c.profit, &c.recent, &run) == 7) {
        c.months = static_cast<int>(run);
        checks.push_back(c);
      }
    } else if (log.compare(at, records.size(), records) == 0 && !checks.empty()) {
      TicketCheck& c = checks.back();
      std::sscanf(line + records.size(), "coaster %lld high, karts %lld exciting, water track %lld long, %lld cells covered",
                  &c.coaster, &c.karts, &c.water, &c.covered);
    } else if (log.compare(at, won.size(), won) == 0 && !checks.empty()) {
      const std::string rest = log.substr(at + won.size(), end - at - won.size());
      checks.back().won.push_back(rest.substr(0, rest.find(" (")));
    }
    at = end + 1;
  }
  return checks;
}

class FirstHour : public testing::Test {
 protected:
  void SetUp() override {
    // The data folder as anyone would make it: the kit's writer, from the command line.
    ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
    fs::create_directories(dir_ / "home");
  }
  fs::path Data() const { return dir_ / "data"; }
  // The data folder written afresh from `kit` (the kit's park with what one run adds to it).
  void WriteThePark(const kvl::kit::GameData& kit) const {
    fs::remove_all(Data());
    kit.WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
  }
  // Every text row the runs of one test looked up, each once (see FillInsLookedUp).
  fs::path Texts() const { return dir_ / "texts.tsv"; }
  // No run of the test looked up a row that does not read as words, nor logged a ride without a name.
  void ExpectWordsOnly(const std::string& logs) const {
    size_t rows = 0;
    const std::vector<std::string> bad = FillInsLookedUp(Texts(), &rows);
    EXPECT_GT(rows, 50u);  // the capture was written
    std::string list;
    for (const std::string& line : bad) list += line + "\n";
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << rows << " rows:\n" << list;
    EXPECT_EQ(Count(logs, "MISSING STRING"), 0) << logs;
  }
  fs::path Saves() const { return Data() / "saves" / "eur" / "save" / "users" / "1Kit" / "jungle"; }

  // One run of the program on the kit's data; the log is kept in log_ and its file removed, and
  // frames are dumped into dir_ / frames when named.
  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input, const std::string& frames = "",
                              const std::string& renderer = "opengl", const std::string& clock = "100000",
                              int timeoutSeconds = 180) {
    std::vector<std::string> args = {"--data",     Data().string(), "--play",       "eur",     "--frames",
                                     std::to_string(passes), "--renderer", renderer, "--resolution", resolution_,
                                     "--windowed"};
    if (!frames.empty()) args.insert(args.end(), {"--dump-frames", (dir_ / frames).string()});
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         {{"KVL_FIXED_CLOCK", clock},
                                                          {"SDL_AUDIO_DRIVER", "dummy"},
                                                          {"HOME", (dir_ / "home").string()},
                                                          {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                          {"KVL_GAME_DIR", ""},
                                                          {"KVL_SOUND_CAPTURE", capture_.string()},
                                                          {"KVL_TEXT_CAPTURE", Texts().string()}},
                                                         timeoutSeconds);
    log_ = kvl::test::TakeLauncherLog(Data());
    return r;
  }
  // A fresh start that opens the load panel, loads its row and asks to quit in the same pass, so
  // the park is left as it was loaded; the log's world digest is that park's.
  kvl::test::ChildResult LoadRow(int row, const std::string& frames = "") {
    const int pick = 88;
    std::vector<std::string> input = IntoThePark();
    input.insert(input.end(), {"--key", "esc@80", "--click", kMenuLoad + "@83", "--click",
                               std::to_string(kRowX) + "," + std::to_string(kFirstRowY + row * kRowStep) + "@" +
                                   std::to_string(pick),
                               "--close", std::to_string(pick), "--click", kBoxOk + "@96"});
    return Play(110, input, frames);
  }

  std::string resolution_ = "640x480";  // the game's size for the runs that follow
  kvl::test::TempDir dir_;
  std::string log_;
  fs::path capture_;  // where the next run's sound device writes what it plays, when set
};

TEST_F(FirstHour, FromTheIslandsToAParkSavedQuitAndLoadedAgain) {
  // The first start: the player logs in, picks the jungle island and plays; L opens the loans
  // panel, a click on the lender and the question's OK take the loan, the panel is closed; Escape,
  // the menu's save item, a typed name and OK save the park; the window's close button brings the
  // quit box, whose OK leaves the park (saving it as "autosave") and ends the run.
  std::vector<std::string> first = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  first.insert(first.end(), build.begin(), build.end());
  first.insert(first.end(), {"--key", "l@166", "--click", kFirstLender + "@174", "--click", kBoxOk + "@178", "--click",
                             kLoansClose + "@182", "--key", "esc@190", "--click", kMenuSave + "@193", "--type", "2468@195",
                             "--click", kSaveOk + "@205", "--close", "206", "--click", kBoxOk + "@213"});
  const kvl::test::ChildResult played = Play(231, first, "frames1");
  ASSERT_EQ(played.exitCode, 0) << played.err;
  const std::string firstLog = log_;
  EXPECT_EQ(Count(firstLog, "stopping after"), 0) << firstLog;  // the quit box ended the run
  EXPECT_EQ(Count(firstLog, "interface: message box up"), 2) << firstLog;  // the loan's question, the quit box
  EXPECT_EQ(StandInsReached(firstLog), std::vector<std::string>{}) << firstLog;
  // The quit box came up in the pass the save was made and saved the park again; the park was left
  // when its OK was clicked, on that turn or a later one.
  const int leftTurn = std::atoi(After(firstLog, "debug: level left after ").c_str());
  ASSERT_GT(leftTurn, 0) << firstLog;
  ASSERT_TRUE(fs::exists(Saves() / "2468.KVLS")) << firstLog;
  ASSERT_TRUE(fs::exists(Saves() / "autosave.KVLS")) << firstLog;
  EXPECT_GT(fs::file_size(Saves() / "2468.KVLS"), 1549u);  // more than the head

  // The cash as the park was laid out, before the loan and after it, written in the kit's letters.
  const struct {
    int pass, cash;
  } cashAt[] = {{92, kStartingCash}, {100, kAfterGatePath}, {117, kAfterRide + 2000}, {123, kAfterRide},
                {166, kBuiltCash}, {190, kBuiltCash + kLoan}};
  for (const auto& c : cashAt) {
    const fs::path frame = FrameBefore(firstLog, dir_ / "frames1", c.pass);
    ASSERT_FALSE(frame.empty()) << c.pass << firstLog;
    EXPECT_EQ(TextAt(kvl::test::LoadFrameShot(frame), Digits(c.cash), 60, 30, 200, 70).size(), 1u) << frame << " " << c.cash;
  }
  const std::u16string borrowed = Digits(kBuiltCash + kLoan);

  // The islands screen before the island is picked: its sky fills the top of the picture.
  const fs::path islands = FrameBefore(firstLog, dir_ / "frames1", 30);
  ASSERT_FALSE(islands.empty()) << firstLog;
  const kvl::test::FrameShot globe = kvl::test::LoadFrameShot(islands);
  ASSERT_EQ(globe.w, 640) << islands;
  EXPECT_LT(Black(globe, 16, 16, 624, 160), 320 * 72 / 50) << islands;  // under 2% black

  // A fresh start loads the named save through the load panel (its first row) and leaves at once,
  // on the turn it was saved on.
  const kvl::test::ChildResult named = LoadRow(0, "frames2");
  ASSERT_EQ(named.exitCode, 0) << named.err;
  const std::string namedLog = log_;
  EXPECT_EQ(StandInsReached(namedLog), std::vector<std::string>{}) << namedLog;
  const std::string savedTurn = After(namedLog, "debug: level left after ");
  ASSERT_FALSE(savedTurn.empty()) << namedLog;
  EXPECT_LE(std::atoi(savedTurn.c_str()), leftTurn) << namedLog;
  const std::string namedDigest = After(namedLog, "debug: world digest ");
  ASSERT_FALSE(namedDigest.empty()) << namedLog;
  // The loaded park has the borrowed cash.
  const kvl::test::FrameShot loaded = kvl::test::LoadFrameShot(kvl::test::DumpedFrames(dir_ / "frames2").back());
  EXPECT_EQ(TextAt(loaded, borrowed, 60, 30, 200, 70).size(), 1u) << kvl::test::DumpedFrames(dir_ / "frames2").back();
  // The panel lists both saves, named in the kit's letters: the rows read "2468" and "autosave".
  const fs::path panel = FrameBefore(namedLog, dir_ / "frames2", 88);
  ASSERT_FALSE(panel.empty()) << namedLog;
  const kvl::test::FrameShot list = kvl::test::LoadFrameShot(panel);
  ASSERT_EQ(list.w, 640) << panel;
  const auto first2468 = TextAt(list, u"2468", 60, 60, 330, 120);
  const auto autosave = TextAt(list, u"autosave", 60, 60, 330, 120);
  ASSERT_EQ(first2468.size(), 1u) << panel;
  ASSERT_EQ(autosave.size(), 1u) << panel;
  EXPECT_EQ(autosave[0].first, first2468[0].first) << panel;  // one column
  EXPECT_EQ(autosave[0].second - first2468[0].second, kRowStep) << panel;

  // Another fresh start loads the quit box's own save (the second row): the same park, saved on
  // the same turn.
  const kvl::test::ChildResult quitSave = LoadRow(1);
  ASSERT_EQ(quitSave.exitCode, 0) << quitSave.err;
  EXPECT_EQ(After(log_, "debug: level left after "), savedTurn) << log_;
  EXPECT_EQ(After(log_, "debug: world digest "), namedDigest) << log_;

  // A last fresh start loads the named save and opens the list of all attractions (A), then the
  // staff list (S): the flat ride laid out in the first start is listed under the name its sign
  // wears, and the handyman hired there under his name.
  std::vector<std::string> look = IntoThePark();
  look.insert(look.end(), {"--key", "esc@80", "--click", kMenuLoad + "@83", "--click",
                           std::to_string(kRowX) + "," + std::to_string(kFirstRowY) + "@88", "--move", "300,300@95",
                           "--key", "a@100", "--key", "s@106"});
  ASSERT_EQ(Play(112, look, "frames4").exitCode, 0) << log_;
  const fs::path items = FrameBefore(log_, dir_ / "frames4", 106);
  ASSERT_FALSE(items.empty()) << log_;
  EXPECT_EQ(TextAt(kvl::test::LoadFrameShot(items), u"The Twister", 60, 120, 330, 220, Orange).size(), 1u) << items;
  const fs::path staff = kvl::test::DumpedFrames(dir_ / "frames4").back();
  EXPECT_EQ(TextAt(kvl::test::LoadFrameShot(staff), u"Handyman 20", 60, 120, 330, 160).size(), 1u) << staff;

  // Everything the five starts looked up reads as words: the login panel, the islands, the park
  // screen and the panels opened, the loan, the save and load panels, the quit box and the lists.
  ExpectWordsOnly(firstLog + namedLog + log_);

  // The lobby found its own effects' category in the global sounds, and freed it once the island
  // was taken.
  EXPECT_EQ(Count(firstLog, "debug: lobby's sound category registered"), 1) << firstLog;
  EXPECT_EQ(Count(firstLog, "debug: lobby's sound categories freed: 1"), 1) << firstLog;
}

// The load panel, brought up over a save the player made in a run before (its file then dated
// 5 March 2024, 07:09): its title in the panels' title colour, and beside the save's name the day
// it was written in the order the language's date row puts the year, month and day (year first
// here), then the time.
TEST_F(FirstHour, TheLoadPanelWritesASavesDayAsTheLanguagesDateRowDoes) {
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kit.Text(1006, 448, u"%{18}/%{17}/%{16}");
  WriteThePark(kit);
  std::vector<std::string> saving = IntoThePark();
  saving.insert(saving.end(), {"--key", "esc@80", "--click", kMenuSave + "@83", "--type", "2468@85", "--click",
                               kSaveOk + "@95"});
  ASSERT_EQ(Play(100, saving).exitCode, 0) << log_;
  const fs::path save = Saves() / "2468.KVLS";
  ASSERT_TRUE(fs::exists(save)) << log_;
  using namespace std::chrono;
  const sys_seconds written = sys_days{year{2024} / March / 5} + hours{7} + minutes{9};
  fs::last_write_time(save, file_clock::from_sys(written));
  std::vector<std::string> loading = IntoThePark();
  loading.insert(loading.end(), {"--key", "esc@80", "--click", kMenuLoad + "@83"});
  ASSERT_EQ(Play(92, loading, "frames").exitCode, 0) << log_;
  const fs::path panel = kvl::test::DumpedFrames(dir_ / "frames").back();
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(panel);
  EXPECT_EQ(TextAt(shot, u"Load park", 0, 0, 640, 80, TitleColour).size(), 1u) << panel;
  const auto row = TextAt(shot, u"2468", 60, 60, 330, 120);
  ASSERT_EQ(row.size(), 1u) << panel << "\n" << log_;
  EXPECT_EQ(TextAt(shot, u"2024/3/5 07:09", 320, row[0].second - 2, 640, row[0].second + 20).size(), 1u) << panel;
}

// A month of the park at its fastest: the park laid out as above with the ride's exit joined to the
// avenue and the coaster built beyond it through its editor, a hill raised on its loop; then opened
// (Ctrl+O), the game sped up (keypad plus, four times, to its top speed), the ride closed and
// opened again through its own panel's open button, the camera walked forward to watch the coaster
// run for a while and brought back, and the flat ride's panel brought up at the end by a click on
// the ride. Visitors come by bus, pay at the booths, walk in, queue and ride both rides, and the
// coaster's riders scream: the park's cash grows past what the building left, and each ride counts
// its customers. The kit's winter is wet, so rain falls over the month. The clock runs 250 ms a
// pass so that the month takes a few hundred passes.
TEST_F(FirstHour, VisitorsComePayAndRideThroughAMonth) {
  using namespace kvl::test::first_hour::month;
  std::vector<std::string> input = MonthInput();
  // The advisor's lines end only once the device has played his voice out: the first 300 passes, in
  // which a good few of them end, each wait until it has played every sound up to the game's clock, or
  // a pass further than it had, so a fast machine's run does not outpace his voice.
  input.insert(input.end(), {"--dump-every", "25", "--capture-wait", "1-300"});
  capture_ = dir_ / "capture";
  // The longest run of the suite: on a loaded machine it may take a few minutes.
  const kvl::test::ChildResult r = Play(kEnd, input, "month", "opengl", "250000", 250);
  capture_.clear();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(StandInsReached(log_), std::vector<std::string>{}) << log_;
  ExpectWordsOnly(log_);  // the ride panels, the coaster editor, the advisor and the month's messages
  // A game turn is 3,750 calendar seconds: a month of 31 days is under 715 turns.
  EXPECT_GT(std::atoi(After(log_, "debug: level left after ").c_str()), 715) << log_;
  // The month's effects (the buttons' sparkle, the rides', the visitors') all found a free emitter:
  // the kit has no particle library, and its empty types end at once without starting others.
  int liveEmitters = -1, refusedStarts = -1;
  ASSERT_EQ(std::sscanf(After(log_, "particles at level exit: ").c_str(), "%d of 120 emitters live, %d starts refused",
                        &liveEmitters, &refusedStarts),
            2)
      << log_;
  RecordProperty("live_emitters_at_exit", liveEmitters);
  RecordProperty("refused_emitter_starts", refusedStarts);
  EXPECT_LT(liveEmitters, 10) << log_;
  EXPECT_EQ(refusedStarts, 0) << log_;
  // Rain over the month: the grass in front of the gates never comes out pale in every channel,
  // and only falling drops whiten it; the frames from the opening on, looking from the gates, show
  // them.
  int lit = 0;
  std::vector<fs::path> fromTheGates = FramesBetween(log_, dir_ / "month", kOpen + 16, kWatch);
  for (const fs::path& frame : FramesBetween(log_, dir_ / "month", kWatchEnd + 4, kEnd + 1)) fromTheGates.push_back(frame);
  for (const fs::path& frame : fromTheGates) {
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    for (int y = 265; y < 475; ++y)
      for (int x = 145; x < 295; ++x) {
        const uint8_t* p = shot.At(x, y);
        lit += p[0] > 90 && p[1] > 90 && p[2] > 90;
      }
  }
  EXPECT_GT(lit, 20) << log_;
  // The kit's ground textures and sprites: the laid paths in their colour once built (none before),
  // the hired handyman as his sprite, and the visitors as theirs once the open park fills (none
  // before it opens).
  const fs::path unbuilt = FrameBefore(log_, dir_ / "month", 92), built = FrameBefore(log_, dir_ / "month", 178);
  ASSERT_FALSE(unbuilt.empty()) << log_;
  ASSERT_NE(unbuilt, built) << log_;
  const kvl::kit::Rgba path = kvl::kit::KitPathColour(), handyman = kvl::kit::HandymanSpriteColour(),
                       visitor = kvl::kit::VisitorSpriteColour(0);
  const kvl::test::FrameShot before = kvl::test::LoadFrameShot(unbuilt), after = kvl::test::LoadFrameShot(built);
  EXPECT_EQ(CountNear(before, 0, 0, 640, 300, path), 0) << unbuilt;
  EXPECT_GT(CountNear(after, 0, 0, 640, 300, path), 3000) << built;
  EXPECT_GT(CountNear(after, 0, 0, 640, 300, handyman), 50) << built;
  // The path tool may still be up where the ride's exit joins the avenue (the frame is the last of
  // every 25 before the pass): its preview square there, in the kit's picture for a legal placement
  // ("blue.tga", of the first visitor's red hue), is left out.
  EXPECT_EQ(CountNear(after, 0, 0, 640, 480, visitor) - CountNear(after, 120, 25, 176, 80, visitor), 0) << built;
  // The cash the building left, the coaster paid for, as the main panel shows it before the park
  // opens.
  const fs::path opening = FrameBefore(log_, dir_ / "month", kOpen);
  ASSERT_FALSE(opening.empty()) << log_;
  const long long builtCash = NumberAt(kvl::test::LoadFrameShot(opening), 60, 30, 200, 70);
  ASSERT_GT(builtCash, kBuiltCash - 10000) << opening;
  ASSERT_LT(builtCash, kBuiltCash) << opening;
  int drawn = 0;
  for (const fs::path& frame : FramesBetween(log_, dir_ / "month", kPanelDown, kPanelUp))
    drawn = std::max(drawn, CountNear(kvl::test::LoadFrameShot(frame), 0, 0, 640, 480, visitor));
  EXPECT_GT(drawn, 200) << log_;

  // The ride's open button, in its open look while the ride is open and in its closed look once
  // clicked, with the panel's state text saying so; open again after the second click. Drops may
  // cross the text in a frame, so it needs to be read whole in one frame of the closed stretch.
  const kvl::kit::Rgba openLook = kvl::kit::UiModelColour(kvl::kit::kOpenButtonHash, kvl::kit::kOpenButtonOpenFrame),
                       closedLook = kvl::kit::UiModelColour(kvl::kit::kOpenButtonHash, kvl::kit::kOpenButtonClosedFrame);
  const struct {
    int from, to;
    bool closed;
  } stretches[] = {{kRidePanel + 6, kClosed - 4, false}, {kClosed + 6, kOpened - 4, true}, {kOpened + 6, kPanelDown - 4, false}};
  for (const auto& stretch : stretches) {
    const std::vector<fs::path> shots = FramesBetween(log_, dir_ / "month", stretch.from, stretch.to);
    ASSERT_FALSE(shots.empty()) << stretch.from << log_;
    bool said = false;
    for (const fs::path& frame : shots) {
      const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
      EXPECT_GT(CountNear(shot, 450, 248, 508, 295, stretch.closed ? closedLook : openLook), 1500) << frame;
      EXPECT_EQ(CountNear(shot, 450, 248, 508, 295, stretch.closed ? openLook : closedLook), 0) << frame;
      const size_t closedText = TextAt(shot, u"Closed", 90, 80, 265, 150, Grey).size();
      said |= closedText == 1;
      if (!stretch.closed) {
        EXPECT_EQ(closedText, 0u) << frame;
      }
    }
    if (stretch.closed) {
      EXPECT_TRUE(said) << stretch.from;
    }
  }

  // The last frames, with the ride's panel up. Drops may cross a text in one frame, so each text
  // needs to be read whole in one of them.
  const auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 120; };
  bool february = false, named = false, labelled = false;
  long long cash = -1, customers = -1;
  const std::string frames = std::to_string(kvl::test::DumpedFrames(dir_ / "month").size());
  for (const fs::path& frame : kvl::test::DumpedFrames(dir_ / "month")) {
    if (FrameBefore(log_, dir_ / "month", kPanelUp) >= frame || FrameBefore(log_, dir_ / "month", kSave) < frame) continue;
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    // The main panel's date: the park opened on the first of January, and it is February now.
    february |= TextAt(shot, u"/2/2000", 12, 310, 137, 360, Dark).size() == 1;
    // The admissions and the rides' tickets more than pay the month's wages.
    cash = std::max(cash, NumberAt(shot, 60, 30, 200, 70));
    // The ride's panel: its name, and its customers in the first row of figures.
    named |= TextAt(shot, u"The Twister", 200, 20, 400, 50, yellow).size() == 1;
    labelled |= TextAt(shot, u"Customers", 200, 45, 400, 75, Dark).size() == 1;
    customers = std::max(customers, NumberAt(shot, 380, 45, 480, 75));
  }
  EXPECT_TRUE(february) << frames << log_;
  EXPECT_GT(cash, builtCash) << frames;
  EXPECT_TRUE(named) << frames;
  EXPECT_TRUE(labelled) << frames;
  EXPECT_GT(customers, 0) << frames;

  // Each ride's figures count each rider once: as the park is left, the 30-day figure its panel and
  // the attractions list show, with the day not yet in it, are the customers who rode (the days
  // before the last 30 came before the park opened), and the flat ride's panel showed no more than
  // that a few days earlier.
  for (const int ride : {kvl::kit::kParkFlatRide, kvl::kit::kParkCoaster}) {
    unsigned rode = 0, paid = 0, today = 0;
    double shown = -1;
    int days = 0;
    const std::string id = "debug: attraction " + std::to_string(ride);
    ASSERT_EQ(std::sscanf(After(log_, id + ": ").c_str(), "%u customers, %u taken", &rode, &paid), 2) << log_;
    ASSERT_EQ(std::sscanf(After(log_, id + "'s panel: ").c_str(), "%lf customers over %d days, %u today", &shown, &days,
                          &today),
              3)
        << log_;
    EXPECT_GT(rode, 0u) << ride;
    EXPECT_EQ(days, 30) << ride;  // a month fills the figure's 30 days
    EXPECT_EQ(static_cast<long long>(shown) + today, static_cast<long long>(rode))
        << ride << " " << After(log_, id + ": ") << " | " << After(log_, id + "'s panel: ") << " | "
        << After(log_, "debug: park left on ");
    if (ride == kvl::kit::kParkFlatRide) {
      EXPECT_LE(customers, static_cast<long long>(rode)) << frames;
    }
  }

  // The coaster's tally as the park is left: visitors rode it and each paid its price.
  unsigned riders = 0, taken = 0;
  const std::string tally = After(log_, "debug: attraction " + std::to_string(kvl::kit::kParkCoaster) + ": ");
  ASSERT_EQ(std::sscanf(tally.c_str(), "%u customers, %u taken", &riders, &taken), 2) << log_;
  EXPECT_GT(riders, 0u) << tally;
  for (const kvl::kit::ParkPrice& p : kvl::kit::kParkPrices) {
    if (p.type == kvl::kit::kParkCoaster) {
      EXPECT_EQ(taken, riders * static_cast<unsigned>(p.price)) << tally;
    }
  }
  // Its track as its figures rate it: the hill stands well above the height a loop keeps when no
  // pylon is raised.
  const std::string figures = After(log_, "debug: coaster " + std::to_string(kvl::kit::kParkCoaster) + ": ");
  double highest = 0;
  ASSERT_EQ(std::sscanf(figures.c_str(), "%lf high", &highest), 1) << log_;
  EXPECT_GT(highest, kvl::kit::kCoasterFirstLoftHeight + 10) << figures;
  // Its train, watched from where it was built, on the track west of the station: in two frames
  // one after the other, moved.
  const std::vector<fs::path> watched = FramesBetween(log_, dir_ / "month", kWatch + 12, kWatchEnd);
  ASSERT_GE(watched.size(), 3u) << log_;
  double farthest = 0;
  Cars last;
  for (const fs::path& frame : watched) {
    const Cars now = CarsIn(kvl::test::LoadFrameShot(frame));
    if (now.count >= 30 && last.count >= 30) farthest = std::max(farthest, std::hypot(now.x - last.x, now.y - last.y));
    last = now;
  }
  EXPECT_GT(farthest, 20.0) << log_;
  // The device played the running trains' rattle, from the theme's ride sounds, and the riders'
  // screams.
  const std::string captured = kvl::test::ReadFile(dir_ / "capture");
  const std::vector<uint8_t> rattle = kvl::kit::CoasterRattleSample().data, scream = kvl::kit::ScreamSample().data;
  EXPECT_NE(captured.find(std::string(rattle.begin(), rattle.begin() + 400)), std::string::npos) << captured.size();
  EXPECT_NE(captured.find(std::string(scream.begin(), scream.begin() + 400)), std::string::npos) << captured.size();

  // The advisor finishes his lines and goes on to the next ones. He welcomes the player to the park
  // (line 1) as it comes up; once a line has run its length and his voice has ended, he says so
  // ("advisor's line ends"), and only then, or when a line he speaks no longer holds and is cut
  // short, does he begin another. After the welcome a line ends on its own, the next begins no
  // sooner, and the device plays his voice again after that; over the month lines end so a good few
  // times.
  const auto clockAt = [&](size_t at, const char* format) {
    int ms = -1;
    return std::sscanf(log_.c_str() + at, format, &ms) == 1 ? ms : -1;
  };
  const size_t welcome = log_.find("advisor says line 1 at ");
  ASSERT_NE(welcome, std::string::npos) << log_;
  const size_t ended = log_.find("advisor's line ends at ", welcome);
  ASSERT_NE(ended, std::string::npos) << log_;
  const size_t next = log_.find("advisor says line ", ended);
  ASSERT_NE(next, std::string::npos) << log_;
  EXPECT_GE(clockAt(next, "advisor says line %*d at %d ms"), clockAt(ended, "advisor's line ends at %d ms"))
      << log_.substr(welcome, next - welcome + 60);
  EXPECT_GE(Count(log_, "advisor's line ends at "), 5) << log_;
  EXPECT_EQ(Count(log_, "up to the game's clock within"), 0) << log_;  // no wait for the device ran out
  // The pass of that next line, as the nearest pass mark before it tells (at most that).
  const size_t passMark = log_.rfind("(pass ", next);
  ASSERT_NE(passMark, std::string::npos) << log_;
  const int nextPass = std::atoi(log_.c_str() + passMark + 6);
  int voicedLater = 0;
  for (const VoiceChunk& c : VoiceChunks(dir_ / "capture")) voicedLater += c.voice && c.pass > nextPass;
  EXPECT_GE(voicedLater, 1) << kvl::test::ReadFile(dir_ / "capture.log");

  // The golden tickets the month's figures won, as the park checked them every 100th turn: the
  // admissions ticket, at the first check past its goal, and no other, since a month of the kit's
  // park comes nowhere near its crowd, happiness, profit or half-year goals, nor its records'.
  {
    const kvl::kit::GoldenTicketValues& goal = kvl::kit::kPlayableTicketGoals;
    const std::vector<TicketCheck> checks = TicketChecks(log_);
    ASSERT_GE(checks.size(), 10u) << log_;
    std::string won, list;
    int wonAt = -1;
    for (size_t i = 0; i < checks.size(); ++i) {
      const TicketCheck& c = checks[i];
      for (const std::string& ticket : c.won) {
        won += ticket + ";";
        wonAt = static_cast<int>(i);
      }
      list += "turn " + std::to_string(c.turn) + ": " + std::to_string(c.admissions) + " admissions, " +
              std::to_string(c.inPark) + " in the park, happiness " + std::to_string(c.happiness) + ", profit " +
              std::to_string(c.profit) + ", coaster " + std::to_string(c.coaster) + ", " + std::to_string(c.covered) +
              " cells covered\n";
      EXPECT_LE(c.inPark, goal.peopleInPark) << list;
      EXPECT_LE(c.profit, goal.profitYear) << list;
      EXPECT_LE(c.months, goal.recentVisitorMonths) << list;
      EXPECT_LE(c.coaster, goal.coasterHeight) << list;
      EXPECT_LE(c.covered, goal.minCellsCovered) << list;
    }
    std::printf("golden tickets won over the month: %s\n%s", won.c_str(), list.c_str());
    EXPECT_EQ(won, "local 0;") << list;
    ASSERT_GE(wonAt, 1) << list;
    EXPECT_GT(checks[static_cast<size_t>(wonAt)].admissions, goal.visitors) << list;
    EXPECT_LE(checks[static_cast<size_t>(wonAt) - 1].admissions, goal.visitors) << list;
    EXPECT_EQ(After(log_, "debug: golden tickets held: ").rfind("1, 1 to spend", 0), 0u) << log_;
  }

  // The saved month, loaded by a fresh start through the load panel: the same park, on the same
  // turn, on a day of February, with its attractions (the level's gates, lights and bus, the ride
  // and the coaster, its hill as high), the visitors in it and its cash, which the main panel shows
  // as the month's run left it.
  ASSERT_TRUE(fs::exists(Saves() / "month.KVLS")) << log_;
  const std::string monthLog = log_;
  const std::string saved = After(monthLog, "debug: park left on ");
  ASSERT_EQ(LoadRow(0, "reloaded").exitCode, 0) << log_;
  const std::string reloadedLog = log_;
  EXPECT_EQ(After(log_, "debug: level left after "), After(monthLog, "debug: level left after ")) << log_;
  EXPECT_EQ(After(log_, "debug: park left on "), saved) << log_;
  EXPECT_EQ(After(log_, "debug: world digest "), After(monthLog, "debug: world digest ")) << log_;
  EXPECT_EQ(After(log_, "debug: attraction " + std::to_string(kvl::kit::kParkCoaster) + ": "), tally) << log_;
  EXPECT_EQ(After(log_, "debug: coaster " + std::to_string(kvl::kit::kParkCoaster) + ": "), figures) << log_;
  int year = 0, month = 0, day = 0, attractions = 0, visitors = 0, bank = 0;
  ASSERT_EQ(std::sscanf(saved.c_str(), "%d-%d-%d with %d attractions, %d visitors and %d in the bank", &year, &month,
                        &day, &attractions, &visitors, &bank),
            6)
      << saved;
  EXPECT_EQ(year * 100 + month, 200002) << saved;
  EXPECT_EQ(attractions, 5) << saved;
  EXPECT_GT(visitors, 0) << saved;
  EXPECT_GT(bank, builtCash) << saved;
  const fs::path reloaded = kvl::test::DumpedFrames(dir_ / "reloaded").back();
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(reloaded);
  EXPECT_EQ(TextAt(shot, Digits(bank), 60, 30, 200, 70).size(), 1u) << reloaded;
  EXPECT_EQ(TextAt(shot, u"/2/2000", 12, 310, 137, 360, Dark).size(), 1u) << reloaded;

  // Save, load, save, through the same route. A fresh start loads the month's save through the
  // load panel (it lists it alone) and Escape, in the pass after the load, brings the main menu up
  // over the loaded park before it plays a turn; the menu's save item, a typed name and OK save it
  // again, as the month's run saved it, on the same clock: the park's wall clock stood still while
  // it was paused.
  fs::remove(Saves() / "autosave.KVLS");
  std::vector<std::string> again = IntoThePark();
  again.insert(again.end(), {"--key", "esc@80", "--click", kMenuLoad + "@83", "--click",
                             std::to_string(kRowX) + "," + std::to_string(kFirstRowY) + "@88", "--key", "esc@89",
                             "--click", kMenuSave + "@92", "--type", "again@94", "--click", kSaveOk + "@106"});
  ASSERT_EQ(Play(112, again, "", "opengl", "250000").exitCode, 0) << log_;
  ASSERT_TRUE(fs::exists(Saves() / "again.KVLS")) << log_;
  // The menu came up on the turn the month was saved on, and the save panel took over from it.
  EXPECT_EQ(Count(log_, "interface: main menu up at turn "), 2) << log_;
  const size_t menuUp = log_.rfind("interface: main menu up at turn ");
  EXPECT_EQ(After(log_.substr(menuUp), "up at turn "), After(monthLog.substr(monthLog.rfind("main menu up at turn ")), "up at turn "))
      << log_;
  // The two files are the same, byte for byte, the particles too: the month's save holds the OK
  // button's sparkle, started as the pointer came onto it, and the load gives those emitters back
  // to the button highlight, so the second OK finds its sparkle already on and starts none.
  EXPECT_EQ(kvl::test::ReadFile(Saves() / "month.KVLS"), kvl::test::ReadFile(Saves() / "again.KVLS"))
      << kvl::test::SaveDifferences(Saves() / "month.KVLS", Saves() / "again.KVLS");

  // The walkers' sprite scripts came back with the loaded month: the start that loaded it and left at
  // once leaves them as the month's run left them, the visitors' among them.
  const std::string scripts = After(monthLog, "debug: sprite scripts at level exit: ");
  int scriptsRunning = 0, scriptsWaiting = 0, scriptsHeld = 0, scriptsEnded = 0;
  ASSERT_EQ(std::sscanf(scripts.c_str(), "%d running, %d waiting, %d held, %d ended", &scriptsRunning, &scriptsWaiting,
                        &scriptsHeld, &scriptsEnded),
            4)
      << monthLog;
  EXPECT_GT(scriptsRunning + scriptsWaiting, visitors) << scripts;
  EXPECT_EQ(After(reloadedLog, "debug: sprite scripts at level exit: "), scripts) << reloadedLog;

  // The Twister's script starts its whistle and its puffs at the ride as each run begins: the ride
  // scripts started as many emitters as sounds over the month, and the device played the whistle.
  unsigned emitters = 0, sounds = 0;
  ASSERT_EQ(std::sscanf(After(monthLog, "debug: ride-script effects started: ").c_str(), "%u emitters, %u sounds",
                        &emitters, &sounds),
            2)
      << monthLog;
  EXPECT_GT(emitters, 0u) << monthLog;
  EXPECT_EQ(sounds, emitters) << monthLog;
  const std::vector<uint8_t> whistle = kvl::kit::TwisterRunSample().data;
  EXPECT_NE(kvl::test::ReadFile(dir_ / "capture").find(std::string(whistle.begin(), whistle.begin() + 400)),
            std::string::npos);

  // The park's statistics as the month left it. January's end pushed the analyser's monthly series:
  // the month's spending on building, the buses' arrivals, the admissions booked and the visitors
  // then in the park. Its answers as the park is left agree with what the park holds: two rides (the
  // flat ride and the coaster; the level's gates, lights and bus are fixed items, not rides), no shop,
  // no toilet, one staff member. The rating sums them as its parts say, both at the month's end and as
  // the park is left: a point for every fifty visitors in the park, three for the two rides, one for
  // the handyman. The coaster, its trains running on with
  // riders, wore with use, and the park's value fell with it since January's end. The walkers planned
  // their ways again as queues and paths changed under them, and thoughts came up over their heads.
  // The loaded month, saved again, kept its series.
  int months = 0, balance = 0, value = 0, spent = 0, wages = 0, income = 0, admission = 0, arrivals = 0,
      monthVisitors = 0, monthRating = 0, wagesSince = 0;
  const std::string series = After(monthLog, "debug: park analyser's months: ");
  ASSERT_EQ(std::sscanf(series.c_str(),
                        "%d ended, the last with balance %d, park value %d, spending %d, wages %d, income %d, "
                        "admission %d, %d arrivals, %d visitors in the park and rating %d; wages %d so far",
                        &months, &balance, &value, &spent, &wages, &income, &admission, &arrivals, &monthVisitors,
                        &monthRating, &wagesSince),
            11)
      << monthLog;
  EXPECT_EQ(months, 1) << series;
  // The handyman's wage, paid as January ended, is booked after the analyser closed January's books
  // (the end of the month reaches them in the order they were made): it stands in February's.
  EXPECT_GT(wagesSince, 0) << series;
  EXPECT_GT(spent, 0) << series;  // the building
  EXPECT_GT(arrivals, 0) << series;
  EXPECT_GT(admission, 0) << series;
  EXPECT_GE(income, admission) << series;
  EXPECT_GT(monthVisitors, 0) << series;
  EXPECT_GT(value, 0) << series;
  EXPECT_EQ(monthRating, monthVisitors * 20 / 1000 + 3 + 1) << series;
  EXPECT_EQ(After(log_, "debug: park analyser's months: "), series) << log_;
  int inPark = 0, rides = -1, shops = -1, toilets = -1, staff = -1, busy = -1;
  const std::string answers = After(monthLog, "debug: park analyser's answers: ");
  ASSERT_EQ(std::sscanf(answers.c_str(), "%d visitors in the park, %d rides, %d shops, %d toilets, %d staff, busy %d",
                        &inPark, &rides, &shops, &toilets, &staff, &busy),
            6)
      << monthLog;
  EXPECT_EQ(inPark, visitors) << answers;  // as the park's last line counted them
  EXPECT_EQ(rides, 2) << answers;
  EXPECT_EQ(shops, 0) << answers;
  EXPECT_EQ(toilets, 0) << answers;
  EXPECT_EQ(staff, 1) << answers;
  EXPECT_EQ(busy, std::min(100, inPark / 2)) << answers;
  int rating = -1, worth = -1, points = -1;
  const std::string rated = After(monthLog, "debug: park rating ");
  ASSERT_EQ(std::sscanf(rated.c_str(), "%d, value %d, %d attraction points", &rating, &worth, &points), 3) << monthLog;
  EXPECT_EQ(rating, inPark * 20 / 1000 + 3 + 1) << rated;
  EXPECT_GT(worth, 0) << rated;
  EXPECT_LT(worth, value) << rated << " | " << series;
  EXPECT_GT(points, 0) << rated;
  double condition = 0, life = 0;
  int state = -1;
  const std::string wear = After(monthLog, "debug: attraction " + std::to_string(kvl::kit::kParkCoaster) + "'s wear: ");
  ASSERT_EQ(std::sscanf(wear.c_str(), "condition %lf, life left %lf, state %d", &condition, &life, &state), 3)
      << monthLog;
  EXPECT_LT(condition, 100) << wear;
  EXPECT_GT(condition, 50) << wear;
  EXPECT_LT(life, 100) << wear;
  EXPECT_EQ(state, 0) << wear;  // still working
  unsigned forGround = 0, whenStuck = 0, bubbles = 0;
  const std::string walked = After(monthLog, "debug: walkers planned again ");
  ASSERT_EQ(std::sscanf(walked.c_str(), "%u times for ground changed under them and %u times when stuck; %u thought",
                        &forGround, &whenStuck, &bubbles),
            3)
      << monthLog;
  EXPECT_GT(forGround, 0u) << walked;
  EXPECT_GT(bubbles, 0u) << walked;
  std::printf("month's figures: %s | %s | %s | %s | %s\n", series.c_str(), answers.c_str(), rated.c_str(), wear.c_str(),
              walked.c_str());

  // The lobby's own sound: picking the island (Return, pass 30) plays its key effect, 8-bit as the
  // kit's lobby samples are, in the passes before the park is laid out.
  const std::string lobbyChunks = ChunksBetween(ChunksByPass(dir_ / "capture.log"), 30, 92);
  EXPECT_NE(lobbyChunks.find(" bits 8 "), std::string::npos) << lobbyChunks;
}

// The same first steps on the Vulkan renderer: the islands under their sky, then the park with
// its cash drawn in the kit's letters. Kept short: the software Vulkan is slow.
TEST_F(FirstHour, TheIslandsAndTheParkOnVulkan) {
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--dump-every", "4"});
  const kvl::test::ChildResult r = Play(72, input, "vulkan", "vulkan");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("renderer: Vulkan"), std::string::npos) << log_;
  EXPECT_EQ(StandInsReached(log_), std::vector<std::string>{}) << log_;
  const fs::path islands = FrameBefore(log_, dir_ / "vulkan", 30);
  ASSERT_FALSE(islands.empty()) << log_;
  const kvl::test::FrameShot globe = kvl::test::LoadFrameShot(islands);
  ASSERT_EQ(globe.w, 640) << islands;
  EXPECT_LT(Black(globe, 16, 16, 624, 160), 320 * 72 / 50) << islands;
  const fs::path last = kvl::test::DumpedFrames(dir_ / "vulkan").back();
  const kvl::test::FrameShot park = kvl::test::LoadFrameShot(last);
  EXPECT_EQ(TextAt(park, Digits(kStartingCash), 60, 30, 200, 70).size(), 1u) << last;
  // The gates' flags wave over the right of the view in their textures' colours: none of it comes
  // out white, as a flag drawn without its texture would.
  int samples = 0, white = 0;
  for (int y = 0; y < 340; y += 2)
    for (int x = 340; x < 640; x += 2) {
      ++samples;
      white += Bright(park.At(x, y));
    }
  EXPECT_LT(white * 50, samples) << last << ": " << white << " of " << samples;  // under 2%
}

// The land in front of the gates lies outside the park and off the buildable grid, where the
// level's terrain draws its own ground: it shows in the grass's colours, with no hole in it.
TEST_F(FirstHour, TheLandOutsideTheParkIsDrawn) {
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "300,220@80", "--move", "320,240@82", "--key", "home@84"});
  ASSERT_EQ(Play(92, input, "outside").exitCode, 0) << log_;
  const fs::path last = kvl::test::DumpedFrames(dir_ / "outside").back();
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(last);
  ASSERT_EQ(shot.h, 480) << last;
  // Rows 0 to 16 fill the lower part of the picture; the water lies right of x 340, the main panel
  // left of x 140.
  int samples = 0, grass = 0, black = 0;
  for (int y = 280; y < 440; y += 4)
    for (int x = 150; x < 330; x += 4) {
      const uint8_t* p = shot.At(x, y);
      ++samples;
      grass += Near(p, kvl::kit::KitGrassColour(0)) || Near(p, kvl::kit::KitGrassColour(1));
      black += p[0] < 16 && p[1] < 16 && p[2] < 16;
    }
  EXPECT_GE(grass * 100, samples * 95) << last << ": " << grass << " of " << samples;
  EXPECT_EQ(black, 0) << last;
}

// The park through a month as a player meets it: the park laid out as for the month above (without
// the coaster) with a burger shop beside the avenue, bought from the ride list's shops; opened and
// sped up to its top speed on a 500 ms clock, the flat ride closed and opened again through its
// panel, a toilet bought beside the avenue, and the park map brought up (Space) at the end. Visitors
// buy at the shop, the ride's fence stands while it is closed, the toilet gets dirtier with use, and
// the map shows the park. Played twice: in the kit's wet winter, with the advisor speaking, and with the
// winter's weather made fine in the data folder, where more visitors come.
constexpr int kShopOpen = 204, kShopRidePanel = 230, kShopRideClosed = 240, kShopRideOpened = 300, kShopPanelDown = 310,
              kShopToilet = 318, kShopMap = 400, kShopEnd = 412;
// The ride list (B), its shops button (the third of the kind buttons above the list), its first
// row (the burger shop), placed on (44,22) to (45,23) with its door on the avenue, from pass 178.
void BuyTheBurgerShop(std::vector<std::string>& input) {
  input.insert(input.end(), {"--key", "b@178", "--move", "491,77@180", "--click", "491,77@182", "--move", "340,139@184",
                             "--click", "340,139@186", "--move", "250,75@189", "--click", "250,75@192", "--move",
                             "300,300@195"});
}

std::vector<std::string> AMonthWithAShop() {
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  // The ride's exit path joined to the avenue, as in the month.
  JoinTheRidesExit(input);
  BuyTheBurgerShop(input);
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kShopOpen - 2) + "-" + std::to_string(kShopOpen + 4),
                             "--key", At("o", kShopOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kShopOpen + 6 + 2 * step)});
  // The ride's panel (a click on the ride), its open button clicked to close the ride and, a while
  // later, to open it again; the panel's OK puts it away.
  for (const auto& [where, pass] : std::vector<std::pair<const char*, int>>{
           {"80,140", kShopRidePanel}, {"479,272", kShopRideClosed}, {"479,272", kShopRideOpened}, {"535,268", kShopPanelDown}})
    input.insert(input.end(), {"--move", At(where, pass - 4), "--click", At(where, pass), "--move", At("300,300", pass + 4)});
  // A toilet from the ride list's shops (the third kind button), its third row, placed east of
  // the gate path as the shop stands west of it, its door on the avenue, once the ride's panel is
  // away.
  input.insert(input.end(), {"--key", At("b", kShopToilet), "--move", At("491,77", kShopToilet + 2), "--click",
                             At("491,77", kShopToilet + 4), "--move", At("340,166", kShopToilet + 6), "--click",
                             At("340,166", kShopToilet + 8), "--move", At("390,75", kShopToilet + 11), "--click",
                             At("390,75", kShopToilet + 14), "--move", At("300,300", kShopToilet + 17)});
  // The map stands still, and only a frame that differs from the one before is dumped, every fifth
  // of them: the pointer moved over it pass after pass makes its frames differ.
  input.insert(input.end(), {"--key", At("space", kShopMap)});
  for (int step = 0; step < 8; ++step)
    input.insert(input.end(), {"--move", std::to_string(300 + 10 * step) + ",400@" + std::to_string(kShopMap + 2 + step)});
  return input;
}

// The buses' loads of a run's log, in order, each with whether it rained as the load was counted.
std::vector<std::pair<int, bool>> BusLoads(const std::string& log) {
  std::vector<std::pair<int, bool>> loads;
  const std::string head = "debug: bus of ";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    loads.push_back({std::atoi(line.c_str() + head.size()), line.find(", raining") != std::string::npos});
  }
  return loads;
}

// Pixels of the area round the flat ride in the colour of the kit's fence for a closed ride.
int FencePixels(const kvl::test::FrameShot& f) { return CountNear(f, 0, 60, 170, 200, kvl::kit::HoardingTextureColour(0)); }

TEST_F(FirstHour, TheParkThroughAMonthAsAPlayerMeetsIt) {
  const std::vector<std::string> input = AMonthWithAShop();
  std::vector<std::string> watched = input;
  watched.insert(watched.end(), {"--dump-every", "5"});
  capture_ = dir_ / "capture";
  const kvl::test::ChildResult wet = Play(kShopEnd, watched, "shop", "opengl", "500000");
  capture_.clear();
  ASSERT_EQ(wet.exitCode, 0) << wet.err;
  const std::string wetLog = log_;
  EXPECT_EQ(StandInsReached(wetLog), std::vector<std::string>{}) << wetLog;

  // The shop sold: visitors bought burgers at its price.
  const auto sold = [](const std::string& log) {
    unsigned customers = 0, taken = 0;
    const std::string tally = After(log, "debug: attraction " + std::to_string(kvl::kit::kParkFood) + ": ");
    EXPECT_EQ(std::sscanf(tally.c_str(), "%u customers, %u taken", &customers, &taken), 2) << log;
    for (const kvl::kit::ParkPrice& p : kvl::kit::kParkPrices)
      if (p.type == kvl::kit::kParkFood) {
        EXPECT_EQ(taken, customers * static_cast<unsigned>(p.price)) << tally;
      }
    return customers;
  };
  EXPECT_GT(sold(wetLog), 0u);

  // The ride's fence: none while it runs, raised round it once it is closed, gone again once it is
  // opened.
  const struct {
    int from, to;
    bool fenced;
  } stretches[] = {{kShopOpen + 6, kShopRideClosed, false}, {kShopRideClosed + 6, kShopRideOpened, true},
                   {kShopRideOpened + 12, kShopMap, false}};
  for (const auto& stretch : stretches) {
    const std::vector<fs::path> shots = FramesBetween(wetLog, dir_ / "shop", stretch.from, stretch.to);
    ASSERT_GE(shots.size(), 3u) << stretch.from << wetLog;
    for (const fs::path& frame : shots) {
      const int fence = FencePixels(kvl::test::LoadFrameShot(frame));
      if (stretch.fenced) {
        EXPECT_GT(fence, 2000) << frame;
      } else {
        EXPECT_EQ(fence, 0) << frame;
      }
    }
  }

  // The park map, the last frame: the kit's overview picture shows in its colour (the map keeps
  // four bits a channel) over the park's land, and at half that over the land not yet bought; on
  // it the flat ride open (in the map's green) and visitors as dots in their moods' colours
  // (orange, blue).
  const std::vector<fs::path> mapShots = FramesBetween(wetLog, dir_ / "shop", kShopMap + 2, kShopEnd);
  ASSERT_FALSE(mapShots.empty()) << wetLog;
  const fs::path map = mapShots.back();
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(map);
  const auto near = [](const uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) < 16 && std::abs(p[1] - g) < 16 && std::abs(p[2] - b) < 16;
  };
  const kvl::kit::Rgba c = kvl::kit::kPlayableMapColour;
  int land = 0, unbought = 0, open = 0, visitors = 0;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) {
      const uint8_t* p = shot.At(x, y);
      land += near(p, c.r, c.g, c.b);
      unbought += near(p, c.r / 2, c.g / 2, c.b / 2);
      open += p[1] > 200 && p[0] < 40 && p[2] < 40;
      visitors += near(p, 0xF8, 0x84, 0x00) || near(p, 0x20, 0xA8, 0xF8);
    }
  EXPECT_GT(land, shot.w * shot.h / 8) << map;
  EXPECT_GT(unbought, shot.w * shot.h / 8) << map;
  EXPECT_GT(open, 20) << map;
  EXPECT_GT(visitors, 50) << map;

  // The advisor spoke in its own voice, from the kit's speech banks.
  const std::string captured = kvl::test::ReadFile(dir_ / "capture");
  const std::vector<uint8_t> voice = kvl::kit::AdvisorVoiceSample().data;
  EXPECT_NE(captured.find(std::string(voice.begin(), voice.begin() + 400)), std::string::npos) << captured.size();
  // The sounds that ended left their callback pipes behind as spares: the program's exit gives them
  // back to the heap and says how many.
  unsigned freed = 0;
  EXPECT_EQ(std::sscanf(After(wetLog, "sound at exit: ").c_str(), "%u spare callback and MPEG pipes freed", &freed), 1)
      << wetLog;
  EXPECT_GT(freed, 0u) << wetLog;

  // The same script in a dry winter, on a data folder written afresh: the buses bring more
  // visitors than in the rain.
  fs::remove_all(Data());
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
  const fs::path balance = Data() / "assets" / "eur" / "Korvo Data" / "data" / "levels" / "jungle" / "Standard.sam";
  std::string text = kvl::test::ReadFile(balance);
  const std::string wetWinter = "\t20\t10\t0", dryWinter = "\t95\t5\t0";
  const size_t winter = text.find("Seasons[0].");
  ASSERT_NE(winter, std::string::npos) << balance;
  const size_t values = text.find(wetWinter, winter);
  ASSERT_EQ(values, text.find('\n', winter) - wetWinter.size()) << text.substr(winter, 120);
  text.replace(values, wetWinter.size(), dryWinter);
  std::ofstream(balance, std::ios::binary | std::ios::trunc) << text;
  ASSERT_EQ(Play(kShopEnd, input, "", "opengl", "500000").exitCode, 0) << log_;
  const std::string dryLog = log_;
  EXPECT_GT(sold(dryLog), 0u);
  const std::vector<std::pair<int, bool>> wetLoads = BusLoads(wetLog), dryLoads = BusLoads(dryLog);
  ASSERT_GE(wetLoads.size(), 4u) << wetLog;
  ASSERT_GE(dryLoads.size(), 4u) << dryLog;
  // Rain from the first days of the wet winter on (the first bus comes before it starts), and none
  // in the dry one.
  int wetRain = 0, wetVisitors = 0, dryVisitors = 0, rainiest = 0, driest = 0;
  for (size_t i = 1; i < wetLoads.size(); ++i) wetRain += wetLoads[i].second;
  for (const auto& [load, raining] : dryLoads) EXPECT_FALSE(raining) << dryLog;
  EXPECT_EQ(wetRain, static_cast<int>(wetLoads.size()) - 1) << wetLog;
  // Bus for bus over the buses both runs had, fewer came in the rain; and the fullest bus in the
  // rain brought fewer than the fullest in the dry.
  const size_t buses = std::min(wetLoads.size(), dryLoads.size());
  for (size_t i = 0; i < buses; ++i) wetVisitors += wetLoads[i].first, dryVisitors += dryLoads[i].first;
  for (const auto& [load, raining] : wetLoads) rainiest = std::max(rainiest, raining ? load : 0);
  for (const auto& [load, raining] : dryLoads) driest = std::max(driest, load);
  EXPECT_LT(wetVisitors, dryVisitors) << wetLog << dryLog;
  EXPECT_LT(rainiest, driest) << wetLog << dryLog;
  std::printf("bus loads over %zu buses: %d in the rain, %d in the dry; fullest %d and %d\n", buses, wetVisitors,
              dryVisitors, rainiest, driest);

  ExpectWordsOnly(wetLog + dryLog);  // the ride list's shops and all the runs show

  // The toilet: bought, used, and dirtier for it as the wet run's park is left (its condition is its
  // cleanliness).
  const std::string toilet = "debug: attraction " + std::to_string(kvl::kit::kParkToilet);
  unsigned used = 0, paid = 0;
  ASSERT_EQ(std::sscanf(After(wetLog, toilet + ": ").c_str(), "%u customers, %u taken", &used, &paid), 2) << wetLog;
  EXPECT_GT(used, 0u) << After(wetLog, toilet + ": ");
  double cleanliness = 100;
  const std::string kept = After(wetLog, toilet + "'s wear: ");
  ASSERT_EQ(std::sscanf(kept.c_str(), "condition %lf", &cleanliness), 1) << wetLog;
  EXPECT_LT(cleanliness, 100) << kept;
}

// The burger shop judged by the advisor once it is over 30 days old (some pass 460 on this clock):
// its visitors buy at its price and hardly any walk away, so the advisor tells the player the
// shops are great value (message 249, line 489) and never that they are poor value (message 239,
// line 479). Before, the value figure rose with the visitors who walked away, and the shop nobody
// walked away from came out as the worst value of the park at a score above almost every message.
TEST_F(FirstHour, AShopItsVisitorsBuyFromIsNotCalledPoorValue) {
  constexpr int kEnd = 520;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  JoinTheRidesExit(input);
  BuyTheBurgerShop(input);
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kShopOpen - 2) + "-" + std::to_string(kShopOpen + 4),
                             "--key", At("o", kShopOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kShopOpen + 6 + 2 * step)});
  const kvl::test::ChildResult r = Play(kEnd, input, "", "opengl", "500000", 250);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  unsigned customers = 0, taken = 0;
  ASSERT_EQ(std::sscanf(After(log_, "debug: attraction " + std::to_string(kvl::kit::kParkFood) + ": ").c_str(),
                        "%u customers, %u taken", &customers, &taken),
            2)
      << log_;
  EXPECT_GT(customers, 20u) << log_;
  EXPECT_EQ(Count(log_, "advisor says line 479 "), 0) << log_;
  EXPECT_EQ(Count(log_, "advisor says line 489 "), 1) << log_;
}

// The handyman, once hired and placed, is pointed at like any walker: a click on him brings up his
// own panel under his name.
TEST_F(FirstHour, AClickOnTheHandymanBringsUpHisPanel) {
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  // A few passes after he was put on the gate path he stands a little up it, here.
  input.insert(input.end(), {"--move", "345,166@163", "--click", "345,166@166", "--move", "300,400@170"});
  ASSERT_EQ(Play(180, input, "pointed").exitCode, 0) << log_;
  const fs::path last = kvl::test::DumpedFrames(dir_ / "pointed").back();
  const auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 120; };
  EXPECT_EQ(TextAt(kvl::test::LoadFrameShot(last), u"Handyman 20", 200, 50, 400, 80, yellow).size(), 1u) << last;

  // The walkers' scripts took their blocks from the arena, each drawn walker keeps its sprite's
  // record with its script, and the click found him by that record.
  unsigned taken = 0, outside = 1, traced = 0;
  int hosts = 0;
  ASSERT_EQ(std::sscanf(After(log_, "debug: sprite-script blocks: ").c_str(),
                        "%u taken from the arena, %u outside it; %d host sprites, %u traced", &taken, &outside, &hosts,
                        &traced),
            4)
      << log_;
  RecordProperty("script_blocks_taken", static_cast<int>(taken));
  RecordProperty("host_sprites", hosts);
  RecordProperty("walkers_traced_by_host_sprite", static_cast<int>(traced));
  EXPECT_GT(taken, 0u);
  EXPECT_EQ(outside, 0u);
  EXPECT_GT(hosts, 0);
  EXPECT_GT(traced, 0u);
}

// With shadows under people on (the launcher's Settings), a visitor is picked by a shift-click at
// his feet while the handyman stands nearer the camera elsewhere on screen. The handyman holds his
// broom out ahead of him, so his picture begins just behind the point he stands on, while the
// visitor's stands centred over his; each stands upright on that point. Working out a shadow's
// quad at the world's origin must not pick its walker there: the handyman, nearer, would take the
// pick from the visitor under the pointer, and the click would find no one.
TEST_F(FirstHour, AVisitorIsPickedWithShadowsOnWhileTheHandymanStandsNearer) {
  constexpr int kClick = 123, kEnd = 140;
  std::ofstream(Data() / "launcher.ini", std::ios::app) << "sam_sprite_shadow=1\n";
  std::vector<std::string> input = IntoThePark();
  // The park opened (Ctrl+O) and the cheat keys on; a visitor let in on the grass at the left
  // (Shift+1), the handyman near the bottom (Shift+8); the shift-click at the visitor's feet.
  input.insert(input.end(), {"--move",  "320,140@80", "--hold",  "ctrl@82-86",  "--key",   "o@84",       "--hold",
                             "ctrl@88-94", "--hold", "alt@88-94", "--hold",  "shift@88-94", "--key",   "c@91",
                             "--move",  "60,230@100", "--hold",  "shift@102-106", "--key", "1@104",      "--move",
                             "250,430@110", "--hold", "shift@112-116", "--key", "8@114",     "--hold",  "shift@118-128",
                             "--move",  "70,215@120", "--click", At("70,215", kClick), "--move", "300,300@130",
                             "--dump-every", "3"});
  ASSERT_EQ(Play(kEnd, input, "picked").exitCode, 0) << log_;
  EXPECT_NE(log_.find("graphics: Shadows under people On"), std::string::npos) << log_;
  const std::vector<fs::path> before = FramesBetween(log_, dir_ / "picked", kClick - 6, kClick);
  ASSERT_FALSE(before.empty()) << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(before.back());
  // The visitor stands on the grass at the left, whole and upright: his picture, 12 x 28 of his
  // 16 x 32 canvas, is taller than it is wide, its foot near the click. The handyman stands nearer,
  // low on the screen.
  const kvl::kit::Rgba visitor = kvl::kit::VisitorSpriteColour(0);
  int left = 640, right = -1, top = 480, bottom = -1;
  for (int y = 100; y < 300; ++y)
    for (int x = 0; x < 200; ++x)
      if (Near(shot.At(x, y), visitor)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left) << before.back();
  EXPECT_GT(bottom - top, right - left) << before.back();
  EXPECT_LT(std::abs(bottom - 215), 25) << before.back();
  EXPECT_GT(CountNear(shot, 150, 380, 640, 480, kvl::kit::HandymanSpriteColour()), 500) << before.back();
  // His panel comes up under his name.
  const auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 120; };
  int panels = 0;
  const std::vector<fs::path> after = FramesBetween(log_, dir_ / "picked", kClick + 3, kEnd + 1);
  ASSERT_FALSE(after.empty()) << log_;
  for (const fs::path& frame : after)
    panels += !TextAt(kvl::test::LoadFrameShot(frame), u"Visitor 1", 200, 50, 440, 80, yellow).empty();
  std::printf("frames with the visitor's panel after the click: %d of %zu\n", panels, after.size());
  EXPECT_EQ(panels, static_cast<int>(after.size())) << log_;
}

// The handyman's patrol area, drawn as a player does: a click on him brings up his panel, its patrol
// toggle takes up the tool, and two clicks on the park give the corners; the quit box's OK leaves the
// park, saving it. His saved record holds the corners as cell ids (1 + x + 128 y) after his 33-unit
// name; the whole park, 1 and 16384, is no area. A rectangle on the park's land is his; one wholly
// outside the fence (east of the gates' road, south of the fence's row 17) is refused.
TEST_F(FirstHour, AHandymanTakesAPatrolAreaOnTheParkButNoneOutsideIt) {
  constexpr int kPanel = 166, kToggle = 184, kFirst = 192, kSecond = 198, kQuit = 206;
  std::vector<int> patrolled;  // the share of the park's paths in handymen's areas as each run left the park
  const auto corners = [&](const char* from, const char* to) -> std::pair<int, int> {
    // Each drawing on a fresh data folder, so neither run sees the other's saves.
    fs::remove_all(Data());
    const kvl::test::ChildResult written = kvl::test::RunChild(KVL_KIT_WRITE_EXE, {Data().string()}, {}, 120);
    EXPECT_EQ(written.exitCode, 0) << written.err;
    std::vector<std::string> input = IntoThePark();
    const std::vector<std::string> build = BuildThePark();
    input.insert(input.end(), build.begin(), build.end());
    input.insert(input.end(), {"--move",  At("345,166", kPanel - 3), "--click", At("345,166", kPanel),
                               "--move",  At("300,400", kPanel + 4), "--move",  At("462,241", kToggle - 4),
                               "--click", At("462,241", kToggle),    "--move",  At(from, kFirst - 3),
                               "--click", At(from, kFirst),          "--move",  At(to, kSecond - 3),
                               "--click", At(to, kSecond),           "--move",  At("300,300", kSecond + 3),
                               "--close", std::to_string(kQuit),     "--click", At(kBoxOk.c_str(), kQuit + 7)});
    const kvl::test::ChildResult r = Play(kQuit + 25, input);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    patrolled.push_back(std::atoi(After(log_, "debug: park's coverage: paths patrolled ").c_str()));
    const std::vector<uint8_t> stream = kvl::test::ReadSaveFile(Saves() / "autosave.KVLS").stream;
    std::string name;
    for (char16_t c : std::u16string(u"Handyman 20")) name += {static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
    name.resize(66, '\0');
    const std::string bytes(stream.begin(), stream.end());
    const size_t found = bytes.find(name);
    if (found == std::string::npos || found + 70 > bytes.size()) {
      ADD_FAILURE() << "no handyman in the save\n" << log_;
      return {0, 0};
    }
    uint16_t bl = 0, tr = 0;
    std::memcpy(&bl, bytes.data() + found + 66, 2);
    std::memcpy(&tr, bytes.data() + found + 68, 2);
    return {bl, tr};
  };
  const auto id = [](int x, int y) { return 1 + x + 128 * y; };
  // Cells (47,20) to (49,22), on the gate path and the grass beside it.
  EXPECT_EQ(corners("320,140", "400,90"), std::make_pair(id(47, 20), id(49, 22))) << log_;
  // Cells (51,13) to (52,14), outside the fence.
  EXPECT_EQ(corners("530,400", "560,380"), std::make_pair(1, 16384)) << log_;
  // His area holds three of the gate path's cells, a share of the park's paths; outside the fence
  // he has none.
  ASSERT_EQ(patrolled.size(), 2u);
  EXPECT_GT(patrolled[0], 0) << log_;
  EXPECT_LT(patrolled[0], 50) << log_;
  EXPECT_EQ(patrolled[1], 0) << log_;
  std::printf("paths patrolled: %d%% with his area on the park, %d%% with none\n", patrolled[0], patrolled[1]);
}

// The opened park on the Vulkan renderer: laid out and opened as for the month above, at the top
// speed on a 500 ms clock, until visitors have come in by bus, paid and ridden; the ride's panel,
// brought up by a click on the ride, counts them. Far shorter than the month: the software Vulkan
// is slow.
TEST_F(FirstHour, VisitorsComePayAndRideOnVulkan) {
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  constexpr int kOpen = 184, kPanelUp = 262, kEnd = 282;
  JoinTheRidesExit(input);
  input.insert(input.end(), {"--hold", "ctrl@182-188", "--key", "o@" + std::to_string(kOpen), "--key", "Keypad +@190",
                             "--key", "Keypad +@192", "--key", "Keypad +@194", "--key", "Keypad +@196"});
  input.insert(input.end(), {"--move", "80,140@" + std::to_string(kPanelUp - 4), "--click",
                             "80,140@" + std::to_string(kPanelUp), "--move", "300,300@" + std::to_string(kPanelUp + 4),
                             "--dump-every", "10"});
  const kvl::test::ChildResult r = Play(kEnd, input, "vulkanpark", "vulkan", "500000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("renderer: Vulkan"), std::string::npos) << log_;
  EXPECT_EQ(StandInsReached(log_), std::vector<std::string>{}) << log_;
  // The park as the run left it: its attractions, visitors in it, and their admissions in the bank.
  const std::string left = After(log_, "debug: park left on ");
  int year = 0, month = 0, day = 0, attractions = 0, visitors = 0, bank = 0;
  ASSERT_EQ(std::sscanf(left.c_str(), "%d-%d-%d with %d attractions, %d visitors and %d in the bank", &year, &month,
                        &day, &attractions, &visitors, &bank),
            6)
      << log_;
  EXPECT_EQ(attractions, 4) << left;
  EXPECT_GT(visitors, 0) << left;
  EXPECT_GT(bank, kBuiltCash) << left;
  // Every frame of the park drawn (the lobby's first frames aside), none black; the visitors drawn
  // as their sprites once the park is open; the ride's panel is up with its customers row, whose
  // count is read from the frames as the month above reads it; the log's tally of the ride agrees
  // that it had customers.
  const kvl::kit::Rgba visitor = kvl::kit::VisitorSpriteColour(0);
  int drawn = 0;
  bool labelled = false;
  long long shown = -1;
  const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "vulkanpark", 92, kEnd + 1);
  ASSERT_FALSE(frames.empty()) << log_;
  for (const fs::path& frame : frames) {
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    ASSERT_EQ(shot.w, 640) << frame;
    EXPECT_LT(Black(shot, 0, 0, 640, 480), 320 * 240 / 50) << frame;  // under 2% black
    drawn = std::max(drawn, CountNear(shot, 0, 0, 640, 480, visitor));
    labelled |= TextAt(shot, u"Customers", 200, 45, 400, 75, Dark).size() == 1;
    shown = std::max(shown, NumberAt(shot, 380, 45, 480, 75));
  }
  EXPECT_GT(drawn, 200) << log_;
  EXPECT_TRUE(labelled) << log_;
  unsigned customers = 0, taken = 0;
  const std::string tally = After(log_, "debug: attraction " + std::to_string(kvl::kit::kParkFlatRide) + ": ");
  ASSERT_EQ(std::sscanf(tally.c_str(), "%u customers, %u taken", &customers, &taken), 2) << log_;
  EXPECT_GT(shown, 0) << frames.size() << " frames";
  EXPECT_GT(customers, 0u) << tally;
  EXPECT_GT(taken, 0u) << tally;
}
// The lobby's menu and the panels it leads to, as a player who looks round before playing meets
// them: Escape brings the menu up over the islands; its options item opens the options panel,
// whose close button puts it away; the change-player item asks first, and its OK leads back to the
// login panel, where the player logs in again; the quit item asks, and its OK ends the game. Every
// row they look up is words, and the questions say so in the log.
TEST_F(FirstHour, TheLobbyMenuAndItsPanelsReadAsWords) {
  // The lobby menu's items stand one under another from the top of the picture (no player is
  // online, so the first is "Go online", which the run leaves alone): options, change player, back
  // to the game, quit. The options panel's close button is its bottom right corner.
  const std::string kOptions = "320,28", kChangePlayer = "320,47", kQuit = "320,84", kOptionsClose = "592,432";
  const std::vector<std::string> input = {
      "--click", kFirstPlayer + "@20", "--key", "esc@40", "--click", kOptions + "@50", "--click", kOptionsClose + "@70",
      "--key", "esc@80", "--click", kChangePlayer + "@90", "--click", kBoxOk + "@100", "--click", kFirstPlayer + "@130",
      "--key", "esc@150", "--click", kQuit + "@160", "--click", kBoxOk + "@170"};
  const kvl::test::ChildResult r = Play(220, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;  // the quit box ended the run
  EXPECT_EQ(Count(log_, "interface: lobby menu up"), 3) << log_;
  EXPECT_EQ(Count(log_, "interface: options panel up"), 1) << log_;
  EXPECT_EQ(Count(log_, "interface: options panel down"), 1) << log_;
  EXPECT_EQ(Count(log_, "interface: message box up: Do you want to change player?"), 1) << log_;
  EXPECT_EQ(Count(log_, "interface: message box up: Do you want to quit?"), 1) << log_;
  // The options panel's title, labels and values were looked up, and read as words.
  const std::string texts = kvl::test::ReadFile(Texts());
  for (const char* row : {"1006\t315\tOptions", "1006\t325\tAdvisor: ", "1006\t321\tEffects", "1006\t13\tChange player"})
    EXPECT_NE(texts.find(row), std::string::npos) << row << "\n" << texts;
  ExpectWordsOnly(log_);
}

// The options panel, opened from the lobby's menu: its title stands over the panel in the panels'
// title colour, as every panel's title does, and the game size's three shape buttons show their
// names as column headings, the shape of the game's size (4:3 at 640 x 480) down.
TEST_F(FirstHour, TheOptionsPanelsTitleAndShapeButtonsShowTheirWords) {
  constexpr int kOpen = 50, kStill = 62;
  const std::vector<std::string> input = {"--click", kFirstPlayer + "@20", "--key", "esc@40", "--click",
                                          "320,28@" + std::to_string(kOpen)};
  const kvl::test::ChildResult r = Play(kStill + 4, input, "frames");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_GT(PassOfLine(log_, "interface: options panel up"), 0) << log_;
  const fs::path frame = kvl::test::FrameBefore(log_, dir_ / "frames", kStill + 1);
  ASSERT_FALSE(frame.empty()) << log_;
  ASSERT_NE(frame, kvl::test::FrameBefore(log_, dir_ / "frames", kOpen + 1)) << "no frame after the click\n" << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
  EXPECT_EQ(TextAt(shot, u"Options", 0, 0, 640, 60, TitleColour).size(), 1u) << frame;
  const auto up = [](const uint8_t* p) {
    return std::abs(p[0] - 176) < 24 && std::abs(p[1] - 200) < 24 && std::abs(p[2] - 216) < 24;
  };
  const auto down = [](const uint8_t* p) { return p[0] > 220 && p[1] > 210 && p[2] < 110; };
  EXPECT_EQ(TextAt(shot, u"4:3", 0, 90, 640, 160, down).size(), 1u) << frame;
  for (const char16_t* shape : {u"16:10", u"16:9"})
    EXPECT_EQ(TextAt(shot, shape, 0, 90, 640, 160, up).size(), 1u) << frame;
}

// The options panel's rows at 640 x 480 and at 1280 x 720 (a 4:3 panel in the middle of the wider
// picture): each row's words, label and value, stand whole inside the row's text box, the view
// row's after its button flipped it.
TEST_F(FirstHour, TheOptionsRowsShowTheirWordsWholeInTheirBoxes) {
  struct Row {
    int x1, y1, x2, y2;  // the row's text box, in interface units
    const char16_t* words;
  };
  const Row rows[] = {
      {124, 218, 424, 263, u"3D card"},          {739, 218, 1039, 263, u"Display: Main"},
      {1401, 215, 1701, 260, u"Advisor: On"},    {1401, 371, 1701, 416, u"Tutorial: On"},
      {1401, 528, 1701, 573, u"Help: On"},       {1401, 732, 1701, 777, u"Confirm: On"},
      {1401, 888, 1701, 932, u"Right undo: On"}, {1401, 1044, 1701, 1089, u"View: Angled"},
      {1401, 1200, 1701, 1245, u"Drag: Turns"},
  };
  struct Size {
    const char* resolution;
    int left, wide, high;  // where the panel's picture lies
    const char *player, *options, *view;
  };
  const Size sizes[] = {{"640x480", 0, 640, 480, "415,37", "320,28", "580,333"},
                        {"1280x720", 160, 960, 720, "830,52", "640,30", "1031,500"}};
  constexpr int kOpen = 50, kFlip = 56, kStill = 62;
  for (const Size& size : sizes) {
    resolution_ = size.resolution;
    fs::remove_all(dir_ / "frames");
    const std::vector<std::string> input = {"--click",  std::string(size.player) + "@20",
                                            "--key",    "esc@40",
                                            "--click",  std::string(size.options) + "@" + std::to_string(kOpen),
                                            "--click",  std::string(size.view) + "@" + std::to_string(kFlip)};
    ASSERT_EQ(Play(kStill + 4, input, "frames").exitCode, 0) << log_;
    ASSERT_GT(PassOfLine(log_, "interface: options panel up"), 0) << log_;
    const fs::path frame = kvl::test::FrameBefore(log_, dir_ / "frames", kStill + 1);
    ASSERT_FALSE(frame.empty()) << log_;
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    for (const Row& row : rows) {
      const int x0 = size.left + row.x1 * size.wide / 2048 - 1, x1 = size.left + row.x2 * size.wide / 2048 + 2;
      const int y0 = row.y1 * size.high / 1536 - 1, y1 = row.y2 * size.high / 1536 + 2;
      EXPECT_EQ(TextAt(shot, row.words, x0, y0, x1, y1, Dark).size(), 1u)
          << size.resolution << " " << std::string(row.words, row.words + std::char_traits<char16_t>::length(row.words))
          << "\n" << frame;
    }
  }
}

// The park's menu in a window the game may not switch to full screen (drawn unfitted, as
// --no-fit asks): no full-screen item, and the quit item stands below the islands item as every
// item stands below the one above it.
TEST_F(FirstHour, TheParkMenuWithoutTheFullScreenItemKeepsItsSpacing) {
  constexpr int kMenu = 80, kStill = 86;
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--no-fit", "--key", "esc@" + std::to_string(kMenu)});
  ASSERT_EQ(Play(kStill + 4, input, "frames").exitCode, 0) << log_;
  ASSERT_GT(PassOfLine(log_, "interface: main menu up"), 0) << log_;
  const fs::path frame = kvl::test::FrameBefore(log_, dir_ / "frames", kStill + 1);
  ASSERT_FALSE(frame.empty()) << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
  // The items' own colour (the pointer is over none of them).
  const auto cyan = [](const uint8_t* p) { return p[0] < 60 && p[1] > 140 && p[2] > 150; };
  std::vector<int> tops;
  for (const char16_t* item : {u"Load park", u"Save park", u"Start again", u"Publish park", u"Options",
                               u"Back to the game", u"Back to the islands", u"Quit"}) {
    const auto found = TextAt(shot, item, 0, 0, 640, 240, cyan);
    ASSERT_EQ(found.size(), 1u) << std::string(item, item + std::char_traits<char16_t>::length(item)) << " "
                                << frame;
    tops.push_back(found[0].second);
  }
  EXPECT_EQ(TextAt(shot, u"Full Screen", 0, 0, 640, 240, cyan).size(), 0u) << frame;
  // Whole units become pixels a pixel either way: the gaps above the quit item bound its own.
  std::vector<int> gaps;
  for (size_t i = 1; i < tops.size(); ++i) gaps.push_back(tops[i] - tops[i - 1]);
  const auto [least, most] = std::minmax_element(gaps.begin(), gaps.end() - 1);
  EXPECT_GE(gaps.back(), *least) << frame;
  EXPECT_LE(gaps.back(), *most) << "the quit item stands " << gaps.back() << " below the islands item, the others "
                                << *least << " to " << *most << " apart " << frame;
}

// Into the opened park with the cheat keys on (Shift+Ctrl+Alt+C) and a few visitors let in at the
// pointer (Shift+Ctrl+1), from the kit's lobby on a 100 ms clock.
std::vector<std::string> IntoAnOpenParkWithVisitors() {
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "320,140@80", "--hold", "ctrl@82-86", "--key", "o@84", "--hold", "ctrl@88-94",
                             "--hold", "alt@88-94", "--hold", "shift@88-94", "--key", "c@91", "--hold", "shift@96-104",
                             "--hold", "ctrl@96-104", "--key", "1@99", "--move", "300,300@106"});
  return input;
}

// The pause key (P) stops the park whole. The advisor welcomes the player as the camera flies in
// over the park (his line, from the theme's speech, starts at pass 61 on a 100 ms clock), and P
// comes up while he speaks: he falls silent, no turn is played and no frame is drawn while the
// pause lasts (the picture stands as it was), and his clock stands still; P again lets it all run
// on, and he finishes his line. His line here is two seconds long: the sound device may play a
// tenth of a second ahead of the game's clock, so on a slow machine the kit's half-second line
// could be all played by the pause's fourth pass, with nothing left to finish after it.
TEST_F(FirstHour, ThePauseStopsTheParkItsPictureAndTheAdvisor) {
  constexpr int kPause = 64, kResume = 110, kEnd = 150;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddAdvisorSpeech(kit, 44100);
  WriteThePark(kit);
  std::vector<std::string> input = IntoThePark();
  // The device plays in real time while the passes run as fast as the machine goes: from the pass
  // after the resumption each pass waits until it has played every sound up to the game's clock, or
  // a pass further than it had, so the rest of his line is played, and ends, before the run does.
  input.insert(input.end(), {"--key", "p@" + std::to_string(kPause), "--key", "p@" + std::to_string(kResume),
                             "--dump-every", "2", "--capture-wait",
                             std::to_string(kResume + 2) + "-" + std::to_string(kEnd)});
  capture_ = dir_ / "capture";
  const kvl::test::ChildResult r = Play(kEnd, input, "paused");
  capture_.clear();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The pause takes hold as the key comes up, in the pass after it went down.
  const int paused = PassOfLine(log_, "park paused at turn "), resumed = PassOfLine(log_, "park resumed at turn ");
  ASSERT_EQ(paused, kPause + 1) << log_;
  ASSERT_EQ(resumed, kResume + 1) << log_;
  const int welcome = PassOfLine(log_, "advisor says line 1 at ");
  ASSERT_GT(welcome, 0) << log_;
  ASSERT_LT(welcome, paused) << log_;
  unsigned pausedTurn = 0, resumedTurn = 0;
  int pausedClock = -1, resumedClock = -2;
  ASSERT_EQ(std::sscanf(After(log_, "park paused at turn ").c_str(), "%u, the advisor's clock at %d", &pausedTurn,
                        &pausedClock),
            2);
  ASSERT_EQ(std::sscanf(After(log_, "park resumed at turn ").c_str(), "%u, the advisor's clock at %d", &resumedTurn,
                        &resumedClock),
            2);
  // Forty-six passes paused: the advisor's clock stood, and no turn was played but what the pass the
  // key came up in still owed.
  EXPECT_EQ(resumedClock, pausedClock) << log_;
  EXPECT_LE(resumedTurn, pausedTurn + 1) << log_;
  // Frames every second pass before and after, none while paused; the picture moved before and
  // after (the camera flying in).
  EXPECT_EQ(FramesBetween(log_, dir_ / "paused", paused + 1, resumed).size(), 0u) << log_;
  const std::vector<fs::path> before = FramesBetween(log_, dir_ / "paused", welcome - 10, paused + 1),
                              after = FramesBetween(log_, dir_ / "paused", resumed + 1, kEnd + 1);
  ASSERT_GE(before.size(), 4u) << log_;
  ASSERT_GE(after.size(), 8u) << log_;
  EXPECT_NE(kvl::test::ReadFile(before.front()), kvl::test::ReadFile(before.back())) << before.front();
  EXPECT_NE(kvl::test::ReadFile(after.front()), kvl::test::ReadFile(after.back())) << after.front();
  // His voice, told by the chunks the device pulled that hold the kit's voice: some as he began, none
  // from the pass after the pause until it ended, and the rest of his line after it.
  EXPECT_EQ(Count(log_, "up to the game's clock within"), 0) << log_;  // no wait for the device ran out
  const std::vector<VoiceChunk> chunks = VoiceChunks(dir_ / "capture");
  const auto voiced = [&](int from, int to) { return VoicedBetween(chunks, from, to); };
  EXPECT_GE(voiced(welcome, paused + 1), 1) << kvl::test::ReadFile(dir_ / "capture.log");
  EXPECT_EQ(voiced(paused + 1, resumed), 0) << kvl::test::ReadFile(dir_ / "capture.log");
  EXPECT_GE(voiced(resumed, kEnd + 1), 1) << kvl::test::ReadFile(dir_ / "capture.log");
  // And he began no other line while paused.
  const size_t pauseLine = log_.find("park paused at turn "), resumeLine = log_.find("park resumed at turn ");
  const std::string whilePaused = log_.substr(pauseLine, resumeLine - pauseLine);
  EXPECT_EQ(Count(whilePaused, "advisor says"), 0) << whilePaused;
  EXPECT_EQ(Count(whilePaused, "advisor's voice starts"), 0) << whilePaused;
  // His voice ends once the rest of it has played, the pause's length later than it would have, and
  // not as late again as the clock read when the park was paused.
  EXPECT_NE(log_.find("advisor's line ends at ", resumeLine), std::string::npos) << log_.substr(resumeLine);
}

// What the run's probe counted in one pass: the vertices drawn, the textures the frame prepared and
// how many of those the cache still held from before; all -1 without the pass's probe lines.
struct PassProbe {
  long verts = -1, prepared = -1, held = -1;
};
PassProbe ProbeOf(const std::string& log, int pass) {
  PassProbe p;
  const std::string head = "probe pass " + std::to_string(pass) + ": ";
  const std::string draws = After(log, head + "hfield "), textures = After(log, head + "mesh prepare ");
  if (const size_t at = draws.find(" verts "); at != std::string::npos) p.verts = std::atol(draws.c_str() + at + 7);
  if (const size_t at = textures.find("texprepare "); at != std::string::npos)
    std::sscanf(textures.c_str() + at, "texprepare %ld null %*d ignored %*d held %ld", &p.prepared, &p.held);
  return p;
}

// The options panel, opened from the main menu while the advisor speaks, sends him away: his voice
// is not heard again, not while the panel is up nor once it has closed, and his line is cut rather
// than finished. While it is up the park is not drawn under it (the frame's vertices fall to the
// panel's own) and the textures the park held are let go (the panel's first frame finds next to none of
// its textures still held); closing it draws the park again.
TEST_F(FirstHour, TheOptionsPanelSendsTheAdvisorAwayAndSetsTheParkAside) {
  constexpr int kMenu = 63, kOptions = 66, kClose = 86, kEnd = 120;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddAdvisorSpeech(kit, 44100);
  WriteThePark(kit);
  std::vector<std::string> input = IntoThePark();
  // The main menu's fifth item is the options; the panel's exit button is its bottom right corner.
  input.insert(input.end(), {"--key", "esc@" + std::to_string(kMenu), "--click", "320,85@" + std::to_string(kOptions),
                             "--click", "592,432@" + std::to_string(kClose), "--probe"});
  capture_ = dir_ / "capture";
  const kvl::test::ChildResult r = Play(kEnd, input);
  capture_.clear();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int welcome = PassOfLine(log_, "advisor says line 1 at "), menu = PassOfLine(log_, "interface: main menu up");
  const int up = PassOfLine(log_, "interface: options panel up"), down = PassOfLine(log_, "interface: options panel down");
  ASSERT_GT(welcome, 0) << log_;
  ASSERT_LT(welcome, menu) << log_;
  ASSERT_GT(up, menu) << log_;
  ASSERT_GT(down, up + 10) << log_;

  // He was heard before the menu came up, and never from the panel on.
  const std::vector<VoiceChunk> chunks = VoiceChunks(dir_ / "capture");
  const auto voiced = [&](int from, int to) { return VoicedBetween(chunks, from, to); };
  EXPECT_GE(voiced(welcome, menu + 1), 1) << kvl::test::ReadFile(dir_ / "capture.log");
  EXPECT_EQ(voiced(up, kEnd + 1), 0) << kvl::test::ReadFile(dir_ / "capture.log");
  const std::string fromThePanel = log_.substr(log_.find("interface: options panel up"));
  EXPECT_EQ(Count(fromThePanel, "advisor's line ends at "), 0) << fromThePanel;

  // The park's frame before the menu, the panel's first and last frames, and the frame after it.
  const PassProbe park = ProbeOf(log_, menu - 1), opened = ProbeOf(log_, up), last = ProbeOf(log_, down - 1),
                  closed = ProbeOf(log_, down + 1);
  ASSERT_GT(park.verts, 0) << log_;
  ASSERT_GE(opened.verts, 0) << log_;
  EXPECT_LT(opened.verts * 10, park.verts) << log_;
  EXPECT_LT(last.verts * 10, park.verts) << log_;
  EXPECT_GT(opened.prepared, 0) << log_;
  // The flush leaves the panel's first frame next to nothing still held (without it, over half of
  // what that frame prepared was the park's, still held); the panel's own shared frames, such as
  // the column headings' of the game-size row, are made as it is built and may be.
  EXPECT_LT(opened.held * 10, opened.prepared) << log_;
  EXPECT_GT(closed.verts * 10, park.verts * 9) << log_;
}

// "Start again" brings back the park as it began. The first start lays the park out and quits
// (the park is kept as its autosave); the second picks the island, which continues that park, and
// asks the main menu to start again: the park comes back with its starting cash, not as it was
// entered the second time.
TEST_F(FirstHour, StartAgainBringsBackTheParkAsItBegan) {
  std::vector<std::string> first = IntoTheLaidOutPark();
  first.insert(first.end(), {"--close", "146", "--click", kBoxOk + "@153"});
  const kvl::test::ChildResult played = Play(170, first);
  ASSERT_EQ(played.exitCode, 0) << played.err;
  ASSERT_TRUE(fs::exists(Saves() / "autosave.KVLS")) << log_;
  ASSERT_TRUE(fs::exists(Saves() / "restart.INTS")) << log_;

  constexpr int kAsk = 83, kOk = 90, kEnd = 110;
  std::vector<std::string> again = IntoThePark();
  again.insert(again.end(), {"--move", "300,300@76", "--key", "esc@80", "--click", kMenuRestart + "@" + std::to_string(kAsk),
                             "--click", kBoxOk + "@" + std::to_string(kOk), "--move", "300,300@94"});
  const kvl::test::ChildResult restarted = Play(kEnd, again, "again");
  ASSERT_EQ(restarted.exitCode, 0) << restarted.err;
  EXPECT_EQ(Count(log_, "interface: message box up: Do you want to start again?"), 1) << log_;
  // The park continued as it was left, its cash spent on the paths and the ride ...
  const fs::path entered = FrameBefore(log_, dir_ / "again", kAsk - 4);
  ASSERT_FALSE(entered.empty()) << log_;
  const long long spent = NumberAt(kvl::test::LoadFrameShot(entered), 60, 30, 200, 70);
  EXPECT_GT(spent, 0) << entered;
  EXPECT_LT(spent, kStartingCash - 2000) << entered;
  // ... and started again as it began.
  const fs::path begun = kvl::test::DumpedFrames(dir_ / "again").back();
  EXPECT_EQ(TextAt(kvl::test::LoadFrameShot(begun), Digits(kStartingCash), 60, 30, 200, 70).size(), 1u) << begun;
}

// Where the Twister's top stands across in each frame (the middle of its colour's pixels), each frame
// asserted to show it.
void TwisterTopPlaces(const std::vector<fs::path>& frames, std::set<int>* places) {
  for (const fs::path& frame : frames) {
    const kvl::test::FrameShot f = kvl::test::LoadFrameShot(frame);
    ASSERT_EQ(f.w, 640) << frame;
    int count = 0;
    long long sumX = 0;
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x)
        if (Near(f.At(x, y), kvl::kit::kTwisterTopColour)) ++count, sumX += x;
    ASSERT_GT(count, 50) << frame;  // the top is in the picture
    places->insert(static_cast<int>(sumX / count));
  }
}

// A built ride's model moves while the park runs: the Twister's script loops its main animation,
// which slides its top (a colour of its own) across the roof and back every two seconds, and the
// frames after it is built show the top at many places.
TEST_F(FirstHour, ABuiltRidesModelMovesWhileTheParkRuns) {
  constexpr int kFrom = kParkBuilt + 4, kEnd = kFrom + 40;
  std::vector<std::string> input = IntoTheLaidOutPark();
  const kvl::test::ChildResult r = Play(kEnd, input, "moving");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "moving", kFrom, kEnd);
  ASSERT_GE(frames.size(), 30u) << log_;
  std::set<int> places;
  ASSERT_NO_FATAL_FAILURE(TwisterTopPlaces(frames, &places));
  const int leftmost = *places.begin(), rightmost = *places.rbegin();
  EXPECT_GE(places.size(), 8u) << log_;
  EXPECT_GE(rightmost - leftmost, 20) << leftmost << " " << rightmost;
}

// A ride script waiting for an animation goes on once the animation has come, also when it has
// played out before the script looked again. The Twister whose script waits for its one-frame end
// animation (queued behind each slide of its top, and seen by the script, which looks one step in
// eight, mostly only once it is over) slides its top run after run, long after it was built, rather
// than leaving it set down in the middle of the roof at the first end the script did not see play.
TEST_F(FirstHour, ARideScriptGoesOnAfterTheAnimationItWaitedForHasPlayed) {
  constexpr int kFrom = kParkBuilt + 160, kEnd = kFrom + 40;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkWaitingTwister(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--dump-limit", "400"});  // frames up to the last pass
  const kvl::test::ChildResult r = Play(kEnd, input, "waiting");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "waiting", kFrom, kEnd);
  ASSERT_GE(frames.size(), 30u) << log_;
  std::set<int> places;
  ASSERT_NO_FATAL_FAILURE(TwisterTopPlaces(frames, &places));
  std::printf("the Twister's top stood in %zu places over %zu frames\n", places.size(), frames.size());
  EXPECT_GE(places.size(), 8u) << log_;
}

// A ride sold within days of being built, before anyone rode it, pays back its whole price: the
// Twister's panel (a click on it) erases it, and the cash rises by its 2,000 (less its queue's
// taking up).
TEST_F(FirstHour, ASoldRidePaysBackWhatItIsWorth) {
  constexpr int kPanel = 150, kErase = 160, kOk = 166, kEnd = 180;
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--move", "80,140@" + std::to_string(kPanel - 4), "--click", "80,140@" + std::to_string(kPanel),
                             "--move", kRideErase + "@" + std::to_string(kErase - 4), "--click",
                             kRideErase + "@" + std::to_string(kErase), "--click", kBoxOk + "@" + std::to_string(kOk),
                             "--move", "300,300@" + std::to_string(kOk + 2)});
  const kvl::test::ChildResult r = Play(kEnd, input, "sold");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const fs::path before = FrameBefore(log_, dir_ / "sold", kErase);
  const fs::path after = kvl::test::DumpedFrames(dir_ / "sold").back();
  ASSERT_FALSE(before.empty()) << log_;
  const long long cashBefore = NumberAt(kvl::test::LoadFrameShot(before), 60, 30, 200, 70);
  const long long cashAfter = NumberAt(kvl::test::LoadFrameShot(after), 60, 30, 200, 70);
  ASSERT_GT(cashBefore, 0) << before;
  EXPECT_EQ(cashAfter - cashBefore, kSoldRideRefund) << before << " " << after << "\n" << log_;
}

// A sold ride's exit path can be taken up although another ride's entrance stands beside it facing
// another way. The park is laid out as the first hour lays it, the Twister's exit path joined to the
// avenue; a second Twister from the ride list is placed at (44,21), on 43..45 x 20..22, its entrance
// at (43,22) beside the first one's exit path cell (42,22) and facing the avenue, its queue laid to
// (43,24). The first Twister is sold from its panel, and Backspace with the pointer on that path cell
// (no tool up) takes it up: the cell's path, left of the second ride's roof, turns to grass.
TEST_F(FirstHour, ASoldRidesExitPathBesideAnotherRidesEntranceCanBeTakenUp) {
  constexpr int kPanel = 210, kErase = 220, kOk = 226, kBackspace = 246, kEnd = 262;
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  input.insert(input.end(), {"--key", "b@180", "--move", "340,166@182", "--click", "340,166@184", "--move", "206,115@187",
                             "--click", "206,115@190", "--move", "180,50@193", "--click", "180,50@196", "--move",
                             "300,300@199"});
  input.insert(input.end(), {"--move", At("80,140", kPanel - 4), "--click", At("80,140", kPanel), "--move",
                             At(kRideErase.c_str(), kErase - 4), "--click", At(kRideErase.c_str(), kErase), "--click",
                             At(kBoxOk.c_str(), kOk), "--move", At("300,300", kOk + 2)});
  input.insert(input.end(), {"--move", At("145,90", kBackspace - 6), "--key", At("Backspace", kBackspace), "--move",
                             At("300,300", kBackspace + 4), "--dump-every", "2"});
  const kvl::test::ChildResult r = Play(kEnd, input, "taken");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> sold = FramesBetween(log_, dir_ / "taken", kOk + 8, kBackspace - 6);
  const std::vector<fs::path> after = FramesBetween(log_, dir_ / "taken", kBackspace + 6, kEnd + 1);
  ASSERT_FALSE(sold.empty()) << log_;
  ASSERT_FALSE(after.empty()) << log_;
  // The path cell's part left of the second ride's roof (of 19 x 18 pixels).
  const kvl::kit::Rgba path = kvl::kit::KitPathColour();
  const int before = CountNear(kvl::test::LoadFrameShot(sold.back()), 123, 80, 142, 98, path);
  const int taken = CountNear(kvl::test::LoadFrameShot(after.back()), 123, 80, 142, 98, path);
  std::printf("the sold ride's exit path cell: %d path pixels before Backspace, %d after\n", before, taken);
  EXPECT_GT(before, 19 * 18 * 6 / 10) << sold.back();
  EXPECT_LT(taken, 19 * 18 / 10) << after.back();
}

// A ride that breaks down is mended by a mechanic. The park laid out, the cheat keys on
// (Shift+Ctrl+Alt+C), Shift+B with the pointer on the Twister breaks it down, and Shift+7 with the
// pointer on the gate path puts a mechanic there; he walks to the ride, mends it and it works again,
// whole.
TEST_F(FirstHour, ABrokenDownRideIsMendedByAMechanic) {
  constexpr int kBreak = 161, kMechanic = 173, kEnd = 330;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = LayOutThePark();
  input.insert(input.end(), build.begin(), build.end());
  const auto at = [](const char* what, int pass) { return std::string(what) + "@" + std::to_string(pass); };
  const auto during = [](const char* key, int from, int to) {
    return std::string(key) + "@" + std::to_string(from) + "-" + std::to_string(to);
  };
  input.insert(input.end(), {"--hold", during("ctrl", 146, 152),
                             "--hold", during("alt", 146, 152),
                             "--hold", during("shift", 146, 152),
                             "--key",  at("c", 149),
                             "--move", at("80,140", kBreak - 6),
                             "--move", at("82,141", kBreak - 4),
                             "--hold", during("shift", kBreak - 3, kBreak + 3),
                             "--key",  at("b", kBreak),
                             "--move", at("320,140", kMechanic - 6),
                             "--move", at("321,141", kMechanic - 4),
                             "--hold", during("shift", kMechanic - 3, kMechanic + 3),
                             "--key",  at("7", kMechanic),
                             "--move", at("300,400", kMechanic + 6)});
  const kvl::test::ChildResult r = Play(kEnd, input, "", "opengl", "500000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string ride = "debug: attraction " + std::to_string(kvl::kit::kParkFlatRide) + " ";
  unsigned brokeOn = 0, mechanic = 0, mendedOn = 0;
  ASSERT_EQ(std::sscanf(After(log_, ride + "broke down on turn ").c_str(), "%u", &brokeOn), 1) << log_;
  ASSERT_EQ(std::sscanf(After(log_, ride + "repaired by staff member ").c_str(), "%u on turn %u", &mechanic, &mendedOn),
            2)
      << log_;
  EXPECT_GT(mendedOn, brokeOn) << log_;
  EXPECT_NE(mechanic, 0u) << log_;
  EXPECT_EQ(Count(log_, ride + "broke down"), 1) << log_;
  // Working again as the park is left, in its condition as built.
  double condition = 0, life = 0;
  int state = -1;
  const std::string wear = After(log_, ride.substr(0, ride.size() - 1) + "'s wear: ");
  ASSERT_EQ(std::sscanf(wear.c_str(), "condition %lf, life left %lf, state %d", &condition, &life, &state), 3) << log_;
  EXPECT_EQ(state, 0) << wear;
  EXPECT_EQ(condition, 100) << wear;
  std::printf("the Twister broke down on turn %u and was mended by staff member %u on turn %u; %s\n", brokeOn, mechanic,
              mendedOn, wear.c_str());
}

// The built park with an entertainer hired from the hire panel's entertainers (its kind button,
// then the first row) and put where the gate path meets the avenue, opened at the top speed.
constexpr int kEntertainerParkOpen = 204;
std::vector<std::string> AnOpenParkWithAnEntertainer() {
  constexpr int kHire = 178, kOpen = kEntertainerParkOpen;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  JoinTheRidesExit(input);
  const auto at = [](const char* what, int pass) { return std::string(what) + "@" + std::to_string(pass); };
  input.insert(input.end(),
               {"--key", at("h", kHire), "--move", at("454,77", kHire + 2), "--click", at("454,77", kHire + 4),
                "--move", at("340,143", kHire + 6), "--click", at("340,143", kHire + 8), "--move",
                at("320,50", kHire + 11), "--click", at("320,50", kHire + 14), "--move", at("300,300", kHire + 16)});
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kOpen - 2) + "-" + std::to_string(kOpen + 4), "--key",
                             at("o", kOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", at("Keypad +", kOpen + 6 + 2 * step)});
  return input;
}

// An entertainer hired as the handyman was, from the hire panel's entertainers (its kind button,
// then the first row) and put where the gate path meets the avenue, performs once visitors are
// near; idle visitors beside him while he does stop to watch him, and each records it in the event
// history it is saved with. The park is opened at the top speed and saved through the main menu.
TEST_F(FirstHour, VisitorsStopToWatchTheEntertainer) {
  constexpr int kSave = 560, kEnd = 590;
  std::vector<std::string> input = AnOpenParkWithAnEntertainer();
  const auto at = [](const char* what, int pass) { return std::string(what) + "@" + std::to_string(pass); };
  input.insert(input.end(), {"--key", at("esc", kSave), "--click", at(kMenuSave.c_str(), kSave + 3), "--type",
                             at("watch", kSave + 5), "--click", at(kSaveOk.c_str(), kSave + 15)});
  const kvl::test::ChildResult r = Play(kEnd, input, "", "opengl", "500000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fs::exists(Saves() / "watch.KVLS")) << log_;
  uint16_t entertainer = 0;
  const int watched = WatchedTheEntertainer(Saves() / "watch.KVLS", &entertainer);
  RecordProperty("watched_entries", watched);
  EXPECT_NE(entertainer, 0) << log_;  // he was hired
  EXPECT_GT(watched, 0) << "entertainer " << entertainer << ", park left on " << After(log_, "debug: park left on ");
}

// The kit's entertainer wears a costume whose second act is finished in its files (its frames in
// their own colour): with the Mods panel's "Entertainers' second acts" on, his performances for the
// visitors of the opened park play it now and then; with it off, never. Both runs draw the same
// random numbers, so they differ only in the act chosen.
TEST_F(FirstHour, TheEntertainersSecondActPlaysOnlyWithItsModOn) {
  constexpr int kEnd = 420;
  struct Case {
    bool on;
    const char* frames;
  };
  std::string kept;
  {
    std::ifstream in(Data() / "launcher.ini");
    kept.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const Case& c : {Case{true, "acts-on"}, Case{false, "acts-off"}}) {
    SCOPED_TRACE(c.frames);
    std::ofstream(Data() / "launcher.ini", std::ios::trunc) << kept << "mod.entertainer-second-acts=" << (c.on ? 1 : 0)
                                                            << "\n";
    std::vector<std::string> input = AnOpenParkWithAnEntertainer();
    input.insert(input.end(), {"--dump-every", "1", "--dump-limit", "800"});
    const kvl::test::ChildResult r = Play(kEnd, input, c.frames, "opengl", "500000");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<fs::path> frames = FramesBetween(log_, dir_ / c.frames, kEntertainerParkOpen, kEnd + 1);
    ASSERT_GE(frames.size(), 40u) << log_;
    // The park above the panel at the foot of the window, one of whose icons is of the act's hue;
    // a frame shows the act when a good part of a costume's pixels is of its colour (blended edges
    // of other sprites can give a stray few). His other scripts may show the act's frames for a
    // moment too (once in a run that never chooses the act), so the switch must show it in several.
    constexpr int kParkBottom = 350, kActPixels = 60;
    int inView = 0, secondAct = 0, stray = 0;
    for (const fs::path& frame : frames) {
      const kvl::test::FrameShot f = kvl::test::LoadFrameShot(frame);
      inView += CountNear(f, 0, 0, f.w, kParkBottom, kvl::kit::EntertainerSpriteColour()) > 0;
      const int act = CountNear(f, 0, 0, f.w, kParkBottom, kvl::kit::EntertainerSecondActColour());
      secondAct += act >= kActPixels;
      stray = std::max(stray, act < kActPixels ? act : 0);
    }
    RecordProperty(std::string(c.frames) + "_frames", secondAct);
    RecordProperty(std::string(c.frames) + "_stray", stray);
    EXPECT_GT(inView, 0) << log_;
    if (c.on)
      EXPECT_GE(secondAct, 3) << log_;
    else
      EXPECT_EQ(secondAct, 0) << log_;

    // The commands of his act's program (the custom animation the act starts) ran: the test on its
    // opening frame and its end, the loop, the copy of the opening frame and the sprite of the frame
    // that variable names, the act's frames above; beside them those of the walkers' own programs:
    // a variable set, the action set and the sprite of a frame given.
    const std::string commands = " " + After(log_, "debug: sprite-script commands run:") + " ";
    RecordProperty(std::string(c.frames) + "_commands", commands);
    for (const char* command : {" 1x", " 2x", " 10x", " 27x", " 32x", " 16x", " 31x", " 33x"})
      EXPECT_NE(commands.find(command), std::string::npos) << command << " in" << commands;
    fs::remove_all(dir_ / c.frames);
  }
}

// The Twister's building effect: as it is placed its particle effect starts over its footprint,
// and the engine draws the specks rising out of it into the frames that follow, none before (the
// placing flashes the ride for a pass; the specks are counted from the pass after).
TEST_F(FirstHour, ABuiltRidesParticleEffectIsDrawn) {
  constexpr int kPlaced = 120, kRisen = 124, kEnd = 140;
  std::vector<std::string> input = IntoTheLaidOutPark();
  const kvl::test::ChildResult r = Play(kEnd, input, "specks");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto specks = [&](const fs::path& frame) {
    const kvl::test::FrameShot f = kvl::test::LoadFrameShot(frame);
    EXPECT_EQ(f.w, 640) << frame;
    return CountNear(f, 0, 0, f.w, f.h, kvl::kit::kTwisterBuildSpecks);
  };
  const std::vector<fs::path> before = FramesBetween(log_, dir_ / "specks", kPlaced - 20, kPlaced);
  const std::vector<fs::path> after = FramesBetween(log_, dir_ / "specks", kRisen, kEnd);
  ASSERT_GE(before.size(), 10u) << log_;
  ASSERT_GE(after.size(), 10u) << log_;
  for (const fs::path& frame : before) EXPECT_EQ(specks(frame), 0) << frame;
  int drawn = 0, most = 0;
  for (const fs::path& frame : after) {
    const int n = specks(frame);
    drawn += n > 0;
    most = std::max(most, n);
  }
  EXPECT_GE(drawn, 8) << log_;
  EXPECT_GT(most, 100) << log_;
}

// A bankrupt park (the cheat keys' Shift+Alt+0, once visitors are in) falls silent and still: the
// advisor says nothing more, the device is asked for nothing, and the park's panels are gone; its
// menu (Escape, once the message is put away) offers what a bankrupt park can do, and its "start
// again" asks first. Before it, a visitor's panel (a click on one let in at the pointer), the list
// of all visitors (V) and the park status (I) were up: every row all of them looked up is words.
TEST_F(FirstHour, ABankruptParkFallsSilentAndItsMenuReadsAsWords) {
  constexpr int kBankrupt = 199, kEnd = 260;
  std::vector<std::string> input = IntoAnOpenParkWithVisitors();
  input.insert(input.end(),
               {// A visitor let in at the pointer, on the gate path, picked where he stands by a
                // shift-click (a plain click there would start a path).
                "--move", "320,140@108", "--hold", "shift@110-124", "--key", "1@114", "--move", "320,143@116", "--click",
                "320,143@119", "--move", "300,300@126", "--key", "esc@140",
                // The visitors' list and the park status, each put away by Escape.
                "--key", "v@150", "--key", "esc@165", "--key", "i@172", "--key", "esc@188",
                // Bankrupt; Escape puts the message away, Escape brings up the menu, its second item
                // (start again) asks.
                "--hold", "shift@" + std::to_string(kBankrupt - 3) + "-" + std::to_string(kBankrupt + 3), "--hold",
                "alt@" + std::to_string(kBankrupt - 3) + "-" + std::to_string(kBankrupt + 3), "--key",
                "0@" + std::to_string(kBankrupt), "--key", "esc@215", "--key", "esc@225", "--click", kMenuSave + "@235",
                "--dump-every", "5"});
  capture_ = dir_ / "capture";
  const kvl::test::ChildResult r = Play(kEnd, input, "bankrupt");
  capture_.clear();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int bankrupt = PassOfLine(log_, "park bankrupt at turn ");
  // The key comes down in that pass (the nearest pass the log names may be a frame's, one later).
  ASSERT_GE(bankrupt, kBankrupt) << log_;
  ASSERT_LE(bankrupt, kBankrupt + 1) << log_;
  // The visitor's panel showed what he thinks and does, the list and the status came up.
  const std::string texts = kvl::test::ReadFile(Texts());
  for (const char* row : {"1003\t", "1004\t", "1006\t456\tVisitor %{1}", "1006\t112\tVisitors", "1006\t150\tPark status"})
    EXPECT_NE(texts.find(row), std::string::npos) << row << "\n" << texts;
  // The bankrupt park's menu: load, start again, back to the game, back to the islands, quit; its
  // second item asked to start again.
  const std::string after = log_.substr(log_.find("park bankrupt at turn "));
  EXPECT_EQ(Count(after, "interface: main menu up"), 1) << after;
  EXPECT_EQ(Count(after, "interface: message box up: Do you want to start again?"), 1) << after;
  for (const char* row : {"1006\t3\tLoad park", "1006\t10\tStart again", "1006\t12\tBack to the islands"})
    EXPECT_NE(texts.find(row), std::string::npos) << row << "\n" << texts;
  // Silent: the advisor says nothing from the bankruptcy on, and the device pulled nothing from a
  // pass after it.
  EXPECT_EQ(Count(after, "advisor says"), 0) << after;
  EXPECT_EQ(Count(after, "advisor's voice starts"), 0) << after;
  // The device played the advisor's welcome as the park came up, and nothing from the pass after the
  // bankruptcy on.
  int welcomed = 0;
  for (const VoiceChunk& c : VoiceChunks(dir_ / "capture")) welcomed += c.voice && c.pass < bankrupt;
  EXPECT_GE(welcomed, 1) << kvl::test::ReadFile(dir_ / "capture.log");
  EXPECT_EQ(ChunksBetween(ChunksByPass(dir_ / "capture.log"), bankrupt + 1, kEnd + 1), "");
  ExpectWordsOnly(log_);
}

// The coaster built as the month builds it, but with a pylon laid past the loop's third (on its
// straight east side) and taken back with Backspace before the loop goes on; then its layout is
// saved (Ctrl+F6) and the quit box ends the run. A fresh start loads the layout (Ctrl+F9), which
// replays every recorded edit, the taken-back pylon and the hill's loft too: the same coaster
// stands there, closed, with as many braces and pylons, as long and as high.
TEST_F(FirstHour, ACoasterLayoutReplaysToTheSameCoaster) {
  // The loop's fourth pylon is moved to from pass 297; the detour goes in before it.
  constexpr int kDetour = 297, kLater = 12;
  constexpr unsigned kStationBraces = 3;  // one on each of the station's three pylons
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  const std::vector<std::string> coaster = Shifted(BuildTheCoaster(), kDetour, kLater);
  input.insert(input.end(), coaster.begin(), coaster.end());
  // The pylon at (47,34), midway along the loop's east side, and Backspace taking it back.
  input.insert(input.end(), {"--move", At("320,56", kDetour), "--click", At("320,56", kDetour + 3), "--move",
                             At("320,120", kDetour + 6), "--key", At("Backspace", kDetour + 8)});
  constexpr int kSaved = 356 + kLater + 6;
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kSaved - 2) + "-" + std::to_string(kSaved + 4), "--key",
                             At("F6", kSaved), "--close", std::to_string(kSaved + 8), "--click",
                             kBoxOk + "@" + std::to_string(kSaved + 15)});
  input.insert(input.end(), {"--dump-every", "4"});
  // The month's clock: the camera's walk to the coaster is as long as there.
  ASSERT_EQ(Play(kSaved + 40, input, "built", "opengl", "250000", 200).exitCode, 0) << log_;
  const std::string builtLog = log_;
  EXPECT_EQ(Count(builtLog, "stopping after"), 0) << builtLog;  // the quit box ended the run
  // The detour's pylon stood on its cell, its black footing at (320,47) in the walked view, until
  // Backspace took it back.
  int stood = 0, left = 0;
  for (const fs::path& frame : FramesBetween(builtLog, dir_ / "built", kDetour + 4, kDetour + 9))
    stood = std::max(stood, Black(kvl::test::LoadFrameShot(frame), 296, 30, 346, 62));
  for (const fs::path& frame : FramesBetween(builtLog, dir_ / "built", kDetour + 10, kDetour + 30))
    left = std::max(left, Black(kvl::test::LoadFrameShot(frame), 296, 30, 346, 62));
  EXPECT_GT(stood, 100) << builtLog;
  EXPECT_EQ(left, 0) << builtLog;
  const CoasterTrack coasterTrack = TrackOf(builtLog);
  ASSERT_EQ(coasterTrack.read, 5) << builtLog;
  const std::string& track = coasterTrack.line;
  const unsigned braces = coasterTrack.braces, collisions = coasterTrack.collisions;
  const char* state = coasterTrack.state;
  EXPECT_STREQ(state, "closed") << track;
  EXPECT_EQ(collisions, 0u) << track;
  // The station's braces and the loop's seven, the detour's gone again.
  EXPECT_EQ(braces, kStationBraces + std::size(kLoop)) << track;
  const std::string figures = CoasterLine(builtLog, ": ");
  ASSERT_FALSE(figures.empty()) << builtLog;

  // The park comes up fresh: the game loads the player's most recent save as it comes up, and the
  // quit box has just saved one. The layout keeps its own file.
  std::string files;
  for (const auto& e : fs::directory_iterator(Saves())) {
    files += e.path().filename().string() + " ";
    if (e.path().extension() == ".KVLS") fs::remove(e.path());
  }
  std::vector<std::string> replay = IntoThePark();
  replay.insert(replay.end(), {"--move", "320,300@82", "--hold", "ctrl@84-90", "--key", "F9@86", "--close", "96",
                               "--click", kBoxOk + "@103"});
  ASSERT_EQ(Play(130, replay, "").exitCode, 0) << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
  EXPECT_EQ(CoasterLine(log_, "'s track: "), track) << files << log_;
  EXPECT_EQ(CoasterLine(log_, ": "), figures) << log_;
}

// The layout keys when they cannot do their work: a folder stands at the name the layout is written
// under first, so Ctrl+F6 saves nothing, and Ctrl+F9 then finds no layout to load. Each says so in
// the log with the save's error code, where both failed without a word.
TEST_F(FirstHour, TheLayoutKeysTellTheLogWhenTheyFail) {
  fs::create_directories(Saves() / "jungle_online.part" / "x");
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "320,300@82", "--hold", "ctrl@84-98", "--key", "F6@86", "--key", "F9@92"});
  ASSERT_EQ(Play(110, input).exitCode, 0) << log_;
  EXPECT_NE(log_.find("debug: Quicksave of Action Recording failed (error 1)"), std::string::npos) << log_;
  EXPECT_NE(log_.find("debug: QuickLoad of Action Recording Failed !!! (error 1)"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("of Action Recording succeeded"), std::string::npos) << log_;
  EXPECT_FALSE(fs::exists(Saves() / "jungle_online")) << log_;
}

// The coaster begun as the month begins it, but after the loop's third pylon the track turns back
// east, south and west and crosses its own way out (from (44,30) to (40,33) over the stretch from
// (40,31) to (43,34)), level all along: the crossing sections find each other, and the track is
// invalid. (The closed loop of the layout run above counts none.)
TEST_F(FirstHour, ACoasterTrackThatCrossesItselfIsMarkedInvalid) {
  constexpr int kTurn = 297;  // where the month's loop moves on to its fourth pylon
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  BuildTheCoasterBefore(input, kTurn);
  // (48,33), (49,30), (44,30) and (40,33) in the walked view.
  int pass = kTurn;
  for (const char* at : {"355,80", "403,158", "196,158", "78,80"}) {
    input.insert(input.end(), {"--move", At(at, pass), "--click", At(at, pass + 3)});
    pass += 8;
  }
  input.insert(input.end(), {"--move", At("320,300", pass)});
  ASSERT_EQ(Play(pass + 6, input, "", "opengl", "250000", 200).exitCode, 0) << log_;
  const CoasterTrack coasterTrack = TrackOf(log_);
  ASSERT_EQ(coasterTrack.read, 5) << log_;
  const std::string& track = coasterTrack.line;
  const unsigned braces = coasterTrack.braces, collisions = coasterTrack.collisions;
  const char* state = coasterTrack.state;
  EXPECT_EQ(braces, 3u + 3u + 4u) << track;  // the station's, the loop's first three and the four after
  EXPECT_STREQ(state, "open") << track;
  EXPECT_EQ(collisions, 2u) << track;  // the one crossing, counted on each side
}

// The kit's coaster item with trains far longer than a saved game can count (it keeps a train's car
// count in one byte): the coaster's type is refused as the park loads, and the log says why; the
// ride list no longer offers it, so the clicks that would buy its station buy no coaster, and the
// park runs on. Made as the file asked, the trains' cars overran what was made for them as the
// station went down.
TEST_F(FirstHour, ACoasterWithTooLongATrainIsRefused) {
  int edited = 0;
  for (const auto& e : fs::recursive_directory_iterator(Data())) {
    if (e.path().filename() != "coaster.sam" || e.path().parent_path().filename() != "Looper") continue;
    std::string sam = kvl::test::ReadFile(e.path());
    const std::string cars = "sTrainType.uiMaxCars\t3";
    const size_t at = sam.find(cars);
    ASSERT_NE(at, std::string::npos) << e.path();
    sam.replace(at, cars.size(), "sTrainType.uiMaxCars\t268435456");
    std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << sam;
    ++edited;
  }
  ASSERT_GT(edited, 0);
  constexpr int kAfterStation = 212;  // the station is put down at pass 210
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  BuildTheCoasterBefore(input, kAfterStation);
  input.insert(input.end(), {"--move", At("320,300", kAfterStation)});
  ASSERT_EQ(Play(kAfterStation + 20, input, "", "opengl", "250000", 200).exitCode, 0) << log_;
  EXPECT_EQ(Count(log_, "debug: ERRORBox: Failed to setup car and trains for coaster"), 1) << log_;
  // No coaster was bought, and so there is no track.
  EXPECT_EQ(log_.find("debug: attraction " + std::to_string(kvl::kit::kParkCoaster) + "'s wear"), std::string::npos)
      << log_;
  EXPECT_TRUE(TrackOf(log_).line.empty()) << log_;
}

// The coaster begun as the month begins it; after the loop's third pylon (43,34) the player clicks
// (44,34), the next cell, nearer than a pylon may stand to the one before (two cells for this
// coaster): the click is refused and no pylon stands there. The next click, at (51,34) eight cells
// on, is a fair one and lays the fourth pylon, so the track has the station's braces and four of
// the loop's. While the pylon tool is up, the cells around the track's end where the next pylon may
// stand show the kit's mark for them ("orange.tga", of a colour of its own); before the coaster's
// station is bought there is none.
TEST_F(FirstHour, APylonTooNearTheLastIsRefused) {
  constexpr int kTurn = 297;  // where the month's loop moves on to its fourth pylon
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  BuildTheCoasterBefore(input, kTurn);
  int pass = kTurn;
  for (const char* at : {"222,56", "450,56"}) {  // (44,34) and (51,34) in the walked view
    input.insert(input.end(), {"--move", At(at, pass), "--click", At(at, pass + 3)});
    pass += 8;
  }
  input.insert(input.end(), {"--move", At("320,300", pass), "--dump-every", "4"});
  ASSERT_EQ(Play(pass + 6, input, "area", "opengl", "250000", 200).exitCode, 0) << log_;
  const kvl::kit::Rgba mark = kvl::kit::DynamicTextureColour("orange.tga");
  const auto marked = [&](int from, int to) {
    int most = 0;
    const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "area", from, to);
    EXPECT_FALSE(frames.empty()) << from << "-" << to << "\n" << log_;
    for (const fs::path& frame : frames)
      most = std::max(most, CountNear(kvl::test::LoadFrameShot(frame), 0, 0, 640, 480, mark));
    return most;
  };
  const int before = marked(150, 195), building = marked(kTurn - 20, kTurn);
  EXPECT_EQ(before, 0);
  EXPECT_GT(building, 25000);  // without the marks, other previews of the colour come to a few thousand
  std::printf("pylon area: %d marked pixels before the station, %d while building\n", before, building);
  const CoasterTrack coasterTrack = TrackOf(log_);
  ASSERT_EQ(coasterTrack.read, 5) << log_;
  EXPECT_EQ(coasterTrack.braces, 3u + 4u) << coasterTrack.line;
  EXPECT_STREQ(coasterTrack.state, "open") << coasterTrack.line;
}

// The level's own balance file with a line its parser cannot read, after one it can: the log tells
// whoever tunes the files which file, which group and row, and what went wrong; a level whose
// balance does not load is not played.
TEST_F(FirstHour, ABalanceLineThatDoesNotReadIsReported) {
  std::vector<fs::path> levels;  // the jungle's file in each edition's folder
  for (const auto& e : fs::recursive_directory_iterator(Data()))
    if (e.path().filename() == "Standard.sam" && e.path().parent_path().filename() == "jungle") levels.push_back(e.path());
  ASSERT_FALSE(levels.empty());
  for (const fs::path& level : levels) {
    std::ofstream out(level, std::ios::app | std::ios::binary);
    out << "Costs.QueueCell\t12\t\tread\nChallengesInThisLevel[3].ChallengeType\t7x\n";
  }
  ASSERT_EQ(Play(90, IntoThePark()).exitCode, 0) << log_;
  EXPECT_EQ(Count(log_, "debug: balance: "), 1) << log_;  // the kit's own files all read
  const std::string said = After(log_, "debug: balance: ");
  EXPECT_NE(said.find("Standard.sam parse error"), std::string::npos) << said;
  EXPECT_NE(said.find("Group name problem (ChallengesInThisLevel) [3] Value read error (missing value?)"),
            std::string::npos)
      << said;
  // The level stopped before its first turn, and the game with it, before the run's last pass.
  EXPECT_EQ(After(log_, "debug: level left after "), "0 game turns") << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
}

// What happens in the park reaches the panels that show it, through the interface's own receiver
// of the park's events, before any panel's own refresh would show it; and the park's feature,
// upgrade and staff room bring up their own panels when clicked. The flat ride, asked by the cheat
// keys (Shift+B over it) to break down, plays its breakdown for a second while its panel, brought
// up by a click, says what it said before; then it says the ride is broken down, long before its
// own refresh 4 seconds after it opened. A fountain and a staff room from the ride list's features
// (after the land's two tools, by name) and the Twister's wheel (given to this run's park) from its
// rides are put beside the avenue; the fountain's and the wheel's panels name them, and the
// fountain's list button lists the features. A handyman hired once the staff room stands soon tires (the park's staff rest here
// below 98% of their energy, and never recover) and goes to rest there: the staff room's panel, up
// before he comes in (from the list of all attractions), lists him once he is in. Then the park is
// opened with the visitors' list up: the visitors of the next bus come into the list as they arrive.
constexpr int kBreak = 163, kRidePanel = 168, kRideRefresh = kRidePanel + 40;
constexpr int kFountainPanel = 284, kFeaturesList = 304, kUpgradePanel = 326, kHired = 366, kRoomPanel = 383,
              kRoomEnd = 470, kVisitorsList = 480, kEventsEnd = 700;
// The rows of the ride list (sorted by name: the wheel after the three rides, the fountain and the
// staff room after the land's two tools) and where the wheel, the fountain and the staff room are
// put, each with its door on the avenue; a click brings up an attraction's panel where the pointer
// finds the cell it stands on, which the raised models put elsewhere on the picture.
const std::string kWheelRow = "340,181", kFountainRow = "340,167", kRoomRow = "340,181", kWheelAt = "490,75",
                  kFountainAt = "407,75", kRoomAt = "250,75", kWheelCell = "470,90";
std::vector<std::string> TheParksEvents() {
  std::vector<std::string> input = IntoTheLaidOutPark();
  const auto at = [](const std::string& what, int pass) { return what + "@" + std::to_string(pass); };
  const auto span = [](const char* what, int from, int to) {
    return std::string(what) + "@" + std::to_string(from) + "-" + std::to_string(to);
  };
  // Buying from the ride list (B): on the kind it shows, or on another kind's button first; the
  // row, the place.
  const auto buy = [&](const char* kind, const std::string& row, const std::string& place, int from) {
    input.insert(input.end(), {"--key", at("b", from)});
    if (kind) input.insert(input.end(), {"--move", at(kind, from + 2), "--click", at(kind, from + 6)});
    from += kind ? 8 : 0;
    input.insert(input.end(), {"--move", at(row, from + 4), "--click", at(row, from + 8), "--move", at(place, from + 11),
                               "--click", at(place, from + 14), "--move", at("300,300", from + 17)});
  };
  // A click on what stands there, the pointer moved off it after.
  const auto click = [&](const std::string& where, int pass) {
    input.insert(input.end(), {"--move", at(where, pass - 3), "--click", at(where, pass), "--move", at("300,300", pass + 2)});
  };
  // The cheat keys on, Shift+B over the flat ride, and a click on it brings up its panel.
  input.insert(input.end(), {"--move", at("320,300", 146), "--hold", span("ctrl", 148, 154), "--hold", span("alt", 148, 154),
                             "--hold", span("shift", 148, 154), "--key", at("c", 151), "--move", at("80,140", 158),
                             "--hold", span("shift", kBreak - 3, kBreak + 3), "--key", at("b", kBreak)});
  click("80,140", kRidePanel);
  // Escape puts the panel away, and the park runs at its top speed from then on (keypad plus, four
  // times).
  input.insert(input.end(), {"--key", at("esc", kRideRefresh - 1)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", at("Keypad +", kRideRefresh + 2 * step)});
  buy(nullptr, kWheelRow, kWheelAt, 216);
  buy("528,77", kFountainRow, kFountainAt, 237);
  buy(nullptr, kRoomRow, kRoomAt, 262);
  // The fountain's panel and its list button, the wheel's panel.
  click(kFountainAt, kFountainPanel);
  click("506,178", kFeaturesList);
  input.insert(input.end(), {"--key", at("esc", kFeaturesList + 15)});
  click(kWheelCell, kUpgradePanel);
  input.insert(input.end(), {"--key", at("esc", kUpgradePanel + 23)});
  // A handyman hired and put on the gate path (47,20), then the staff room's panel from the list of
  // all attractions (A), its features (the fourth kind button), the second row.
  input.insert(input.end(), {"--key", at("h", kHired - 12)});
  click("340,143", kHired - 6);
  click("320,140", kHired);
  input.insert(input.end(), {"--key", at("a", kRoomPanel - 14), "--move", at("528,77", kRoomPanel - 12), "--click",
                             at("528,77", kRoomPanel - 8), "--move", at("110,153", kRoomPanel - 4), "--click",
                             at("110,153", kRoomPanel), "--move", at("300,300", kRoomPanel + 2)});
  // The park opened (Ctrl+O) and the visitors' list (V) up before the first bus.
  input.insert(input.end(), {"--key", at("esc", kRoomEnd), "--move", at("320,300", kRoomEnd + 1), "--hold",
                             span("ctrl", kRoomEnd + 2, kRoomEnd + 8), "--key", at("o", kRoomEnd + 5), "--key",
                             at("v", kVisitorsList), "--move", at("600,400", kVisitorsList + 2), "--dump-every", "2",
                             "--dump-limit", "400"});
  return input;
}

TEST_F(FirstHour, TheParksEventsReachItsPanels) {
  // The kit's park with the Twister's wheel, written afresh.
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkWheel(kit);
  WriteThePark(kit);
  // Staff rest once their energy is below 98%, and rest for good.
  const fs::path balance = Data() / "assets" / "eur" / "Korvo Data" / "data" / "levels" / "jungle" / "Standard.sam";
  ASSERT_TRUE(fs::exists(balance));
  std::ofstream(balance, std::ios::binary | std::ios::app) << "AllStaffConstants.RestLevel\t97\n";
  const kvl::test::ChildResult r = Play(kEventsEnd, TheParksEvents(), "events");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(StandInsReached(log_), std::vector<std::string>{}) << log_;
  ExpectWordsOnly(log_);
  const auto red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 110 && p[2] < 90; };
  const auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 120; };
  const auto framesOf = [&](int from, int to) { return FramesBetween(log_, dir_ / "events", from, to); };
  const auto says = [&](const fs::path& frame, const std::u16string& text, int x0, int y0, int x1, int y1,
                        bool (*colour)(const uint8_t*)) {
    return TextAt(kvl::test::LoadFrameShot(frame), text, x0, y0, x1, y1, colour).size() == 1;
  };

  // The breakdown: the ride's panel first says nothing of it, then that the ride is broken down,
  // before its own refresh.
  const std::vector<fs::path> ridePanel = framesOf(kRidePanel + 2, kRideRefresh - 2);
  ASSERT_GE(ridePanel.size(), 10u) << log_;
  EXPECT_FALSE(says(ridePanel.front(), u"Broken down", 90, 70, 300, 190, red)) << ridePanel.front();
  int broken = -1;
  for (size_t i = 0; i < ridePanel.size() && broken < 0; ++i)
    if (says(ridePanel[i], u"Broken down", 90, 70, 300, 190, red)) broken = static_cast<int>(i);
  EXPECT_GT(broken, 0) << log_;

  // The fountain's panel, under its sign's name; its list button lists it among the features with
  // the staff room. The wheel's panel, under its name.
  const std::vector<fs::path> fountain = framesOf(kFountainPanel + 4, kFeaturesList - 4);
  ASSERT_FALSE(fountain.empty()) << log_;
  EXPECT_TRUE(says(fountain.back(), u"The Fountain", 150, 20, 450, 90, yellow)) << fountain.back();
  const std::vector<fs::path> features = framesOf(kFeaturesList + 4, kFeaturesList + 14);
  ASSERT_FALSE(features.empty()) << log_;
  EXPECT_TRUE(says(features.back(), u"The Fountain", 60, 100, 330, 260, kvl::test::Bright)) << features.back();
  EXPECT_TRUE(says(features.back(), u"The StaffRoom", 60, 100, 330, 260, kvl::test::Bright)) << features.back();
  const std::vector<fs::path> wheel = framesOf(kUpgradePanel + 4, kUpgradePanel + 22);
  ASSERT_FALSE(wheel.empty()) << log_;
  EXPECT_TRUE(says(wheel.back(), u"The Wheel", 150, 20, 450, 90, yellow)) << wheel.back();

  // The staff room's panel: no one rests there as it comes up; the handyman once he is in.
  const fs::path roomUp = FrameBefore(log_, dir_ / "events", kRoomPanel + 6),
                 roomLater = FrameBefore(log_, dir_ / "events", kRoomEnd);
  ASSERT_FALSE(roomUp.empty()) << log_;
  ASSERT_NE(roomUp, roomLater) << log_;
  EXPECT_TRUE(says(roomUp, u"The StaffRoom", 150, 10, 450, 60, yellow)) << roomUp;
  EXPECT_FALSE(says(roomUp, u"Handyman 20", 240, 130, 470, 250, kvl::test::Bright)) << roomUp;
  EXPECT_TRUE(says(roomLater, u"Handyman 20", 240, 130, 470, 250, kvl::test::Bright)) << roomLater;

  // The visitors' list: those who came by the buses before it came up take their numbers as they
  // walk in; the next bus's visitors come into it, new, as they get off.
  int nextBus = -1;
  for (size_t at = log_.find("debug: bus of "); at != std::string::npos && nextBus < 0; at = log_.find("debug: bus of ", at + 1)) {
    const size_t mark = log_.rfind("(pass ", at);
    const int pass = mark == std::string::npos ? -1 : std::atoi(log_.c_str() + mark + 6);
    if (pass > kVisitorsList) nextBus = pass;
  }
  ASSERT_GT(nextBus, 0) << log_;
  const auto newVisitors = [&](const fs::path& frame) {
    return TextAt(kvl::test::LoadFrameShot(frame), u"New visitor", 100, 90, 220, 300).size();
  };
  size_t before = 99, after = 0;
  for (const fs::path& frame : framesOf(kVisitorsList + 4, nextBus)) before = std::min(before, newVisitors(frame));
  for (const fs::path& frame : framesOf(nextBus, kEventsEnd + 1)) after = std::max(after, newVisitors(frame));
  EXPECT_EQ(before, 0u) << log_;
  EXPECT_GT(after, 0u) << nextBus;
}

// The staff at work in the opened park. The park is laid out with its handyman hired and placed,
// opened and sped up to its top speed on a 500 ms clock; the staff costs panel (T) sets the
// handymen's monthly training budget (its plus button, four times: 100), and with the cheat keys
// on (Shift+Ctrl+Alt+C) litter is dropped on the gate path beside the handyman (Shift+L at the
// pointer), a mechanic put on the path (Shift+7) and the flat ride broken down (Shift+B over it).
constexpr int kStaffOpen = 180, kStaffBudget = 196, kStaffCheats = 214, kStaffBreakdown = kStaffCheats + 44,
              kStaffEnd = 560;  // the breakdown: the sixth cheat's key
std::vector<std::string> AParkWithItsStaffAtWork() {
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  JoinTheRidesExit(input);
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kStaffOpen - 2) + "-" + std::to_string(kStaffOpen + 4),
                             "--key", At("o", kStaffOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kStaffOpen + 6 + 2 * step)});
  input.insert(input.end(), {"--key", At("t", kStaffBudget), "--move", At("411,79", kStaffBudget + 2)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--click", At("411,79", kStaffBudget + 4 + 2 * step)});
  input.insert(input.end(), {"--move", At("300,300", kStaffBudget + 13), "--key", At("esc", kStaffBudget + 15)});
  int pass = kStaffCheats;
  const auto cheat = [&](const char* keys, const char* key, const char* where) {
    input.insert(input.end(), {"--move", At(where, pass)});
    for (const char* held = keys; *held; ++held) {
      const char* name = *held == 's' ? "shift" : *held == 'c' ? "ctrl" : "alt";
      input.insert(input.end(), {"--hold", std::string(name) + "@" + std::to_string(pass + 2) + "-" + std::to_string(pass + 6)});
    }
    input.insert(input.end(), {"--key", At(key, pass + 4)});
    pass += 8;
  };
  cheat("sca", "c", "300,300");
  cheat("s", "l", "320,170");  // (47,19)
  cheat("s", "l", "320,115");  // (47,21)
  cheat("s", "l", "320,70");   // (47,23)
  cheat("s", "7", "320,90");   // the mechanic on (47,22)
  cheat("s", "b", "80,140");   // the flat ride
  input.insert(input.end(), {"--move", At("300,300", pass)});
  return input;
}

// What the run's log says the staff got done: litter swept, breakdowns repaired, trainings paid.
struct StaffWork {
  unsigned swept = 0, toilets = 0, bins = 0, repaired = 0, serviced = 0, upgraded = 0, caught = 0, trained = 0;
};
bool ReadStaffWork(const std::string& log, StaffWork* w) {
  return std::sscanf(After(log, "debug: staff's work: ").c_str(),
                     "%u litter swept, %u toilets cleaned, %u bins emptied, %u breakdowns repaired, %u rides serviced, "
                     "%u upgrades installed, %u visitors caught, %u trainings paid",
                     &w->swept, &w->toilets, &w->bins, &w->repaired, &w->serviced, &w->upgraded, &w->caught,
                     &w->trained) == 8;
}

// The Twister's upgrade, ordered from its upgrade list (the button on its panel, then the list's
// row), waits for a mechanic (none is hired), so the list, brought up again, offers to withdraw it.
// That row costs nothing: its price cell says nothing, and the list adds no "$0" to the ride's panel.
TEST_F(FirstHour, AnUpgradeRowWithoutAPriceShowsNone) {
  WriteThePark(kvl::kit::PlayablePark());
  constexpr int kPanel = 168, kList = kPanel + 12, kOrder = kList + 12, kAgain = kOrder + 12, kEnd = kAgain + 12;
  std::vector<std::string> input = IntoTheLaidOutPark();
  const std::pair<const char*, int> clicks[] = {{"80,140", kPanel}, {"421,274", kList}, {"270,142", kOrder}, {"421,274", kAgain}};
  for (const auto& [where, pass] : clicks)
    input.insert(input.end(), {"--move", At(where, pass - 3), "--click", At(where, pass), "--move", At("300,300", pass + 2)});
  // The row is ordered by a double click: a second click one pass after the first.
  input.insert(input.end(), {"--click", At("270,142", kOrder + 1), "--dump-every", "2", "--dump-limit", "120"});
  const kvl::test::ChildResult r = Play(kEnd, input, "upgrade");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> before = FramesBetween(log_, dir_ / "upgrade", kOrder + 6, kAgain - 4);
  const std::vector<fs::path> after = FramesBetween(log_, dir_ / "upgrade", kAgain + 6, kEnd);
  ASSERT_FALSE(before.empty()) << log_;
  ASSERT_FALSE(after.empty()) << log_;
  // The withdrawal row's price cell, right of its text: white letters there are a price. The
  // ride's panel has no white text there.
  const auto priceInk = [](const fs::path& frame) {
    const kvl::test::FrameShot f = kvl::test::LoadFrameShot(frame);
    int lit = 0;
    for (int y = 128; y < 150 && y < f.h; ++y)
      for (int x = 334; x < 376 && x < f.w; ++x) lit += kvl::test::Bright(f.At(x, y)) ? 1 : 0;
    return lit;
  };
  EXPECT_NE(kvl::test::LoadFrameShot(before.back()).rgb, kvl::test::LoadFrameShot(after.back()).rgb)
      << "the upgrade list did not come up: " << after.back();
  EXPECT_EQ(priceInk(before.back()), 0) << before.back();
  EXPECT_EQ(priceInk(after.back()), 0) << after.back();
}

// A ride type kept back from the choice lists (a preview of one to come) is no upgrade on offer,
// even when it names the Twister as what it upgrades: the Twister's upgrade list offers only its
// next level.
TEST_F(FirstHour, TheUpgradeListLeavesOutAPreviewType) {
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::RideItem preview{"preview103"};
  preview.sam = [](kvl::kit::SamText& s) {
    s.Set("Info.Id", 103);
    s.Set("Info.IsPreviewRide", 1);
    s.Set("Info.IsChoosable", 0);
    s.Set("AddOn.UpgradesId", static_cast<int>(kvl::kit::kParkFlatRide));
    s.Set("AddOn.UpgradeType", 2);
  };
  preview.text = kvl::kit::RideText(u"NAME\r\nLater\r\n");
  kvl::kit::AddRideItem(kit, "data:levels:jungle:Rides", preview);
  WriteThePark(kit);
  constexpr int kPanel = 168, kList = kPanel + 12, kEnd = kList + 12;
  std::vector<std::string> input = IntoTheLaidOutPark();
  for (const auto& [where, pass] : {std::pair<const char*, int>{"80,140", kPanel}, {"421,274", kList}})
    input.insert(input.end(), {"--move", At(where, pass - 3), "--click", At(where, pass), "--move", At("300,300", pass + 2)});
  ASSERT_EQ(Play(kEnd, input, "upgrade").exitCode, 0) << log_;
  const fs::path frame = FrameBefore(log_, dir_ / "upgrade", kEnd + 1);
  ASSERT_FALSE(frame.empty()) << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
  ASSERT_EQ(TextAt(shot, u"Upgrade to", 150, 100, 500, 200, Dark).size(), 1u)
      << "the upgrade list did not come up: " << frame;
  EXPECT_EQ(TextAt(shot, u"Later", 150, 100, 500, 200, Dark).size(), 0u) << "the preview type is offered: " << frame;
}

// An attraction awaiting its upgrade deals with its queue before it lets a rider off. The park is
// laid out and opened at top speed; once the Twister runs full with a long queue, its upgrade is
// ordered from its panel (none can fit it: no mechanic is hired), a little before its riders come
// off. From then on it sends one queued visitor away a turn while its script lets the riders off,
// and in each turn that does both, the log has the visitor sent away (or taken on) before the rider
// let off.
TEST_F(FirstHour, AnAttractionAwaitingItsUpgradeEmptiesItsQueueBeforeLettingARiderOff) {
  constexpr int kOpen = 180, kPanel = 662, kOrder = kPanel + 24, kEnd = kOrder + 90;
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kOpen - 2) + "-" + std::to_string(kOpen + 4), "--key",
                             At("o", kOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kOpen + 6 + 2 * step)});
  for (const auto& [where, pass] : std::vector<std::pair<const char*, int>>{
           {"80,140", kPanel}, {"421,274", kPanel + 12}, {"270,142", kOrder}})
    input.insert(input.end(), {"--move", At(where, pass - 3), "--click", At(where, pass), "--move", At("300,300", pass + 2)});
  input.insert(input.end(), {"--click", At("270,142", kOrder + 1), "--key", At("esc", kOrder + 6)});
  const kvl::test::ChildResult r = Play(kEnd, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Still awaiting its upgrade as the park is left.
  EXPECT_NE(After(log_, "attraction 3001's wear: ").find("state 2"), std::string::npos) << log_;

  // The out-of-order lines, turn by turn: what the queue gave up and who was let off, in order.
  const std::string head = "debug: attraction 3001, out of order: visitor ";
  std::map<unsigned, std::string> turns;
  int queued = 0, riders = 0;
  for (size_t at = log_.find(head); at != std::string::npos; at = log_.find(head, at + 1)) {
    const std::string line = log_.substr(at + head.size(), log_.find('\n', at) - at - head.size());
    const size_t on = line.rfind(" on turn ");
    ASSERT_NE(on, std::string::npos) << line;
    const bool off = line.find(" let off") != std::string::npos;
    turns[static_cast<unsigned>(std::atoi(line.c_str() + on + 9))] += off ? 'R' : 'Q';
    (off ? riders : queued) += 1;
  }
  int both = 0;
  for (const auto& [turn, order] : turns) {
    if (order.find('Q') == std::string::npos || order.find('R') == std::string::npos) continue;
    ++both;
    EXPECT_EQ(order, "QR") << "turn " << turn << "\n" << log_;
  }
  std::printf("out of order: %d queued visitors dealt with, %d riders let off, %d turns doing both\n", queued, riders,
              both);
  EXPECT_GT(both, 0) << "no turn both dealt with the queue and let a rider off\n" << log_;
}

// The handyman sweeps the litter dropped beside him; the mechanic, sent to the broken-down ride,
// repairs it: its fence (in the broken ride's texture) stands round it from the breakdown to the
// repair, and not before or after; at the month's end the handyman is trained on his budget. The
// park's admissions pass the kit's goal for a golden ticket as it runs, and the rides' height maps
// are kept in cache files in the writable folder.
TEST_F(FirstHour, TheStaffSweepRepairAndAreTrained) {
  std::vector<std::string> input = AParkWithItsStaffAtWork();
  input.insert(input.end(), {"--dump-every", "4", "--dump-limit", "400"});
  const kvl::test::ChildResult r = Play(kStaffEnd, input, "staff", "opengl", "500000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  StaffWork work;
  ASSERT_TRUE(ReadStaffWork(log_, &work)) << log_;
  const std::string left = After(log_, "debug: park left on ");
  EXPECT_GE(work.swept, 1u) << left;
  EXPECT_EQ(work.repaired, 1u) << left;
  // The month ended (the park was left in the next one) with the handyman's budget set.
  EXPECT_EQ(left.compare(0, 8, "2000-02-"), 0) << left;
  EXPECT_EQ(work.trained, 1u) << left;

  // The broken ride's fence: none before the breakdown was asked for, up for a while once the riders
  // were off, down again after the repair.
  const auto fenced = [](const fs::path& frame) {
    return CountNear(kvl::test::LoadFrameShot(frame), 0, 60, 170, 200, kvl::kit::HoardingTextureColour(1)) > 2000;
  };
  const std::vector<fs::path> before = FramesBetween(log_, dir_ / "staff", kStaffOpen, kStaffBreakdown);
  const std::vector<fs::path> after = FramesBetween(log_, dir_ / "staff", kStaffBreakdown, kStaffEnd);
  ASSERT_GE(before.size(), 5u) << log_;
  ASSERT_GE(after.size(), 20u) << log_;
  for (const fs::path& frame : before) EXPECT_FALSE(fenced(frame)) << frame;
  int up = 0;
  for (const fs::path& frame : after) up += fenced(frame);
  EXPECT_GE(up, 1);
  EXPECT_FALSE(fenced(after.back())) << after.back();

  // Golden tickets for the park's visitors, and the player holds them.
  EXPECT_NE(log_.find("debug: golden ticket won: local 0 ("), std::string::npos) << log_;
  EXPECT_GE(std::atoi(After(log_, "debug: golden tickets held: ").c_str()), 1) << log_;

  // The flat ride's height map, in its cache file beside its model in the writable folder: the
  // file's two check words, and a 3 x 3 footprint.
  const fs::path cache = Data() / "saves" / "eur" / "data" / "levels" / "jungle" / "Rides" / "Twister" / "Twister.hmp";
  const std::string bytes = kvl::test::ReadFile(cache);
  ASSERT_EQ(bytes.size(), 48u + 27 * 3 * 3) << cache;
  uint32_t words[2] = {};
  std::memcpy(words, bytes.data(), 8);
  EXPECT_EQ(words[0], 0xAB1E0003u);
  EXPECT_EQ(words[1], 0x00640005u);
}

// The advisor's mouth follows the lip file of his line. His welcome, from the theme's speech,
// starts as the park comes up on a 100 ms clock. The kit gives no lip files, so his mouth stays as
// it is; on a data folder written afresh with a lip file for the welcome laid in the theme's
// speech, it changes shape as he speaks.
TEST_F(FirstHour, TheAdvisorsMouthFollowsHisLipFile) {
  const auto welcome = [this]() {
    EXPECT_EQ(Play(100, IntoThePark()).exitCode, 0) << log_;
    const size_t said = log_.find("advisor says line 1 at ");
    if (said == std::string::npos) return -1;
    int changes = -1;
    EXPECT_EQ(std::sscanf(After(log_.substr(said), "advisor's line ends at ").c_str(),
                          "%*d ms, its mouth changed shape %d times", &changes), 1) << log_;
    return changes;
  };
  EXPECT_EQ(welcome(), 0) << log_;
  fs::remove_all(Data());
  ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
  const fs::path lips = Data() / "assets" / "eur" / "Korvo Data" / "data" / "levels" / "jungle" / "speech" / "lips";
  fs::create_directories(lips);
  const std::vector<uint8_t> file = kvl::kit::LipFile({0, 90000, 180000, 270000, 360000, 450000, 540000, 630000, 720000, 810000});
  std::ofstream(lips / "sp_001.lip", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  const int changes = welcome();
  RecordProperty("mouth_changes", changes);
  EXPECT_GE(changes, 3) << log_;
}

// The coaster editor's tool panel, opened as the month opens it (a click on the station's pylon):
// it slides out of the main panel while the editor is up and comes to rest beside it, right of the
// main panel's right edge (439 of the 2048 units across) and whole on the screen.
TEST_F(FirstHour, TheCoasterEditorsPanelSlidesOut) {
  constexpr int kEditor = 266, kEnd = 300;
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  BuildTheCoasterBefore(input, kEditor + 1);
  input.insert(input.end(), {"--move", At("320,120", kEditor + 4)});
  input.insert(input.end(), {"--dump-every", "10"});  // frames up to the end, for the panel's frame below
  ASSERT_EQ(Play(kEnd, input, "panel", "opengl", "250000", 200).exitCode, 0) << log_;
  const int out = PassOfLine(log_, "interface: coaster panel out at ");
  EXPECT_GE(out, kEditor) << log_;
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(After(log_, "interface: coaster panel out at ").c_str(), "(%d,%d)-(%d,%d)", &left, &top, &right,
                        &bottom),
            4)
      << log_;
  EXPECT_GT(left, 439);
  EXPECT_EQ(right - left, 1534 - 859);  // the panel's own width, none of it cut off
  EXPECT_GE(top, 0);
  EXPECT_LE(right, 2048);
  EXPECT_LE(bottom, 1536);
  EXPECT_EQ(Count(log_, "interface: coaster panel back in"), 0) << log_;

  // The panel's stretched grey frame shows where the panel rests: the kit's frame model and the
  // engine's back-face test must agree on which way its faces turn.
  const std::vector<fs::path> rested = FramesBetween(log_, dir_ / "panel", out + 10, kEnd);
  ASSERT_FALSE(rested.empty()) << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(rested.back());
  ASSERT_EQ(shot.w, 640);
  int grey = 0;
  for (int y = top * 480 / 1536; y < bottom * 480 / 1536; ++y)
    for (int x = left * 640 / 2048; x < right * 640 / 2048; ++x) grey += Grey(shot.At(x, y));
  EXPECT_GT(grey, 5000) << rested.back();
}

// The balance line `key<TAB>values` in the data folder's balance file of the levels (`level` empty)
// or of one level, its values given afresh.
void SetBalanceLine(const fs::path& data, const std::string& level, const std::string& key, const std::string& values) {
  const fs::path levels = data / "assets" / "eur" / "Korvo Data" / "data" / "levels";
  const fs::path file = (level.empty() ? levels : levels / level) / "Standard.sam";
  std::string text = kvl::test::ReadFile(file);
  const size_t at = text.find("\n" + key + "\t");
  ASSERT_NE(at, std::string::npos) << key;
  const size_t from = at + 1 + key.size() + 1;
  text.replace(from, text.find('\n', from) - from, values);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A park that opens 5,000 in debt, its first lender offering 5,000 over a year at 10%: the loans
// panel (L) takes the loan, which clears the debt, and the game runs at its top speed with nothing
// built and the park shut, so no money comes in. Each month's end books the instalment (5,000 x
// 1.1^0.5 / 12 = 437): the amount owed falls by it and the balance goes below 0 again. The account
// has been in the red since the park's first withdrawal, and the first month's end 180 days or more
// after it (the end of June, 4,194 turns on) bankrupts the park; the end of May, 3,503 turns on,
// did not. The run plays its six months in some 1,450 passes: a one-second clock lets each pass
// play the three turns a frame may play.
TEST_F(FirstHour, ALoanIsRepaidMonthlyAndAParkLongInTheRedGoesBankrupt) {
  constexpr int kLoanPanel = 90, kEnd = 1475;
  constexpr int kInstalment = 437, kMonths = 12;
  SetBalanceLine(Data(), "", "BankAccountInfo.InitialCash.InitialAdmissionFee", "-5000\t10");
  SetBalanceLine(Data(), "", "LoanInfo[0].LoanAmount.APRInPercent.RepaymentPeriodInMonths.Lendername", "5000\t10\t12\t0");
  std::vector<std::string> input = IntoThePark();
  const auto at = [](const std::string& what, int pass) { return what + "@" + std::to_string(pass); };
  input.insert(input.end(), {"--key", at("l", kLoanPanel), "--click", at(kFirstLender, kLoanPanel + 8), "--click",
                             at(kBoxOk, kLoanPanel + 12), "--click", at(kLoansClose, kLoanPanel + 16), "--move",
                             at("300,300", kLoanPanel + 18)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", at("Keypad +", kLoanPanel + 20 + 2 * step)});
  const kvl::test::ChildResult r = Play(kEnd, input, "", "opengl", "1000000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "interface: message box up: Borrow $5000?"), 1) << log_;

  // The month ends, in order: the turn, the balance, the loans and what they still owe, and since
  // when the account has been in the red.
  struct MonthEnd {
    unsigned turn = 0, owed = 0, redSince = 0;
    int balance = 0, loans = 0;
  };
  std::vector<MonthEnd> ends;
  const std::string head = "debug: bank at the month's end on turn ";
  for (size_t p = log_.find(head); p != std::string::npos; p = log_.find(head, p + 1)) {
    MonthEnd m;
    ASSERT_EQ(std::sscanf(log_.c_str() + p + head.size(), "%u: balance %d, %d loans taken, %u owed, in the red since turn %u",
                          &m.turn, &m.balance, &m.loans, &m.owed, &m.redSince),
              5)
        << log_.substr(p, 160);
    ends.push_back(m);
  }
  ASSERT_EQ(ends.size(), 6u) << log_;
  for (size_t i = 0; i < ends.size(); ++i) {
    const int paid = static_cast<int>(i) + 1;
    EXPECT_EQ(ends[i].balance, -paid * kInstalment) << i;  // the loan cleared the debt to 0
    EXPECT_EQ(ends[i].loans, 1) << i;
    EXPECT_EQ(ends[i].owed, static_cast<unsigned>((kMonths - paid) * kInstalment)) << i;
    EXPECT_EQ(ends[i].redSince, ends[0].redSince) << i;
  }
  // Bankrupt on the turn of the last month's end: the first 180 days (4,147.2 turns of 3,750
  // calendar seconds) or more after the account went into the red; the month's end before came
  // sooner.
  const unsigned bankrupt = static_cast<unsigned>(std::atoi(After(log_, "debug: park bankrupt at turn ").c_str()));
  EXPECT_EQ(Count(log_, "debug: park bankrupt at turn "), 1) << log_;
  EXPECT_EQ(bankrupt, ends.back().turn) << log_;
  EXPECT_GE(bankrupt - ends.back().redSince, 4148u) << log_;
  EXPECT_LT(ends[ends.size() - 2].turn - ends.back().redSince, 4148u) << log_;
  std::printf("bankrupt on turn %u, in the red since turn %u; %u owed on the loan after %zu instalments\n", bankrupt,
              ends.back().redSince, ends.back().owed, ends.size());
}

bool Red(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

// The loans panel's summary box at 640 x 480: its four labels, two of them red, stand whole inside
// their boxes.
TEST_F(FirstHour, TheLoansSummaryLabelsStandWholeInTheirBoxes) {
  constexpr int kOpen = 90, kStill = 104;
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--key", "l@" + std::to_string(kOpen), "--move", "600,400@" + std::to_string(kOpen + 2)});
  ASSERT_EQ(Play(kStill + 4, input, "loans").exitCode, 0) << log_;
  const fs::path frame = FrameBefore(log_, dir_ / "loans", kStill + 1);
  ASSERT_FALSE(frame.empty()) << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
  struct Label {
    int y1, y2;  // the label's box, in interface units, from x 816 to 1094
    const char16_t* words;
    bool red;
  };
  for (const Label& label : {Label{748, 793, u"Money in", false}, Label{799, 844, u"Loan payments", true},
                             Label{850, 895, u"Other spending", true}, Label{902, 946, u"Balance", false}}) {
    const int x0 = 816 * 640 / 2048 - 1, x1 = 1094 * 640 / 2048 + 2;
    const int y0 = label.y1 * 480 / 1536 - 1, y1 = label.y2 * 480 / 1536 + 2;
    EXPECT_EQ(TextAt(shot, label.words, x0, y0, x1, y1, label.red ? Red : Dark).size(), 1u)
        << std::string(label.words, label.words + std::char_traits<char16_t>::length(label.words)) << "\n"
        << frame;
  }
}

// A level that starts with no money at all: the cash display's first balance, exactly 0, is shown,
// and in the red of a balance of 0 or less, not in the white the display is dressed in.
TEST_F(FirstHour, AParkStartingWithNoMoneyShowsItsZeroInRed) {
  SetBalanceLine(Data(), "", "BankAccountInfo.InitialCash.InitialAdmissionFee", "0\t10");
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--dump-every", "4"});
  const kvl::test::ChildResult r = Play(112, input, "zero");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "zero");
  ASSERT_FALSE(frames.empty()) << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
  EXPECT_EQ(TextAt(shot, u"0", 60, 30, 200, 70, Red).size(), 1u) << frames.back();
  EXPECT_EQ(TextAt(shot, u"0", 60, 30, 200, 70).size(), 0u) << frames.back();
}

// A handyman put on the gate path by the cheat keys (Shift+Ctrl+Alt+C, then Shift+8 with the
// pointer there) in a shut park at its top speed: the wage January's end pays him stands in
// February's books, so the staff costs panel (T), opened some 85 passes after February's end and
// well before March's, finds last month's wages. Its wages line shows the training budgets alone:
// none as it opens, then 25 after the handymen's plus button.
TEST_F(FirstHour, TheStaffCostsWagesLineShowsTheTrainingBudgets) {
  constexpr int kPanel = 600, kPlus = kPanel + 20, kEnd = kPlus + 20;
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--hold", "ctrl@88-94", "--hold", "alt@88-94", "--hold", "shift@88-94", "--key", "c@91",
                             "--move", "321,141@98", "--hold", "shift@100-106", "--key", "8@104", "--move",
                             "300,300@108"});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", "Keypad +@" + std::to_string(110 + 2 * step)});
  input.insert(input.end(), {"--key", "t@" + std::to_string(kPanel), "--move", "411,79@" + std::to_string(kPlus - 2),
                             "--click", "411,79@" + std::to_string(kPlus), "--dump-every", "10"});
  const kvl::test::ChildResult r = Play(kEnd, input, "costs", "opengl", "1000000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int months = 0, wages = 0;
  ASSERT_EQ(std::sscanf(After(log_, "debug: park analyser's months: ").c_str(), "%d ended, the last with balance %*d, "
                        "park value %*d, spending %*d, wages %d", &months, &wages), 2) << log_;
  EXPECT_EQ(months, 2) << log_;
  EXPECT_GT(wages, 0) << log_;
  // The wages line (red, at the accounts box's second row) as the panel opened and after the click.
  const auto wagesLine = [&](int pass) {
    const fs::path frame = FrameBefore(log_, dir_ / "costs", pass);
    return frame.empty() ? -2 : NumberAt(kvl::test::LoadFrameShot(frame), 180, 74, 240, 93, Red);
  };
  EXPECT_EQ(wagesLine(kPlus), 0) << log_;
  EXPECT_EQ(wagesLine(kEnd), 25) << log_;
}

// Four handymen in a park with no staff room, put on the gate path by the cheat keys (Shift+Ctrl+
// Alt+C, then Shift+8 four times with the pointer there), the park opened (Ctrl+O) and the game at
// its top speed. No bus comes (the level's buses are set a long way apart), so the open park holds
// no visitors, and the staff's month's end goes over the strikes. The handymen patrol and tire, and
// with nowhere to rest they have a grievance. A strike needs a park 720 days old (16,589
// turns of 3,750 calendar seconds): at the first month's end after that, the end of December 2001,
// the handymen are warned; at the end of January they strike, and all four go out to the strike
// area over February; at the end of February the strike is over and they work again. Their training
// budget, set through the staff costs panel, pays for their training month after month. The run
// plays its 26 months in some 6,100 passes: a one-second clock lets each pass play three turns.
TEST_F(FirstHour, TiredStaffAreWarnedStrikeAndGoBackToWork) {
  constexpr int kEnd = 6170;
  constexpr unsigned kStrikeAge = 16589;
  SetBalanceLine(Data(), "jungle", "Arrival.MinPeople.TimeBetweenArrivals.FixedRate.NewParkBonus", "10\t100000\t0\t100");
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "320,140@80", "--hold", "ctrl@82-86", "--key", "o@84", "--hold", "ctrl@88-94",
                             "--hold", "alt@88-94", "--hold", "shift@88-94", "--key", "c@91", "--move", "321,141@98",
                             "--hold", "shift@100-120"});
  for (int pass = 104; pass <= 116; pass += 4) input.insert(input.end(), {"--key", "8@" + std::to_string(pass)});
  input.insert(input.end(), {"--move", "300,300@122"});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", "Keypad +@" + std::to_string(124 + 2 * step)});
  // The handymen's training budget, raised through the staff costs panel (T) as the staff's run
  // raises it.
  input.insert(input.end(), {"--key", "t@134", "--move", "411,79@136"});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--click", "411,79@" + std::to_string(138 + 2 * step)});
  input.insert(input.end(), {"--move", "300,300@147", "--key", "esc@149"});
  const kvl::test::ChildResult r = Play(kEnd, input, "", "opengl", "1000000", 600);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string answers = After(log_, "debug: park analyser's answers: ");
  ASSERT_EQ(answers.find("0 visitors in the park"), 0u) << answers;
  ASSERT_NE(answers.find(", 4 staff,"), std::string::npos) << answers;

  // The handymen's month ends, in order.
  struct MonthEnd {
    unsigned turn = 0;
    int out = 0, level = 0;
    char doing[16] = {};
  };
  std::vector<MonthEnd> ends;
  const std::string head = "debug: staff of kind 0 at the month's end on turn ";
  for (size_t p = log_.find(head); p != std::string::npos; p = log_.find(head, p + 1)) {
    MonthEnd m;
    ASSERT_EQ(std::sscanf(log_.c_str() + p + head.size(), "%u: %d out on strike, strike level %d, %15[a-z]", &m.turn,
                          &m.out, &m.level, m.doing),
              4)
        << log_.substr(p, 160);
    ends.push_back(m);
  }
  ASSERT_EQ(Count(log_, "debug: staff of kind "), static_cast<int>(ends.size())) << log_;  // no other kind
  ASSERT_GE(ends.size(), 26u) << log_;
  size_t warned = 0;
  while (warned < ends.size() && ends[warned].turn < kStrikeAge) {
    EXPECT_EQ(ends[warned].level, 0) << ends[warned].turn;
    EXPECT_STREQ(ends[warned].doing, "working") << ends[warned].turn;
    ++warned;
  }
  ASSERT_EQ(warned, 23u) << log_;  // January 2000 to November 2001
  ASSERT_EQ(ends.size(), warned + 3) << log_;
  const MonthEnd &warning = ends[warned], &strike = ends[warned + 1], &over = ends[warned + 2];
  EXPECT_EQ(warning.level, 1);
  EXPECT_STREQ(warning.doing, "working");
  EXPECT_EQ(strike.level, 2);
  EXPECT_STREQ(strike.doing, "striking");
  EXPECT_EQ(strike.out, 0);  // the strike starts now
  EXPECT_EQ(over.out, 4);    // every one of them went out over the month
  EXPECT_STREQ(over.doing, "working");
  // The advisor was told of the warning and of the strike, on those turns.
  EXPECT_EQ(Count(log_, "debug: staff news for kind "), 2) << log_;
  EXPECT_NE(log_.find("debug: staff news for kind 0: situation 0 on turn " + std::to_string(warning.turn)), std::string::npos)
      << log_;
  EXPECT_NE(log_.find("debug: staff news for kind 0: situation 2 on turn " + std::to_string(strike.turn)), std::string::npos)
      << log_;
  // Their training was paid month after month, for all four at each month's end.
  StaffWork work;
  ASSERT_TRUE(ReadStaffWork(log_, &work)) << log_;
  EXPECT_GE(work.trained, 2u * 4) << log_;
  EXPECT_EQ(work.trained % 4, 0u) << work.trained;
  std::printf("warned on turn %u, striking from turn %u, back at work on turn %u with %d out over the month; %u "
              "trainings paid\n",
              warning.turn, strike.turn, over.turn, over.out, work.trained);
}

// The shop month's park, without its handyman, with its toilet bought before the park opens (the
// ride list's shops, the third row, east of the gate path with its door on the avenue): the burger
// shop's fat sends its customers to the toilet, each use leaves it dirtier by a twentieth of the
// visitor's need, and once its cleanliness falls below 25 it is dirty. A handyman hired then from
// the hire panel (H) and put on the gate path beside the toilet sees it dirty and cleans it. The
// kit's park is given the handymen's table (how far they see, how long a cleaning takes): without
// it they see nothing beyond their own cell.
TEST_F(FirstHour, AToiletGetsDirtyAndAHandymanCleansIt) {
  constexpr int kToilet = 196, kOpen = 222, kHire = 700, kEnd = 860;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::HandymanWorkSam(kit.Sam("data:levels:jungle:Standard.sam"));
  WriteThePark(kit);
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  BuyTheBurgerShop(input);
  input.insert(input.end(), {"--key", At("b", kToilet), "--move", At("491,77", kToilet + 2), "--click",
                             At("491,77", kToilet + 4), "--move", At("340,166", kToilet + 6), "--click",
                             At("340,166", kToilet + 8), "--move", At("390,75", kToilet + 11), "--click",
                             At("390,75", kToilet + 14), "--move", At("300,300", kToilet + 17)});
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kOpen - 2) + "-" + std::to_string(kOpen + 4), "--key",
                             At("o", kOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kOpen + 6 + 2 * step)});
  input.insert(input.end(), {"--key", At("h", kHire), "--move", At("340,143", kHire + 2), "--click",
                             At("340,143", kHire + 4), "--move", At("320,90", kHire + 7), "--click",
                             At("320,90", kHire + 10), "--move", At("300,300", kHire + 12)});
  const kvl::test::ChildResult r = Play(kEnd, input, "", "opengl", "500000", 400);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Dirty, and cleaned by the handyman after.
  const std::string toilet = "debug: attraction " + std::to_string(kvl::kit::kParkToilet);
  const std::string dirty = After(log_, toilet + " got dirty on turn "), cleaned = After(log_, toilet + " cleaned on turn ");
  ASSERT_FALSE(dirty.empty()) << log_;
  ASSERT_FALSE(cleaned.empty()) << log_;
  EXPECT_GT(std::atoi(cleaned.c_str()), std::atoi(dirty.c_str())) << log_;
  unsigned swept = 0, toilets = 0;
  const std::string work = After(log_, "debug: staff's work: ");
  ASSERT_EQ(std::sscanf(work.c_str(), "%u litter swept, %u toilets cleaned", &swept, &toilets), 2) << log_;
  EXPECT_GE(toilets, 1u) << work;
  EXPECT_EQ(static_cast<int>(toilets), Count(log_, toilet + " cleaned on turn ")) << work;
  std::printf("the toilet got dirty on turn %s and was cleaned on turn %s; %s\n", dirty.c_str(), cleaned.c_str(),
              work.c_str());

  // While it is dirty, visitors waiting in its queue give up on it; one already let in at its head
  // still goes in, so its customers go on rising.
  const std::string left = After(log_, "debug: visitors who left a queue for its attraction's dirt: ");
  ASSERT_FALSE(left.empty()) << log_;
  EXPECT_GT(std::atoi(left.c_str()), 0) << log_;
  std::printf("%s visitors left the dirty toilet's queue; %s\n", left.c_str(), After(log_, toilet + ": ").c_str());
}

// A press held on a toilet panel's cleaning toggle while the panel refreshes its figures (every 4
// seconds, 8 passes of this clock) still toggles it on the release. The toilet is bought from the
// ride list's shops (the third kind button, its third row) and put east of the gate path; a click
// on it brings up its panel, and the cleaning button is pressed and held for 18 passes. The park
// stays shut, so no handyman or visitor changes what the release asked for.
TEST_F(FirstHour, AToggleHeldAcrossItsPanelsRefreshStillTogglesOnRelease) {
  constexpr int kToilet = 178, kPanel = 206, kHeld = 216, kEnd = 250;
  WriteThePark(kvl::kit::PlayablePark());
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  input.insert(input.end(), {"--key", At("b", kToilet), "--move", At("491,77", kToilet + 2), "--click",
                             At("491,77", kToilet + 4), "--move", At("340,166", kToilet + 6), "--click",
                             At("340,166", kToilet + 8), "--move", At("390,75", kToilet + 11), "--click",
                             At("390,75", kToilet + 14), "--move", At("300,300", kToilet + 17)});
  input.insert(input.end(), {"--move", At("370,90", kPanel - 3), "--click", At("370,90", kPanel), "--move",
                             At("300,300", kPanel + 3)});
  // Down on pass kHeld + 2, up on kHeld + 20.
  input.insert(input.end(), {"--drag", "396,241-396,241@" + std::to_string(kHeld) + "/16", "--move",
                             At("300,300", kHeld + 24)});
  const kvl::test::ChildResult r = Play(kEnd, input, "", "opengl", "500000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_NE(log_.find("scripted drag: pointer at (396, 241), button up (pass " + std::to_string(kHeld + 20) + ")"),
            std::string::npos)
      << log_;
  const std::string toilet = "debug: attraction " + std::to_string(kvl::kit::kParkToilet) + " is ";
  // Asked for, the toilet shuts until it is seen to.
  EXPECT_EQ(After(log_, toilet), "closed, service asked for") << log_;
}

// A toggle's help follows its flip. The ride's open button names what a click on it does: "Close the
// ride" while the ride is open, "Open the ride" while it is closed. The pointer rests on the button
// with the ride's panel up, then clicks it and stays there: the help strip, which named the closing,
// names the opening once the click has closed the ride.
TEST_F(FirstHour, AToggledButtonsHelpNamesWhatItDoesNow) {
  constexpr int kPanel = 180, kRest = 186, kClick = 200, kEnd = 220;
  WriteThePark(kvl::kit::PlayablePark());
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  input.insert(input.end(), {"--move", At("80,140", kPanel - 4), "--click", At("80,140", kPanel), "--move",
                             At("300,300", kPanel + 3), "--move", At("479,272", kRest), "--dump-every", "2", "--click",
                             At("479,272", kClick)});
  ASSERT_EQ(Play(kEnd, input, "help").exitCode, 0) << log_;
  const auto last = [&](int from, int to) {
    const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "help", from, to);
    return frames.empty() ? kvl::test::FrameShot{} : kvl::test::LoadFrameShot(frames.back());
  };
  const kvl::test::FrameShot resting = last(kRest + 4, kClick), clicked = last(kClick + 8, kEnd + 1);
  ASSERT_EQ(resting.w, 640) << log_;
  ASSERT_EQ(clicked.w, 640) << log_;
  const auto shows = [](const kvl::test::FrameShot& f, const std::u16string& text) {
    return TextAt(f, text, 0, 400, 640, 480).size();
  };
  const std::string frames = kvl::test::DumpedFrames(dir_ / "help").back().string();
  EXPECT_EQ(shows(resting, u"Close the ride"), 1u) << frames;
  EXPECT_EQ(shows(resting, u"Open the ride"), 0u) << frames;
  EXPECT_EQ(shows(clicked, u"Open the ride"), 1u) << frames;
  EXPECT_EQ(shows(clicked, u"Close the ride"), 0u) << frames;
  EXPECT_EQ(After(log_, "debug: attraction " + std::to_string(kvl::kit::kParkFlatRide) + " is ").rfind("closed", 0), 0u)
      << log_;
}

// A price held up stays up. The entry price panel (G) comes up and its plus button is held down
// for 250 passes of a tenth of a second: the price climbs faster and faster to its top, $10000,
// and stays there however long the button is held.
TEST_F(FirstHour, AnEntryPriceHeldUpStaysAtItsTop) {
  constexpr int kPanel = 100, kHold = 106, kHeldFor = 250, kUp = kHold + kHeldFor + 4, kEnd = kUp + 16;
  WriteThePark(kvl::kit::PlayablePark());
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", At("320,300", kPanel - 4), "--key", At("g", kPanel), "--drag",
                             "362,156-362,156@" + std::to_string(kHold) + "/" + std::to_string(kHeldFor),
                             "--dump-every", "4"});
  ASSERT_EQ(Play(kEnd, input, "price").exitCode, 0) << log_;
  ASSERT_NE(log_.find("scripted drag: pointer at (362, 156), button up (pass " + std::to_string(kUp) + ")"),
            std::string::npos)
      << log_;
  const auto last = [&](int from, int to) {
    const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "price", from, to);
    return frames.empty() ? kvl::test::FrameShot{} : kvl::test::LoadFrameShot(frames.back());
  };
  // Halfway through the hold the price has reached its top; at the release it is still there.
  const kvl::test::FrameShot halfway = last(kHold + kHeldFor / 2 - 8, kHold + kHeldFor / 2),
                             released = last(kUp + 2, kEnd + 1);
  ASSERT_EQ(halfway.w, 640) << log_;
  ASSERT_EQ(released.w, 640) << log_;
  const std::string frames = kvl::test::DumpedFrames(dir_ / "price").back().string();
  EXPECT_EQ(TextAt(halfway, u"$10000", 270, 140, 380, 170, Dark).size(), 1u) << frames;
  EXPECT_EQ(TextAt(released, u"$10000", 270, 140, 380, 170, Dark).size(), 1u) << frames;
}

// The lab, the mechanic's two other jobs and the golden tickets, in a park of its own: the Twister's
// first upgrade must be researched before it can be ordered, and the Zoomer costs golden tickets
// (the ride list shows it first, so the Twister is its fourth row here). The park is laid out; with
// the cheat keys on, three tickets are won (Alt+G, Alt+keypad 1 and 2); the Zoomer is bought from
// the ride list (B, its first row) and put beside the avenue, and the park is opened (Ctrl+O). A
// mechanic and then a researcher are hired from the hire panel and put on the gate path, and the
// research panel (R) comes up at once and stays up while the park runs at its top speed. Then a
// click on the Twister brings up its panel, its upgrade button the upgrade panel, whose first row
// orders the upgrade, and Escape puts the ride's panel away. Once the riders have worn the upgraded
// Twister down (a single load takes it below the worn look's 20; the next would break it down), its
// panel's maintenance button asks for the mechanic.
constexpr int kLabCheats = 180, kLabBuy = 214, kLabOpen = 244, kLabPanel = 306, kLabPanelDown = 410,
              kLabRidePanel = 420, kLabUpgradePanel = 430, kLabOrder = 440, kLabWornPanel = 550, kLabMaintenance = 560,
              kLabEnd = 660;
const std::string kLabUpgradeButton = "421,274", kLabMaintenanceButton = "372,274", kLabFirstUpgrade = "270,142",
                  kLabZoomerRow = "340,139", kLabZoomerAt = "490,75";
std::vector<std::string> TheLabAndTheMechanicsJobs() {
  std::vector<std::string> input = IntoThePark();
  for (std::string arg : LayOutThePark())
    input.push_back(arg.rfind("340,166@", 0) == 0 ? "340,181" + arg.substr(7) : arg);
  JoinTheRidesExit(input);
  int pass = kLabCheats;
  const auto cheat = [&](const char* keys, const char* key, const char* where) {
    input.insert(input.end(), {"--move", At(where, pass)});
    for (const char* held = keys; *held; ++held) {
      const char* name = *held == 's' ? "shift" : *held == 'c' ? "ctrl" : "alt";
      input.insert(input.end(),
                   {"--hold", std::string(name) + "@" + std::to_string(pass + 2) + "-" + std::to_string(pass + 6)});
    }
    input.insert(input.end(), {"--key", At(key, pass + 4)});
    pass += 8;
  };
  cheat("sca", "c", "300,300");
  cheat("a", "g", "300,300");
  cheat("a", "Keypad 1", "300,300");
  cheat("a", "Keypad 2", "300,300");
  input.insert(input.end(), {"--key", At("b", kLabBuy + 2), "--move", At(kLabZoomerRow.c_str(), kLabBuy + 6), "--click",
                             At(kLabZoomerRow.c_str(), kLabBuy + 10), "--move", At(kLabZoomerAt.c_str(), kLabBuy + 13),
                             "--click", At(kLabZoomerAt.c_str(), kLabBuy + 16), "--move", At("300,300", kLabBuy + 19)});
  input.insert(input.end(), {"--move", At("320,300", kLabOpen - 4), "--hold",
                             "ctrl@" + std::to_string(kLabOpen - 2) + "-" + std::to_string(kLabOpen + 4), "--key",
                             At("o", kLabOpen)});
  // Hiring from the hire panel (H): the kind's button, the first candidate's row, the place.
  const auto hire = [&](const char* kind, const char* where) {
    input.insert(input.end(),
                 {"--key", At("h", pass), "--move", At(kind, pass + 2), "--click", At(kind, pass + 6), "--move",
                  At("340,143", pass + 10), "--click", At("340,143", pass + 14), "--move", At(where, pass + 17),
                  "--click", At(where, pass + 20), "--move", At("300,300", pass + 22)});
    pass += 26;
  };
  pass = kLabOpen + 8;
  hire("417,77", "320,90");   // a mechanic on (47,22)
  hire("528,77", "320,140");  // a researcher on (47,20)
  input.insert(input.end(), {"--key", At("r", kLabPanel)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kLabPanel + 4 + 2 * step)});
  input.insert(input.end(), {"--key", At("esc", kLabPanelDown)});
  const auto click = [&](const std::string& where, int at) {
    input.insert(input.end(), {"--move", At(where.c_str(), at - 3), "--click", At(where.c_str(), at), "--move",
                               At("300,300", at + 2)});
  };
  click("80,140", kLabRidePanel);
  click(kLabUpgradeButton, kLabUpgradePanel);
  click(kLabFirstUpgrade, kLabOrder);
  input.insert(input.end(), {"--key", At("esc", kLabOrder + 6)});
  click("80,140", kLabWornPanel);
  click(kLabMaintenanceButton, kLabMaintenance);
  input.insert(input.end(), {"--dump-every", "4", "--dump-limit", "170"});
  return input;
}

// The staff at work as above, with a guard, a toilet and a camera besides. After the breakdown a
// guard is put on the gate path (Shift+5 at (47,22)); a toilet is bought from the ride list's shops
// (the third kind button, its third row) and put east of the gate path with its door on the
// avenue; the camera, only this run's park has, from the features (the fourth kind button, its
// first row after the land's two tools), beside it; then a click on the toilet brings up its panel,
// whose cleaning button asks for it to be cleaned.
constexpr int kGuardAt = 270, kToiletBought = 280, kCameraBought = 302, kToiletPanel = 330, kToiletCleaning = 349,
              kVisitorsListUp = 560, kGuardEnd = 700;
std::vector<std::string> AParkWithAGuardAToiletAndACamera() {
  std::vector<std::string> input = AParkWithItsStaffAtWork();
  input.insert(input.end(), {"--move", At("320,90", kGuardAt - 4), "--hold",
                             "shift@" + std::to_string(kGuardAt - 2) + "-" + std::to_string(kGuardAt + 2), "--key",
                             At("5", kGuardAt), "--move", At("300,300", kGuardAt + 4)});
  const auto buy = [&](const char* kind, const char* row, const char* place, int from) {
    kvl::test::first_hour::BuyFromTheRideList(input, kind, row, place, from);
  };
  buy("491,77", "340,166", "390,75", kToiletBought);
  buy("528,77", "340,153", "490,75", kCameraBought);
  input.insert(input.end(), {"--move", At("370,90", kToiletPanel - 3), "--click", At("370,90", kToiletPanel), "--move",
                             At("300,300", kToiletPanel + 3)});
  input.insert(input.end(), {"--move", At("396,241", kToiletCleaning - 3), "--click", At("396,241", kToiletCleaning),
                             "--move", At("300,300", kToiletCleaning + 3), "--key", At("esc", kToiletCleaning + 6)});
  input.insert(input.end(), {"--key", At("v", kVisitorsListUp), "--move", At("600,400", kVisitorsListUp + 2)});
  return input;
}

// The hiring pool with the shipped balance (five guards waiting where four are the most, two
// researchers where three are): the first refresh, some 360 turns in, makes the kinds short of their
// most, less the guards' surplus: a handyman and an entertainer, and no third researcher. The hire
// panel (H) shows the researchers (its fifth kind button) from before the refresh until before any
// candidate's time runs out, and the names in its list are counted.
TEST_F(FirstHour, TheHiringPoolsFirstRefreshTakesTheGuardsSurplusFromTheOthers) {
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::SamText& balance = kit.Sam("data:levels:Standard.sam");
  const kvl::kit::StaffPoolValues shipped;
  const char* kinds[5] = {"Handymen", "Mechanics", "Entertainers", "Guards", "Researchers"};
  for (int k = 0; k < 5; ++k) {
    const std::string kind = kinds[k];
    balance.Set("StaffPoolInfo.BeginningNumberOf" + kind, shipped.beginning[k]);
    balance.Set("StaffPoolInfo.Max" + kind, shipped.max[k]);
    balance.Set("StaffPoolInfo.Min" + kind + "InPool", shipped.minInPool[k]);
  }
  balance.Set("StaffPoolInfo.TimeBetweenStaffUpdates", shipped.timeBetweenUpdates);
  balance.Set("StaffPoolInfo.MaxNumberOfStaffPerUpdate", shipped.maxPerUpdate);
  balance.Set("StaffPoolInfo.StaffTimeoutTime", shipped.timeout);
  WriteThePark(kit);
  constexpr int kPanel = 140, kEnd = 222;
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "300,220@80"});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", 90 + 2 * step)});
  input.insert(input.end(), {"--key", At("h", kPanel), "--move", At("528,77", kPanel + 2), "--click",
                             At("528,77", kPanel + 6), "--move", At("600,400", kPanel + 10), "--dump-every", "2"});
  const kvl::test::ChildResult r = Play(kEnd, input, "pool", "opengl", "500000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The refresh came in the stretch read, and no candidate had run out by its end (four times the
  // shortest time, 120 turns).
  std::vector<int> turns;
  for (size_t at = log_.find(" on turn "); at != std::string::npos; at = log_.find(" on turn ", at + 1))
    turns.push_back(std::atoi(log_.c_str() + at + 9));
  ASSERT_FALSE(turns.empty()) << log_;
  EXPECT_GT(turns.back(), 4 * 90) << log_;
  EXPECT_LT(turns.back(), 4 * 120) << log_;
  // A row stands every 14 pixels from the list's top; it holds a name when three of its scanlines
  // are lit across eight pixels or more.
  const auto rows = [](const kvl::test::FrameShot& shot) {
    int names = 0;
    for (int row = 0; row < 13; ++row) {
      int full = 0;
      for (int y = 136 + 14 * row; y < 150 + 14 * row; ++y) {
        int lit = 0;
        for (int x = 325; x < 455; ++x) {
          const uint8_t* p = shot.At(x, y);
          lit += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
        full += lit >= 8;
      }
      names += full >= 3;
    }
    return names;
  };
  std::vector<int> seen;
  std::string told;
  for (const fs::path& frame : FramesBetween(log_, dir_ / "pool", kPanel + 12, kEnd)) {
    seen.push_back(rows(kvl::test::LoadFrameShot(frame)));
    told += std::to_string(seen.back()) + " ";
  }
  ASSERT_FALSE(seen.empty()) << log_;
  EXPECT_EQ(seen.front(), 2) << told;
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 2) << told;
}

// The research panel with a researcher in the park: with the cheat keys on (Shift+Ctrl+Alt+C),
// Shift+6 over the gate path puts one there, and R brings the panel up. A tank's bar fills from
// the left by the share of its project that is done: a tank with nothing to research stands full,
// the upgrades tank's Twister only part done; the work-load gauge beside the tall slider fills from
// the bottom. The panel keeps its shape in the middle of a wide game, as on the 640 x 480 one.
TEST_F(FirstHour, TheResearchPanelsBarsShowWhatIsDone) {
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkResearch(kit);
  kvl::kit::AddResearchPanelPictures(kit);
  WriteThePark(kit);
  struct Size {
    const char* resolution;
    int w, h;
  };
  for (const Size size : {Size{"640x480", 640, 480}, Size{"1280x720", 1280, 720}}) {
    SCOPED_TRACE(size.resolution);
    resolution_ = size.resolution;
    // The interface's 2048 x 1536 units on the game, kept 4:3 in the middle of a wide one.
    const int across = size.h * 4 / 3, margin = (size.w - across) / 2;
    const auto px = [&](int x) { return margin + x * across / 2048; };
    const auto py = [&](int y) { return y * size.h / 1536; };
    const auto at = [&](int x, int y) { return std::to_string(px(x)) + "," + std::to_string(py(y)); };
    std::vector<std::string> input = IntoThePark();
    if (size.w != 640) input[1] = "938,56@20";  // the login panel's first row on the wide game
    input.insert(input.end(), {"--move", At(at(960, 704).c_str(), 80), "--move", At(at(1024, 768).c_str(), 82),
                               "--key", "home@84", "--hold", "shift@90-96", "--hold", "ctrl@90-96", "--hold",
                               "alt@90-96", "--key", "c@94", "--move", At(at(1024, 656).c_str(), 100), "--hold",
                               "shift@102-106", "--key", "6@104", "--move", At(at(1024, 960).c_str(), 108), "--key",
                               "r@112", "--dump-every", "30"});
    const kvl::test::ChildResult r = Play(150, input, std::string("research-") + size.resolution);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(log_, "message box up"), 0) << log_;
    const fs::path frame = kvl::test::DumpedFrames(dir_ / (std::string("research-") + size.resolution)).back();
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    ASSERT_EQ(shot.w, size.w) << frame;
    const auto barFilled = [](const uint8_t* p) { return p[2] > 200 && p[0] < 100 && p[1] < 140; };
    const auto barEmpty = [](const uint8_t* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; };
    // Along a bar's row above its words: the filled part from the left, then the empty part.
    const auto row = [&](int tank) {
      const int y = py(179 + 161 * tank + 12);
      std::string seen;
      for (int x = px(1132) + 2; x < px(1497) - 2; ++x)
        seen += barFilled(shot.At(x, y)) ? 'f' : barEmpty(shot.At(x, y)) ? 'e' : '?';
      return seen;
    };
    const std::string rides = row(0), upgrades = row(1);
    EXPECT_EQ(rides.find_first_not_of('f'), std::string::npos) << rides << " in " << frame;
    const size_t done = upgrades.find_first_not_of('f');
    ASSERT_NE(done, std::string::npos) << upgrades << " in " << frame;
    EXPECT_GT(done, upgrades.size() / 8) << upgrades << " in " << frame;
    EXPECT_EQ(upgrades.find_first_not_of('e', done), std::string::npos) << upgrades << " in " << frame;
    // The gauge up its middle: filled from the bottom, empty at the top.
    const auto gaugeFilled = [](const uint8_t* p) { return p[0] > 200 && p[1] > 120 && p[2] < 60; };
    const auto gaugeEmpty = [](const uint8_t* p) { return p[0] > 40 && p[0] < 110 && p[1] < 70 && p[2] < 40; };
    EXPECT_TRUE(gaugeFilled(shot.At(px(388), py(683) - 2))) << frame;
    EXPECT_TRUE(gaugeEmpty(shot.At(px(388), py(238) + 2))) << frame;
    // The work-load picture below it shows the park's starting work load (85: frame 2 of 0 to 4,
    // one for every seven points above 70) from the panel's opening.
    const kvl::kit::Rgba load = kvl::kit::ResearchPanelColour(kvl::kit::kResearchWorkLoadPictureHash, 2);
    const uint8_t* picture = shot.At(px(350), py(848));
    EXPECT_LT(std::abs(picture[0] - load.r) + std::abs(picture[1] - load.g) + std::abs(picture[2] - load.b), 40)
        << int(picture[0]) << "," << int(picture[1]) << "," << int(picture[2]) << " in " << frame;
  }
}

// The researcher's points complete the Twister's first upgrade while the research panel is up: its
// upgrades tank names the project with its price, then, told of the completion, the next level's.
// The upgrade so made available is ordered from the ride's upgrade panel, and the mechanic installs
// it. The Zoomer is paid for with two golden tickets, not money. The upgraded Twister wears out
// under its riders; the maintenance button sends the mechanic, who services it back to condition
// 100.
TEST_F(FirstHour, ResearchUpgradesServicingAndTicketsAsAPlayerMeetsThem) {
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkResearch(kit);
  kvl::kit::AddParkZoomer(kit);
  WriteThePark(kit);
  const kvl::test::ChildResult r = Play(kLabEnd, TheLabAndTheMechanicsJobs(), "lab", "opengl", "500000", 300);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(StandInsReached(log_), std::vector<std::string>{}) << log_;
  ExpectWordsOnly(log_);

  // The lab: the project completes while the panel is up, and the panel's upgrades tank moves from
  // the first level's price to the second's.
  const int researched = PassOfLine(log_, "debug: research completed: ride type 3001 in category 4, upgrade level 1");
  EXPECT_GT(researched, kLabPanel + 8) << log_;
  EXPECT_LT(researched, kLabPanelDown - 8) << log_;
  const auto rose = [](const uint8_t* p) { return p[0] > 200 && p[1] < 110 && p[2] < 110; };
  const auto tank = [&](const fs::path& frame, int level) {
    const std::u16string text = u"Twister $" + Digits(kvl::kit::kTwisterUpgradeCost[level]);
    return TextAt(kvl::test::LoadFrameShot(frame), text, 340, 100, 480, 145, rose).size() == 1;
  };
  const std::vector<fs::path> before = FramesBetween(log_, dir_ / "lab", kLabPanel + 6, researched);
  const std::vector<fs::path> after = FramesBetween(log_, dir_ / "lab", researched + 2, kLabPanelDown);
  ASSERT_FALSE(before.empty()) << log_;
  ASSERT_FALSE(after.empty()) << log_;
  for (const fs::path& frame : before) EXPECT_TRUE(tank(frame, 1) && !tank(frame, 2)) << frame;
  for (const fs::path& frame : after) EXPECT_TRUE(tank(frame, 2) && !tank(frame, 1)) << frame;
  // The panel's title names it, in the panels' title colour over the tanks.
  EXPECT_EQ(TextAt(kvl::test::LoadFrameShot(before.front()), u"Research", 0, 0, 640, 60, TitleColour).size(), 1u)
      << before.front();

  // The upgrade ordered from the ride's upgrade panel: the mechanic installs it.
  const std::string upgraded = "debug: mechanic ";
  int upgradePass = -1, servicePass = -1;
  float serviced = -1;
  for (size_t at = log_.find(upgraded); at != std::string::npos; at = log_.find(upgraded, at + 1)) {
    const std::string line = log_.substr(at, log_.find('\n', at) - at);
    const size_t pass = log_.rfind("(pass ", at);
    const int when = pass == std::string::npos ? -1 : std::atoi(log_.c_str() + pass + 6);
    unsigned mechanic = 0, attraction = 0;
    char work[16] = {};
    float from = 0, now = 0;
    int level = -1;
    ASSERT_EQ(
        std::sscanf(line.c_str(), "debug: mechanic %u %15s attraction %u at condition %f: now %f, upgrade level %d",
                    &mechanic, work, &attraction, &from, &now, &level),
        6)
        << line;
    EXPECT_EQ(level, 1) << line;
    EXPECT_EQ(now, 100.0f) << line;
    if (std::string(work) == "upgraded") upgradePass = when;
    if (std::string(work) == "serviced") servicePass = when, serviced = from;
    EXPECT_NE(std::string(work), "repaired") << line;
  }
  EXPECT_GT(upgradePass, kLabOrder) << log_;
  EXPECT_LT(upgradePass, kLabWornPanel) << log_;
  StaffWork work;
  ASSERT_TRUE(ReadStaffWork(log_, &work)) << log_;
  EXPECT_EQ(work.upgraded, 1u);
  EXPECT_EQ(work.serviced, 1u);
  EXPECT_EQ(work.repaired, 0u);

  // The Zoomer, bought with two of the player's tickets: the bank's cash stays as it was.
  const std::string spent = After(log_, "debug: golden tickets spent on ride type 3011: ");
  int tickets = 0, left = -1;
  ASSERT_EQ(std::sscanf(spent.c_str(), "%d, %d left to spend", &tickets, &left), 2) << log_;
  EXPECT_EQ(tickets, kvl::kit::kZoomerTickets);
  const int bought = PassOfLine(log_, "debug: golden tickets spent on ride type 3011: ");
  EXPECT_GT(bought, kLabBuy + 14) << log_;
  EXPECT_LT(bought, kLabBuy + 20) << log_;
  const fs::path cashBefore = FrameBefore(log_, dir_ / "lab", kLabBuy + 2),
                 cashAfter = FrameBefore(log_, dir_ / "lab", kLabOpen - 4);
  ASSERT_FALSE(cashBefore.empty()) << log_;
  ASSERT_NE(cashBefore, cashAfter) << log_;
  const long long cash = NumberAt(kvl::test::LoadFrameShot(cashBefore), 60, 30, 200, 70);
  EXPECT_GT(cash, 0) << cashBefore;
  EXPECT_EQ(NumberAt(kvl::test::LoadFrameShot(cashAfter), 60, 30, 200, 70), cash) << cashAfter;
  int held = 0, toSpend = 0;
  ASSERT_EQ(std::sscanf(After(log_, "debug: golden tickets held: ").c_str(), "%d, %d to spend", &held, &toSpend), 2);
  EXPECT_EQ(toSpend, held - kvl::kit::kZoomerTickets);
  EXPECT_NE(log_.find("debug: attraction 3011's wear: "), std::string::npos) << log_;

  // Maintenance: asked for on a ride its riders wore below the worn look's 20, and carried out.
  EXPECT_GT(servicePass, kLabMaintenance) << log_;
  EXPECT_GT(serviced, 0.0f);
  EXPECT_LT(serviced, 20.0f);
}

TEST_F(FirstHour, AGuardCarriesAPrankstersOutAndAHandymanCleansTheToilet) {
  // The kit's park with the camera, written afresh.
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkCamera(kit);
  kvl::kit::SamText& balance = kit.Sam("data:levels:jungle:Standard.sam");
  // Every visitor is a prankster, and one ride he cannot take leaves him glum enough to play his
  // prank (from 50 to 14).
  balance.Set("PeepInfo.PrankeryLikelihood", 100).Set("PeepInfo.StinkbombLikelihood", 100);
  balance.Set("PeepInfo.SmallHappinessChange", 36);
  // The guards' chases and the handymen's work last their turns, and handymen look round them for
  // work (the kit's park leaves every grade's figures at 0).
  const int chase[5] = {10, 20, 30, 50, 75};
  for (uint32_t g = 0; g < 5; ++g) balance.Row("GuardConstsPerGrade", g, {{"WorkDuration", std::to_string(chase[g])}});
  kvl::kit::HandymanWorkSam(balance);
  WriteThePark(kit);
  std::vector<std::string> input = AParkWithAGuardAToiletAndACamera();
  const kvl::test::ChildResult r = Play(kGuardEnd, input, "", "opengl", "500000");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string left = After(log_, "debug: park left on ");

  // Pranks bring the guard running: a chase he wins ends with the prankster carried to a ticket
  // booth, (47,13) or (48,13), and put down outside the park.
  EXPECT_NE(log_.find("debug: guard "), std::string::npos) << log_;
  unsigned carried = 0;
  std::vector<unsigned> putOut;
  for (size_t at = log_.find("debug: guard "); at != std::string::npos; at = log_.find("debug: guard ", at + 1)) {
    unsigned guard = 0, visitor = 0, x = 0, y = 0;
    char where[8] = {};
    if (std::sscanf(log_.c_str() + at, "debug: guard %u put visitor %u down at (%u,%u) %7s", &guard, &visitor, &x, &y,
                    where) != 5)
      continue;
    const std::string caught = "debug: guard " + std::to_string(guard) + " caught visitor " + std::to_string(visitor);
    const size_t chase = log_.rfind("debug: guard " + std::to_string(guard) + " chases visitor " + std::to_string(visitor), at);
    EXPECT_NE(chase, std::string::npos) << log_.substr(at, 80);
    EXPECT_NE(log_.rfind(caught, at), std::string::npos) << log_.substr(at, 80);
    EXPECT_TRUE((x == 47 || x == 48) && y == 13) << log_.substr(at, 80);
    EXPECT_STREQ(where, "outside") << log_.substr(at, 80);
    ++carried;
    putOut.push_back(visitor);
  }
  EXPECT_GE(carried, 1u) << log_;
  StaffWork work;
  ASSERT_TRUE(ReadStaffWork(log_, &work)) << log_;
  EXPECT_GE(work.caught, carried) << left;
  // The toilet's cleaning, asked for from its panel, is done by the handyman.
  EXPECT_GE(work.toilets, 1u) << left;

  // Visitors leave, the carried-out among them, and the visitors' list (up from its pass on) loses
  // their rows as they go.
  const size_t listOpen = log_.find("scripted key: V down");
  ASSERT_NE(listOpen, std::string::npos) << log_;
  EXPECT_EQ(log_.rfind("interface: visitor ", listOpen), std::string::npos) << log_;
  int gone = 0, carriedGone = 0;
  for (size_t at = log_.find("interface: visitor ", listOpen); at != std::string::npos;
       at = log_.find("interface: visitor ", at + 1)) {
    unsigned visitor = 0;
    if (std::sscanf(log_.c_str() + at, "interface: visitor %u gone from the visitors' list", &visitor) != 1) continue;
    ++gone;
    carriedGone += std::count(putOut.begin(), putOut.end(), visitor) > 0;
  }
  EXPECT_GE(gone, 1) << log_;
  EXPECT_GE(carriedGone, 1) << log_;

  // The park's coverage and the searches round its entrance. The guard alone secures at most the 49
  // cells of his square; the camera adds its own 11 x 11.
  int handymen = -1, guards = -1, share = -1, secured = -1, ex = 0, ey = 0, near = -1, lx = 0, ly = 0;
  char guardNear[4] = {};
  ASSERT_EQ(std::sscanf(After(log_, "debug: park's coverage: ").c_str(),
                        "paths patrolled %d%% by handymen and %d%% by guards, land secured %d%% (%d cells); near the "
                        "entrance (%d,%d): %d visitors within 4 cells, a guard within 3: %3[a-z], unclaimed litter "
                        "within 5 at (%d,%d)",
                        &handymen, &guards, &share, &secured, &ex, &ey, &near, guardNear, &lx, &ly),
            10)
      << log_;
  EXPECT_GT(secured, 49) << left;
  EXPECT_EQ(std::make_pair(ex, ey), std::make_pair(47, 17));
  EXPECT_GE(near, 0);
  // Litter is left about the pranksters' park; what the search finds lies within its reach.
  EXPECT_TRUE(lx >= 0 && std::abs(lx - ex) <= 5 && std::abs(ly - ey) <= 5) << lx << "," << ly;
  std::printf("%u carried out, %u caught, %u toilets cleaned; %d rows gone from the visitors' list (%d carried out); "
              "%d cells secured; %d visitors near the entrance, litter at (%d,%d)\n",
              carried, work.caught, work.toilets, gone, carriedGone, secured, near, lx, ly);

  // The staff headquarters sends the nearest guard after a visitor who misbehaves in a secured cell
  // and nobody after one elsewhere; every chase is one it sent (guard 0: none sent).
  const std::string misbehaved = "debug: staff headquarters: visitor ";
  int sent = 0, unsecured = 0;
  for (size_t at = log_.find(misbehaved); at != std::string::npos; at = log_.find(misbehaved, at + 1)) {
    unsigned visitor = 0, guard = 0;
    int x = 0, y = 0, security = 0;
    ASSERT_EQ(std::sscanf(log_.c_str() + at, "debug: staff headquarters: visitor %u misbehaved at (%d,%d), security %d: "
                                             "guard %u sent",
                          &visitor, &x, &y, &security, &guard),
              5)
        << log_.substr(at, 120);
    if (security <= 0) {
      EXPECT_EQ(guard, 0u) << log_.substr(at, 120);
      ++unsecured;
    } else {
      sent += guard != 0;
    }
  }
  const std::string chases = "debug: guard ";
  int chased = 0;
  for (size_t at = log_.find(chases); at != std::string::npos; at = log_.find(chases, at + 1)) {
    unsigned guard = 0, visitor = 0;
    if (std::sscanf(log_.c_str() + at, "debug: guard %u chases visitor %u", &guard, &visitor) != 2) continue;
    ++chased;
    const size_t dispatch = log_.rfind(misbehaved, at);
    ASSERT_NE(dispatch, std::string::npos) << log_.substr(at, 80);
    const std::string line = log_.substr(dispatch, log_.find('\n', dispatch) - dispatch);
    EXPECT_EQ(line.rfind(misbehaved + std::to_string(visitor) + " misbehaved", 0), 0u) << line;
    EXPECT_NE(line.find(": guard " + std::to_string(guard) + " sent"), std::string::npos) << line;
  }
  EXPECT_GE(chased, 1) << log_;
  EXPECT_GE(sent, chased) << log_;
  EXPECT_GE(unsecured, 1) << log_;
  std::printf("staff headquarters: %d guards sent, %d misbehaviours in unsecured cells; %d chases\n", sent, unsecured,
              chased);
}

// A park of its own where the Twister is a flying ride, the level's visitors come by seaplane and
// ferry as well as by bus, and the theme's music, the crowd's chatter and the rain have sounds of
// their own. The ride is bought, placed and joined to the avenue as the Twister is; the park is
// opened and sped up to its top speed on a 500 ms clock.
constexpr int kFlyOpen = 180, kFlyEnd = 520;

// One line of the log's flying-ride lines: the car, what it did, where, with how many aboard, and
// the pass it came in.
struct FlightLine {
  int car = -1;
  std::string what;
  int x = 0, z = 0, y = 0, aboard = 0, pass = -1;
};
std::vector<FlightLine> FlightLines(const std::string& log) {
  std::vector<FlightLine> lines;
  const std::string head = "debug: flying ride 1: car ";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const std::string line = log.substr(at + head.size(), log.find('\n', at) - at - head.size());
    FlightLine f;
    const size_t where = line.find(" at (");
    if (where == std::string::npos) continue;
    f.car = std::atoi(line.c_str());
    f.what = line.substr(line.find(' ') + 1, where - line.find(' ') - 1);
    if (std::sscanf(line.c_str() + where, " at (%d, %d, %d), %d aboard", &f.x, &f.z, &f.y, &f.aboard) != 4) continue;
    const size_t mark = log.rfind("(pass ", at);
    f.pass = mark == std::string::npos ? -1 : std::atoi(log.c_str() + mark + 6);
    lines.push_back(f);
  }
  return lines;
}

// The passes in which the sound device pulled chunks of the sample.
std::vector<int> PassesPlaying(const fs::path& capture, const std::vector<uint8_t>& sample) {
  std::vector<int> passes;
  for (const VoiceChunk& chunk : SampleChunks(capture, sample))
    if (chunk.voice) passes.push_back(chunk.pass);
  return passes;
}

// A park with a flying ride saved (Option+S) and loaded again (Option+L) while its car stands on the
// pad. Loading stopped the running flying rides only once the ride module had been read, by then the
// loaded park's instance numbers: the stop took the loaded car's model with it, and the car flew on
// unseen ever after. The car, in its wings' colour on the pad over the ride, is there in the frames
// before the save and again after the load, and the flying rides' closing line at the level's end
// counts the car drawn since the load.
TEST_F(FirstHour, AFlyingRidesCarIsStillThereWhenTheParkIsLoaded) {
  constexpr int kOpen = 180, kSave = 200, kLoad = 220, kEnd = 280;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkFlyingTwister(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kOpen - 2) + "-" + std::to_string(kOpen + 4), "--key",
                             At("o", kOpen)});
  for (const auto& [key, pass] : {std::pair<const char*, int>{"s", kSave}, {"l", kLoad}})
    input.insert(input.end(), {"--hold", "option@" + std::to_string(pass - 1) + "-" + std::to_string(pass + 3),
                               "--key", At(key, pass)});
  input.insert(input.end(), {"--dump-every", "2", "--dump-limit", "400"});
  ASSERT_EQ(Play(kEnd, input, "fly").exitCode, 0) << log_;
  // The module stops twice: for the load, then as the level is left.
  const std::string head = "debug: port: flying rides closed after ";
  const size_t loadStop = log_.find(head), endStop = log_.find(head, loadStop + 1);
  ASSERT_NE(endStop, std::string::npos) << log_;
  ASSERT_GT(loadStop, log_.find("scripted key: L down")) << log_;
  unsigned steps = 0, poses = 0, between = 0;
  ASSERT_EQ(std::sscanf(log_.c_str() + endStop + head.size(), "%u flight steps, %u car poses drawn, %u between steps",
                        &steps, &poses, &between),
            3)
      << log_;
  EXPECT_GT(steps, 0u);
  EXPECT_GT(poses, 20u) << log_.substr(endStop, 120);
  const auto wings = [&](int from, int to) {
    int least = 640 * 480;
    for (const fs::path& frame : FramesBetween(log_, dir_ / "fly", from, to))
      least = std::min(least, CountNear(kvl::test::LoadFrameShot(frame), 0, 0, 640, 480, kvl::kit::kFlyingCarColour));
    return least;
  };
  const int before = wings(kSave - 10, kSave), after = wings(kLoad + 10, kEnd);
  std::printf("the car's wings: at least %d pixels before the save, %d after the load\n", before, after);
  EXPECT_GT(before, 10);
  EXPECT_GT(after, before / 2);
}

TEST_F(FirstHour, AFlyingRideToursTheParkAndSeaVehiclesBringVisitors) {
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkFlyingTwister(kit);
  kvl::kit::AddParkSeaArrivals(kit);
  kvl::kit::AddParkLoops(kit);
  WriteThePark(kit);
  // Loads large enough for the sea: over 60 people (the ferry) in the dry, 36 to 60 (the seaplane)
  // in the rain.
  const fs::path balance = Data() / "assets" / "eur" / "Korvo Data" / "data" / "levels" / "jungle" / "Standard.sam";
  ASSERT_TRUE(fs::exists(balance));
  std::ofstream(balance, std::ios::binary | std::ios::app) << "Arrival.NewParkBonus\t550\n";

  std::vector<std::string> input = IntoThePark();
  std::vector<std::string> build = LayOutThePark();
  // The ferry's row comes first in the ride list (its name's capital sorts first), so the Twister's
  // is one row lower than in the kit's own park.
  for (std::string& arg : build)
    if (arg.rfind("340,166@", 0) == 0) arg = "340,180" + arg.substr(7);
  input.insert(input.end(), build.begin(), build.end());
  JoinTheRidesExit(input);
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kFlyOpen - 2) + "-" + std::to_string(kFlyOpen + 4),
                             "--key", At("o", kFlyOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kFlyOpen + 6 + 2 * step)});
  // The device plays in real time, while a pass here stands for half a second: the last four passes
  // wait until it has played every sound up to the game's clock, or a pass further than it had, so
  // the park's music is pulled again at the end of the run, well after the first load.
  input.insert(input.end(), {"--dump-every", "4", "--dump-limit", "400", "--capture-wait",
                             std::to_string(kFlyEnd - 3) + "-" + std::to_string(kFlyEnd)});
  capture_ = dir_ / "capture";
  const kvl::test::ChildResult r = Play(kFlyEnd, input, "fly", "opengl", "500000");
  capture_.clear();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "up to the game's clock within"), 0) << log_;  // no wait for the device ran out

  // The flying ride's base stands on the ride: its car stands on the landing point over the ride's
  // footprint (3 x 3 cells from (41,20)) and takes off from there.
  const std::vector<FlightLine> flights = FlightLines(log_);
  ASSERT_FALSE(flights.empty()) << log_;
  const FlightLine& first = flights.front();
  EXPECT_EQ(first.what, "takes off");
  EXPECT_GE(first.x, 41 * 3000);
  EXPECT_LT(first.x, 44 * 3000);
  EXPECT_GE(first.y, 20 * 3000);
  EXPECT_LT(first.y, 23 * 3000);
  // Each flight in order: riders aboard as it takes off, up to the tour's height, waypoints over the
  // park, back to hold over the base, in to land and down on the base with the same riders, who then
  // get off (the ride's customers).
  const std::vector<std::string> tour = {"takes off", "starts its tour", "ends its tour", "holds over its base",
                                         "comes in to land", "lands"};
  std::vector<std::pair<int, int>> flown;  // each whole flight's passes, from its take-off to its landing
  int overThePark = 0, riders = 0;
  for (size_t i = 0; i < flights.size(); ++i) {
    if (flights[i].what != "takes off") continue;
    size_t step = 0, j = i;
    for (; j < flights.size() && step < tour.size(); ++j) {
      if (flights[j].what == tour[step]) {
        ++step;
        if (flights[j].what == "starts its tour") {
          EXPECT_GE(flights[j].z, 14000) << flights[j].pass;
        }
      } else if (flights[j].what == "reaches a waypoint over the park") {
        ++overThePark;
      } else if (flights[j].what != "reaches a waypoint beyond the park") {
        break;
      }
    }
    if (step < tour.size()) continue;  // the run ended mid-flight
    const FlightLine& landed = flights[j - 1];
    flown.push_back({flights[i].pass, landed.pass});
    EXPECT_GE(flights[i].aboard, 1) << flights[i].pass;
    EXPECT_EQ(landed.aboard, flights[i].aboard) << landed.pass;
    EXPECT_EQ(landed.z, first.z) << landed.pass;
    riders += landed.aboard;
  }
  EXPECT_GE(flown.size(), 3u) << log_;
  EXPECT_GE(overThePark, 2) << log_;
  unsigned customers = 0;
  EXPECT_EQ(std::sscanf(After(log_, "debug: attraction " + std::to_string(kvl::kit::kParkFlatRide) + ": ").c_str(),
                        "%u customers", &customers),
            1)
      << log_;
  EXPECT_GE(customers, static_cast<unsigned>(riders));

  // Its car is drawn each frame, mostly between two flight steps: on the pad before it first takes
  // off, and away from it in the frames of a flight.
  unsigned steps = 0, poses = 0, between = 0;
  ASSERT_EQ(std::sscanf(After(log_, "debug: port: flying rides closed after ").c_str(),
                        "%u flight steps, %u car poses drawn, %u between steps", &steps, &poses, &between),
            3)
      << log_;
  EXPECT_GT(poses, 100u);
  EXPECT_GT(between, poses / 4);
  struct Seen {
    int pixels = 0;
    double x = 0, y = 0;
  };
  const auto car = [&](const fs::path& frame) {
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    Seen seen;
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x)
        if (Near(shot.At(x, y), kvl::kit::kFlyingCarColour)) ++seen.pixels, seen.x += x, seen.y += y;
    if (seen.pixels) seen.x /= seen.pixels, seen.y /= seen.pixels;
    return seen;
  };
  const std::vector<fs::path> standing = FramesBetween(log_, dir_ / "fly", kFlyOpen, first.pass);
  ASSERT_FALSE(standing.empty()) << log_;
  const Seen pad = car(standing.back());
  EXPECT_GT(pad.pixels, 5) << standing.back();
  int away = 0;
  for (const auto& [off, down] : flown)
    for (const fs::path& frame : FramesBetween(log_, dir_ / "fly", off + 1, down)) {
      const Seen seen = car(frame);
      away += seen.pixels > 5 && std::hypot(seen.x - pad.x, seen.y - pad.y) > 40;
    }
  EXPECT_GE(away, 3) << log_;

  // The loads came by the vehicle their size calls for: the first, counted in the dry, over 60 by
  // the ferry; the next ones, in the rain, 36 to 60 by the seaplane. Each brought its visitors off.
  const std::vector<std::pair<int, bool>> loads = BusLoads(log_);
  ASSERT_GE(loads.size(), 2u) << log_;
  EXPECT_GT(loads[0].first, 60);
  EXPECT_FALSE(loads[0].second);
  EXPECT_GE(loads[1].first, 36);
  EXPECT_LE(loads[1].first, 60);
  EXPECT_TRUE(loads[1].second);
  const std::string offFerry = After(log_, "debug: arrival: "), offSeaplane = After(log_.substr(log_.find(offFerry)), "debug: arrival: ");
  EXPECT_EQ(offFerry.rfind(std::to_string(loads[0].first) + " visitors got off the ferry", 0), 0u) << offFerry;
  EXPECT_EQ(offSeaplane.rfind(std::to_string(loads[1].first) + " visitors got off the seaplane", 0), 0u) << offSeaplane;

  // The park's loops: its music from before the park opens and on once visitors have come; the
  // crowd's chatter once visitors are about, not before the first vehicle was sent for; the rain
  // once it rains, not while the first load was counted in the dry. A chunk counts for a loop only
  // when it is that loop's sample alone, and the device pulls chunks at its own pace, so how late a
  // chunk of music alone comes depends on the machine: the music is only required past the first
  // load.
  const fs::path capture = dir_ / "capture";
  const std::vector<int> music = PassesPlaying(capture, kvl::kit::ParkMusicSample().data),
                         chatter = PassesPlaying(capture, kvl::kit::ChatterSample().data),
                         rain = PassesPlaying(capture, kvl::kit::RainSample().data);
  const int firstLoad = PassOfLine(log_, "debug: bus of ");
  ASSERT_GT(firstLoad, 0) << log_;
  ASSERT_FALSE(music.empty());
  EXPECT_LT(music.front(), kFlyOpen);
  EXPECT_GT(music.back(), firstLoad);
  ASSERT_FALSE(chatter.empty());
  EXPECT_GT(chatter.front(), firstLoad);
  ASSERT_FALSE(rain.empty());
  EXPECT_GT(rain.front(), firstLoad);
}

// The crowd's chatter is the crowd under the pointer, not the one the camera looks at: twenty
// visitors are let in (Shift+Ctrl+1, the cheat keys on) on the cell in the middle of the view, where
// the camera looks, and the crowd is heard while the pointer rests over them; then the pointer goes
// up to the view's far corner, where no one stands, and the chatter stops though the crowd is still
// in the middle of the view. The chatter's level is set anew every 32 steps (some ten passes on the
// 100 ms clock). Only the chatter loop sounds: the park's music is taken out of the kit's loops.
TEST_F(FirstHour, TheCrowdHeardIsTheOneUnderThePointer) {
  constexpr int kSpawn = 99, kLeave = 140, kEnd = 185;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkLoops(kit);
  WriteThePark(kit);
  const fs::path music = Data() / "assets" / "eur" / "Korvo Data" / "data" / "levels" / "jungle" / "music";
  ASSERT_TRUE(fs::remove(music / "parkHD.sdt"));
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "320,140@80", "--hold", "ctrl@82-86", "--key", "o@84", "--hold", "ctrl@88-94",
                             "--hold", "alt@88-94", "--hold", "shift@88-94", "--key", "c@91", "--move", "320,240@94"});
  for (int pass = kSpawn; pass < kSpawn + 16; pass += 4)
    input.insert(input.end(), {"--hold", "shift@" + std::to_string(pass - 2) + "-" + std::to_string(pass + 2), "--hold",
                               "ctrl@" + std::to_string(pass - 2) + "-" + std::to_string(pass + 2), "--key",
                               "1@" + std::to_string(pass)});
  // The device plays in real time while the passes run as fast as the machine goes: sixteen passes
  // with the pointer over the crowd wait until it has played every sound up to the game's clock, or
  // a pass further than it had, so some chunks of the chatter are pulled while it is heard.
  input.insert(input.end(), {"--move", "20,20@" + std::to_string(kLeave), "--capture-wait",
                             std::to_string(kSpawn + 5) + "-" + std::to_string(kSpawn + 20)});
  capture_ = dir_ / "capture";
  const kvl::test::ChildResult r = Play(kEnd, input);
  capture_.clear();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "up to the game's clock within"), 0) << log_;  // no wait for the device ran out
  const std::vector<int> chatter = PassesPlaying(dir_ / "capture", kvl::kit::ChatterSample().data);
  std::string passes;
  for (int p : chatter) passes += std::to_string(p) + " ";
  const auto heard = [&](int from, int to) {
    int n = 0;
    for (int p : chatter) n += p >= from && p < to;
    return n;
  };
  EXPECT_EQ(heard(0, kSpawn), 0) << passes;
  EXPECT_GT(heard(kSpawn, kLeave), 5) << passes;
  EXPECT_EQ(heard(kLeave + 15, kEnd + 1), 0) << passes;
  std::printf("crowd's chatter: %d chunks with the pointer over the crowd, %d after it left\n", heard(kSpawn, kLeave),
              heard(kLeave + 15, kEnd + 1));
}

// The coaster built as the month builds it up to its hill, then edited with the panel's move and
// run-delete tools (the panel rests where the month's run logs it, so its buttons sit at fixed
// places: move at (230,382), delete a run at (347,382)). The loop's second pylon (40,31), pressed at
// its head and dragged down the screen, is put down where the button comes up (40,30), the nearest
// cell the loop's first pylon (41,28) allows there (one a cell nearer is refused); the loop's
// third (43,34), picked as both ends of a run, is deleted, which breaks the track open. The layout is
// saved (Ctrl+F6) and a fresh start replays it (Ctrl+F9): the move and the deleted run come back with
// it, and the same broken coaster stands there, as long and as high.
TEST_F(FirstHour, AMovedPylonAndADeletedRunReplayToTheSameCoaster) {
  constexpr int kMove = 352, kDelete = 376, kSaved = 408;
  constexpr unsigned kStationBraces = 3;
  const std::string moveButton = "230,382", deleteButton = "347,382";
  // Where the two pylons' black footings lie in the walked view.
  struct Area {
    int x0, y0, x1, y1;
  };
  constexpr Area kMovedFooting{40, 104, 86, 131}, kDeletedFooting{170, 37, 207, 58};
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  BuildTheCoasterBefore(input, 346);  // the track closed and its hill lifted
  input.insert(input.end(),
               {"--move", At(moveButton.c_str(), kMove - 2), "--click", At(moveButton.c_str(), kMove), "--move",
                At("60,116", kMove + 2), "--drag", "60,116-60,140@" + std::to_string(kMove + 4), "--move",
                At("300,300", kDelete - 4), "--move", At(deleteButton.c_str(), kDelete - 2), "--click",
                At(deleteButton.c_str(), kDelete), "--move", At("187,45", kDelete + 4), "--click",
                At("187,45", kDelete + 6), "--click", At("187,45", kDelete + 12), "--move", At("100,250", kDelete + 16),
                "--key", At("esc", kDelete + 20), "--key", At("home", kDelete + 24), "--move",
                At("300,300", kDelete + 26)});
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kSaved - 2) + "-" + std::to_string(kSaved + 4), "--key",
                             At("F6", kSaved), "--close", std::to_string(kSaved + 8), "--click",
                             kBoxOk + "@" + std::to_string(kSaved + 15)});
  input.insert(input.end(), {"--dump-every", "2"});
  ASSERT_EQ(Play(kSaved + 40, input, "edited", "opengl", "250000", 200).exitCode, 0) << log_;
  const std::string editedLog = log_;
  EXPECT_EQ(Count(editedLog, "stopping after"), 0) << editedLog;
  const auto most = [&](const Area& a, int from, int to) {
    int n = 0;
    for (const fs::path& frame : FramesBetween(editedLog, dir_ / "edited", from, to))
      n = std::max(n, Black(kvl::test::LoadFrameShot(frame), a.x0, a.y0, a.x1, a.y1));
    return n;
  };
  // The second pylon stood on its cell until the drag moved it; the third until the run was deleted.
  EXPECT_GT(most(kMovedFooting, kMove - 6, kMove), 100) << editedLog;
  EXPECT_EQ(most(kMovedFooting, kMove + 18, kDelete), 0) << editedLog;
  EXPECT_GT(most(kDeletedFooting, kMove + 18, kDelete), 50) << editedLog;
  EXPECT_EQ(most(kDeletedFooting, kDelete + 16, kSaved), 0) << editedLog;
  const CoasterTrack edited = TrackOf(editedLog);
  ASSERT_EQ(edited.read, 5) << editedLog;
  EXPECT_STREQ(edited.state, "broken open") << edited.line;
  EXPECT_EQ(edited.braces, kStationBraces + std::size(kLoop) - 1) << edited.line;
  const std::string figures = CoasterLine(editedLog, ": ");
  ASSERT_FALSE(figures.empty()) << editedLog;

  // A fresh start without the quit box's save replays the layout's file.
  for (const auto& e : fs::directory_iterator(Saves()))
    if (e.path().extension() == ".KVLS") fs::remove(e.path());
  std::vector<std::string> replay = IntoThePark();
  replay.insert(replay.end(), {"--move", "320,300@82", "--hold", "ctrl@84-90", "--key", "F9@86", "--close", "96",
                               "--click", kBoxOk + "@103"});
  ASSERT_EQ(Play(130, replay, "").exitCode, 0) << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
  EXPECT_EQ(CoasterLine(log_, "'s track: "), edited.line) << log_;
  EXPECT_EQ(CoasterLine(log_, ": "), figures) << log_;
}

// The coaster editor's tools, each taken up from its own button on the editor's panel, as the
// month's coaster stands once its loop is closed (pass 324; the editor is left on its loft tool).
// The panel rests at (486,1145) of the 2048 x 1536 units; each button's middle on the 640 x 480
// picture follows from its place on the panel.
struct CoasterButtonPlace {
  int window;
  int left, top, right, bottom;  // on the panel's layout, which starts at (859,916)
};
constexpr CoasterButtonPlace kCoasterButtonPlaces[] = {
    {25, 1170, 1065, 1272, 1168}, {26, 1170, 944, 1272, 1046}, {27, 1057, 944, 1159, 1046},
    {28, 1057, 1065, 1159, 1168}, {29, 1282, 1065, 1385, 1168}, {30, 1282, 944, 1385, 1046},
    {31, 877, 944, 979, 1046},    {33, 1432, 944, 1534, 1046}};
constexpr int kCoasterPanelLeft = 486, kCoasterPanelTop = 1145;
std::pair<int, int> CoasterButtonMiddle(int window) {
  for (const CoasterButtonPlace& b : kCoasterButtonPlaces)
    if (b.window == window)
      return {((b.left + b.right) / 2 - 859 + kCoasterPanelLeft) * 640 / 2048,
              ((b.top + b.bottom) / 2 - 916 + kCoasterPanelTop) * 480 / 1536};
  return {-1, -1};
}
std::string CoasterButton(int window) {
  const auto [x, y] = CoasterButtonMiddle(window);
  return std::to_string(x) + "," + std::to_string(y);
}
// How a button looks in a frame: the frame of its kit model (up, disabled, down) most of its
// middle shows, -1 for none (the panel's grey showing through, as with no model at all).
int CoasterButtonFrame(const kvl::test::FrameShot& f, int window) {
  uint32_t hash = 0;
  for (const kvl::kit::CoasterButtonLook& l : kvl::kit::kCoasterButtonLooks)
    if (l.window == window) hash = l.hash;
  const auto [x, y] = CoasterButtonMiddle(window);
  const int area = 16 * 16;
  // Down first: a pressed button's lighter colour may pass for its own hue.
  for (const int frame : {kvl::kit::kCoasterButtonDownFrame, kvl::kit::kCoasterButtonUpFrame}) {
    if (CountNear(f, x - 8, y - 8, x + 8, y + 8, kvl::kit::UiModelColour(hash, frame)) > area * 9 / 10) return frame;
  }
  int dark = 0;
  for (int v = y - 8; v < y + 8; ++v)
    for (int u = x - 8; u < x + 8; ++u) dark += Dark(f.At(u, v));
  return dark > area * 9 / 10 ? kvl::kit::kCoasterButtonDisabledFrame : -1;
}
// The first hour's park with its coaster built and closed by pass `loopClosed`, the pointer moved off
// the track after it: where the coaster tools' runs take up a tool.
std::vector<std::string> TheCoasterClosedBefore(int loopClosed) {
  std::vector<std::string> input = IntoTheLaidOutPark();
  JoinTheRidesExit(input);
  BuildTheCoasterBefore(input, loopClosed);
  input.insert(input.end(), {"--move", At("320,300", loopClosed + 2)});
  return input;
}
// A click at `at` on `pass`, the pointer brought there three passes before.
void ClickOn(std::vector<std::string>& input, const std::string& at, int pass) {
  input.insert(input.end(), {"--move", At(at.c_str(), pass - 3), "--click", At(at.c_str(), pass)});
}

// The coaster's tools from their buttons, on the closed loop. With the move tool (its button) the
// loop's second pylon (40,31) is dragged by its post and put down a cell on at (41,30). The multi-delete
// tool (its button) takes the loop's first pylon (42,28) as one end; the camera walks on (keypad 8)
// and the third pylon (43,34) is the other: the run between them, the moved pylon, goes and the
// track lies broken open, the editor on its pylon-placing tool. That tool's button, then a click
// on the third pylon's cell, rejoins the track there: it is closed again with one pylon fewer.
TEST_F(FirstHour, TheCoasterEditorsToolsMoveDeleteAndRejoin) {
  constexpr int kLoopClosed = 330, kMoveTool = 338, kPicked = 346, kPutDown = 354, kMultiTool = 366, kFirstEnd = 374,
                kSecondEnd = 388, kPlaceTool = 396, kRejoined = 404, kEnd = 460;
  constexpr int kMoveButton = 27, kLoftButton = 26, kPlaceButton = 31, kMultiButton = 33;
  std::vector<std::string> input = TheCoasterClosedBefore(kLoopClosed);
  auto click = [&input](const std::string& at, int pass) { ClickOn(input, at, pass); };
  click(CoasterButton(kMoveButton), kMoveTool);
  // The second pylon's post, dragged to (41,30): the button goes down on the post at kPicked and comes
  // up over (41,30) at kPutDown, where the pylon is put down.
  input.insert(input.end(), {"--move", At("61,114", kPicked - 3), "--drag",
                             "61,114-95,159@" + std::to_string(kPicked - 2) + "/" + std::to_string(kPutDown - kPicked - 2)});
  input.insert(input.end(), {"--move", At("320,300", kPutDown + 4)});
  click(CoasterButton(kMultiButton), kMultiTool);
  click("66,205", kFirstEnd);  // the first pylon's post
  input.insert(input.end(), {"--move", At("320,300", kFirstEnd + 2), "--hold",
                             "Keypad 8@" + std::to_string(kFirstEnd + 4) + "-" + std::to_string(kFirstEnd + 7)});
  click("154,197", kSecondEnd);  // the third pylon's post, in the view walked on
  input.insert(input.end(), {"--move", At("320,250", kSecondEnd + 3)});
  click(CoasterButton(kPlaceButton), kPlaceTool);
  click("154,197", kRejoined);
  input.insert(input.end(), {"--move", At("320,250", kRejoined + 3), "--dump-every", "2", "--dump-limit", "250"});
  ASSERT_EQ(Play(kEnd, input, "tools", "opengl", "250000", 200).exitCode, 0) << log_;
  ASSERT_EQ(After(log_, "interface: coaster panel out at "), "(486,1145)-(1161,1419)") << log_;
  const fs::path frames = dir_ / "tools";
  auto shots = [&](int from, int to) {
    std::vector<kvl::test::FrameShot> list;
    for (const fs::path& frame : FramesBetween(log_, frames, from, to)) list.push_back(kvl::test::LoadFrameShot(frame));
    EXPECT_FALSE(list.empty()) << from << "-" << to << "\n" << log_;
    return list;
  };
  auto frameOf = [&](int from, int to, int window) {
    const std::vector<kvl::test::FrameShot> list = shots(from, to);
    return list.empty() ? -2 : CoasterButtonFrame(list.back(), window);
  };
  using kvl::kit::kCoasterButtonDisabledFrame, kvl::kit::kCoasterButtonDownFrame, kvl::kit::kCoasterButtonUpFrame;

  // Every button shows its model: on the closed loop the loft tool is down, pylon placing cannot be
  // taken up, and the rest are up.
  for (const CoasterButtonPlace& b : kCoasterButtonPlaces) {
    const int want = b.window == kLoftButton    ? kCoasterButtonDownFrame
                     : b.window == kPlaceButton ? kCoasterButtonDisabledFrame
                                                : kCoasterButtonUpFrame;
    EXPECT_EQ(frameOf(kLoopClosed, kMoveTool - 4, b.window), want) << "button " << b.window;
  }

  // The move: the button stays down while the pylon is carried; the pylon's black footing leaves (40,31) for (41,30).
  EXPECT_EQ(frameOf(kPicked + 2, kPutDown - 1, kMoveButton), kCoasterButtonDownFrame);
  int before = 0, left = 0, arrived = 0;
  for (const kvl::test::FrameShot& f : shots(kLoopClosed, kMoveTool - 4))
    before = std::max(before, Black(f, 48, 106, 78, 127));
  for (const kvl::test::FrameShot& f : shots(kPutDown + 6, kMultiTool - 4)) {
    left = std::max(left, Black(f, 48, 106, 78, 127));
    arrived = std::max(arrived, Black(f, 75, 135, 105, 157));
  }
  EXPECT_GT(before, 100);
  EXPECT_EQ(left, 0);
  EXPECT_GT(arrived, 100);

  // The run deleted: the multi-delete button stays down while the first end is held; once both ends
  // are picked the track is open, so pylon placing is the tool and multi-delete cannot be taken up,
  // and the train stands. Rejoined, the track is closed again: placing cannot be taken up,
  // multi-delete can, the editor is back on its loft tool, and the empty train runs again, through
  // the rejoined stretch from the first pylon to the third (its cars' grey, in the walked view).
  EXPECT_EQ(frameOf(kFirstEnd + 3, kFirstEnd + 5, kMultiButton), kCoasterButtonDownFrame);
  EXPECT_EQ(frameOf(kSecondEnd + 4, kPlaceTool - 2, kPlaceButton), kCoasterButtonDownFrame);
  EXPECT_EQ(frameOf(kSecondEnd + 4, kPlaceTool - 2, kMultiButton), kCoasterButtonDisabledFrame);
  EXPECT_EQ(frameOf(kRejoined + 3, kEnd, kPlaceButton), kCoasterButtonDisabledFrame);
  EXPECT_EQ(frameOf(kRejoined + 3, kEnd, kMultiButton), kCoasterButtonUpFrame);
  EXPECT_EQ(frameOf(kRejoined + 3, kEnd, kLoftButton), kCoasterButtonDownFrame);
  auto cars = [](const kvl::test::FrameShot& f) {
    int n = 0;
    for (int y = 185; y < 230; ++y)
      for (int x = 95; x < 135; ++x) {
        const uint8_t* p = f.At(x, y);
        n += p[0] > 80 && std::abs(p[0] - p[1]) < 8 && std::abs(p[0] - p[2]) < 8;
      }
    return n;
  };
  int open = 0, rejoined = 0;
  for (const kvl::test::FrameShot& f : shots(kSecondEnd + 4, kRejoined - 3)) open = std::max(open, cars(f));
  for (const kvl::test::FrameShot& f : shots(kRejoined + 3, kEnd)) rejoined = std::max(rejoined, cars(f));
  EXPECT_EQ(open, 0);
  EXPECT_GT(rejoined, 100);

  // The loop closed with its ten braces on ten pylons before; now nine of each, closed, whole.
  const CoasterTrack track = TrackOf(log_);
  ASSERT_EQ(track.read, 5) << log_;
  EXPECT_EQ(track.braces, 9u) << track.line;
  EXPECT_EQ(track.pylons, 9u) << track.line;
  EXPECT_STREQ(track.state, "closed") << track.line;
  EXPECT_EQ(track.collisions, 0u) << track.line;
}

// A path and a queue show their preview before they are laid. The park is laid out as the first
// hour lays it, but the pointer rests a while on the gate path's far end (47,24) before the click
// that lays it, and on the avenue's cell (40,24) before the click that lays the flat ride's queue:
// meanwhile the cells of the line from the tool's start to the pointer show the tools' preview
// squares, in the kit's texture for a legal placement ("blue.tga", of a colour of its own), where
// before the line was begun there were none; once the path is laid its cells show its tiles.
// (The kit's park is flat, so no preview wall stands between cells of different heights.)
TEST_F(FirstHour, PathsAndQueuesShowTheirPreviewBeforeTheyAreLaid) {
  constexpr int kWait = 12, kPathStart = 94, kPathLaid = 98 + kWait, kQueueStart = 120 + kWait,
                kQueueLaid = 126 + 2 * kWait, kEnd = 170;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> park = Shifted(Shifted(LayOutThePark(), 98, kWait), 126 + kWait, kWait);
  input.insert(input.end(), park.begin(), park.end());
  input.insert(input.end(), {"--dump-every", "2"});
  ASSERT_EQ(Play(kEnd, input, "preview", "opengl").exitCode, 0) << log_;
  const kvl::kit::Rgba legal = kvl::kit::DynamicTextureColour("blue.tga");
  // The most pixels of the preview's colour in the area, over the frames of the passes.
  auto squares = [&](int from, int to, int x0, int y0, int x1, int y1) {
    int most = 0;
    const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "preview", from, to);
    EXPECT_FALSE(frames.empty()) << from << "-" << to << "\n" << log_;
    for (const fs::path& frame : frames)
      most = std::max(most, CountNear(kvl::test::LoadFrameShot(frame), x0, y0, x1, y1, legal));
    return most;
  };
  // The gate path's column (its left half, clear of the gates' model) from the gates (row 18,
  // height 205) up to the avenue's row (24, height 50), below the far cell the pointer stands on.
  EXPECT_EQ(squares(86, kPathStart, 300, 60, 332, 200), 0);
  EXPECT_GT(squares(kPathStart + 4, kPathLaid - 1, 300, 60, 332, 200), 2000);
  EXPECT_EQ(squares(kPathLaid + 4, kPathLaid + 10, 300, 60, 332, 200), 0);
  // The queue's cells from the ride's entrance (41,22) up to the avenue, left of the cash: none
  // while the ride is being placed, the queue's squares while the pointer rests on the avenue.
  EXPECT_EQ(squares(kQueueStart - 6, kQueueStart + 3, 76, 40, 110, 92), 0);
  EXPECT_GT(squares(kQueueStart + 5, kQueueLaid - 1, 76, 40, 110, 92), 400);
}

// A path line's preview over a ride stands on the ride's roof on every cell of it, not only on the
// cell its object is listed on. The park is laid out as the first hour lays it; a click on the grass
// at (44,20) starts a path and the pointer rests on the Twister's eastern column (42,20), away from
// its middle: the line's squares on the grass show the legal placement's texture ("blue.tga"), and
// its square on the ride the refused one's ("red.tga", of a colour of its own), on the roof where
// the picture shows it; a square at the ground there would lie hidden under the roof.
TEST_F(FirstHour, APathsPreviewOverARidesFarCellStandsOnItsRoof) {
  constexpr int kStart = 152, kRest = 166, kEnd = 182;
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--move", At("200,140", kStart - 2), "--click", At("200,140", kStart), "--move",
                             At("135,140", kStart + 4), "--dump-every", "2"});
  ASSERT_EQ(Play(kEnd, input, "roof").exitCode, 0) << log_;
  const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "roof", kRest, kEnd + 1);
  ASSERT_FALSE(frames.empty()) << log_;
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frames.back());
  // The line's squares on the grass east of the ride, and its square on the roof's eastern part
  // (50 x 25 pixels), clear of the ride's top block and of the grass round the ride.
  const int grass = CountNear(shot, 150, 115, 235, 160, kvl::kit::DynamicTextureColour("blue.tga"));
  const int roof = CountNear(shot, 100, 100, 150, 125, kvl::kit::DynamicTextureColour("red.tga"));
  std::printf("the path line's preview: %d legal pixels on the grass, %d refused pixels on the roof\n", grass, roof);
  EXPECT_GT(grass, 1000) << frames.back();
  EXPECT_GT(roof, 50 * 25 * 6 / 10) << frames.back();
}

// A path laid again over the avenue's cell where the flat ride's queue ends (41,24) meets that queue,
// which leads onto it: the join is heard there, as when the queue was laid onto the avenue. The kit's
// park is given the tools' join sound; the park is laid out as the first hour lays it, then a path is
// laid along the avenue's row from the grass west of it (39,24) over that cell to (43,24), and the
// device plays the join's sample again in the passes after that line, where no other sound of the
// park plays it.
TEST_F(FirstHour, APathLaidOverTheQueuesEndIsHeardJoiningIt) {
  constexpr int kPathStart = 152, kLaid = 158, kEnd = 185;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddQueueJoinSound(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoTheLaidOutPark();
  // A path from the grass east of the avenue (54,24) along it to (42,24).
  input.insert(input.end(), {"--move", At("565,50", kPathStart - 2), "--click", At("565,50", kPathStart), "--move",
                             At("170,50", kLaid - 3), "--click", At("170,50", kLaid), "--move",
                             At("320,300", kLaid + 3), "--key", At("esc", kLaid + 5)});
  capture_ = dir_ / "capture";
  const kvl::test::ChildResult r = Play(kEnd, input);
  capture_.clear();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int whenQueued = 0, afterLine = 0;
  for (const VoiceChunk& c : SampleChunks(dir_ / "capture", kvl::kit::QueueJoinSoundSample().data)) {
    whenQueued += c.voice && c.pass >= 126 && c.pass < kPathStart;
    afterLine += c.voice && c.pass >= kLaid;
  }
  std::printf("join sample chunks: %d as the queue was laid, %d after the path's line\n", whenQueued, afterLine);
  const std::string chunks = kvl::test::ReadFile(dir_ / "capture.log");
  EXPECT_GE(whenQueued, 1) << chunks;
  EXPECT_GE(afterLine, 1) << chunks;
}

// The park fence and the camcorder's choice of a ride. Only this run's park has the fence's pieces
// (in a colour of their own) and a Twister whose seat stands still on its roof. The park is laid out as the
// first hour lays it; the pointer rests on the Twister's roof, away from the cell its object is listed
// on, first with no tool up, then once C has taken up the camcorder; a click there takes the player
// on the ride.
TEST_F(FirstHour, TheFenceStandsAndTheCamcorderTakesARideFromAnyCellOfIt) {
  constexpr int kPointed = 144, kCamcorder = 150, kRoof = 160, kClick = 176, kEnd = 200;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkFence(kit);
  kvl::kit::AddParkSeatedTwister(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--dump-every", "2", "--move", At("120,140", kPointed), "--key", At("c", kCamcorder),
                             "--move", At("100,160", kCamcorder + 4), "--move", At("120,140", kRoof), "--click",
                             At("120,140", kClick), "--move", At("300,300", kClick + 4)});
  ASSERT_EQ(Play(kEnd, input, "camcorder", "opengl").exitCode, 0) << log_;
  const auto last = [&](int from, int to) {
    const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "camcorder", from, to);
    return frames.empty() ? kvl::test::FrameShot{} : kvl::test::LoadFrameShot(frames.back());
  };
  const kvl::test::FrameShot pointed = last(kPointed + 2, kCamcorder), roof = last(kRoof + 4, kClick),
                             ridden = last(kClick + 6, kEnd + 1);
  ASSERT_EQ(pointed.w, 640) << log_;
  ASSERT_EQ(roof.w, 640) << log_;
  ASSERT_EQ(ridden.w, 640) << log_;

  // The help strip names the ride under the pointer, in the camcorder as with no tool up.
  EXPECT_EQ(TextAt(pointed, u"Ride: The Twister", 160, 440, 480, 480).size(), 1u);
  EXPECT_EQ(TextAt(roof, u"Ride: The Twister", 160, 440, 480, 480).size(), 1u);
  EXPECT_TRUE(TextAt(roof, u"Choose a ride", 160, 440, 480, 480).empty());

  // The click rides it: the view stands on the Twister's roof, whose grey fills the lower part of the
  // picture, where from the park's camera the roof is a small part of it.
  const auto roofGrey = [](const kvl::test::FrameShot& f) {
    int n = 0;
    for (int y = 360; y < 480; y += 4)
      for (int x = 0; x < 640; x += 4) {
        const uint8_t* p = f.At(x, y);
        n += p[0] > 180 && p[0] < 215 && p[1] == p[0] && p[2] == p[0];
      }
    return n;  // of 4,800
  };
  EXPECT_LT(roofGrey(roof), 400);
  EXPECT_GT(roofGrey(ridden), 4000);

  // The fence stands round the park: its 41 pieces wear their meshes, and from the park's camera
  // its pieces by the gates show in its teal, as lit (the map panel's marks, bottom left, left out).
  EXPECT_EQ(After(log_, "debug: park fence: ").rfind("41 pieces in the track layer, 41 with a mesh, 41 linked, ", 0), 0u)
      << log_;
  int fence = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t* p = pointed.At(x, y);
      fence += !(x < 140 && y > 300) && p[0] < 40 && p[1] > 60 && std::abs(p[1] - p[2]) < 12;
    }
  EXPECT_GT(fence, 2000);
}

// The kit's own Twister carries a rider: on the park as kvl_kit_write writes it, laid out as the
// first hour lays it, C takes up the camcorder and a click on the Twister's roof takes the player on
// the ride, seated on its top. The view then stands on the top, whose green fills the lower part of
// the picture, and is carried with it along the roof and back: the near edge of the avenue beyond
// the roof moves to and fro across the picture from one frame to the next.
TEST_F(FirstHour, TheKitsTwisterCarriesTheCamcordersRiderOnItsTop) {
  constexpr int kCamcorder = 150, kRoof = 160, kClick = 176, kEnd = 240;
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--dump-every", "4", "--move", At("120,140", kCamcorder - 6), "--key", At("c", kCamcorder),
                             "--move", At("100,160", kCamcorder + 4), "--move", At("120,140", kRoof), "--click",
                             At("120,140", kClick), "--move", At("300,300", kClick + 4)});
  ASSERT_EQ(Play(kEnd, input, "ride").exitCode, 0) << log_;
  ASSERT_NE(log_.find("debug: riding ride "), std::string::npos) << "the click did not take the player on the Twister:\n"
                                                                  << log_;
  const std::vector<fs::path> before = FramesBetween(log_, dir_ / "ride", kRoof, kClick);
  const std::vector<fs::path> riding = FramesBetween(log_, dir_ / "ride", kClick + 4, kEnd + 1);
  ASSERT_FALSE(before.empty()) << log_;
  ASSERT_GE(riding.size(), 10u) << log_;
  // The top's green, as lit: of 4,800 points in the picture's lower quarter.
  const auto topGreen = [](const kvl::test::FrameShot& f) {
    int n = 0;
    for (int y = 370; y < 480; y += 4)
      for (int x = 0; x < 640; x += 4) {
        const uint8_t* p = f.At(x, y);
        n += p[1] > 100 && p[0] * 5 < p[1] * 4 && p[2] < 60;
      }
    return n;
  };
  // The first point of the laid path's sand (its colour as lit: red over green over blue) along a
  // row just beyond the roof, or -1.
  const auto pathFrom = [](const kvl::test::FrameShot& f) {
    for (int x = 0; x < 640; ++x) {
      const uint8_t* p = f.At(x, 313);
      if (p[0] > 140 && p[0] > p[1] + 10 && p[1] > p[2] + 30) return x;
    }
    return -1;
  };
  EXPECT_LT(topGreen(kvl::test::LoadFrameShot(before.back())), 2000) << before.back();
  int lowest = 640, highest = -1;
  std::string seen;
  for (const fs::path& frame : riding) {
    const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
    EXPECT_GT(topGreen(shot), 4000) << frame;
    const int x = pathFrom(shot);
    seen += std::to_string(x) + " ";
    if (x < 0) continue;
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
  }
  std::printf("riding the Twister, the avenue's edge stood at %s\n", seen.c_str());
  EXPECT_GT(highest - lowest, 100) << seen;
}

// A rider's scrolling moves the park view they come back to. The park is laid out as the first hour
// lays it, with a Twister to ride from a seat on its roof; C and a click on its roof take the player on the
// ride, keypad 8 (scroll forward) is held for four passes on it, and Escape leaves it. The park view
// the ride was boarded from is logged, and the view the level is left with lies well away from it.
TEST_F(FirstHour, ARidersScrollingMovesTheParkViewTheyComeBackTo) {
  constexpr int kPointed = 144, kCamcorder = 150, kRoof = 160, kClick = 176, kScroll = 186, kLeave = 196, kEnd = 204;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkSeatedTwister(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--move", At("120,140", kPointed), "--key", At("c", kCamcorder), "--move",
                             At("100,160", kCamcorder + 4), "--move", At("120,140", kRoof), "--click",
                             At("120,140", kClick), "--move", At("300,300", kClick + 4), "--hold",
                             "Keypad 8@" + std::to_string(kScroll) + "-" + std::to_string(kScroll + 4), "--key",
                             At("esc", kLeave)});
  ASSERT_EQ(Play(kEnd, input).exitCode, 0) << log_;
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  const std::string boarded = After(log_, "debug: riding ride ");
  ASSERT_EQ(std::sscanf(boarded.c_str(), "%*d, the park view looking at %f, %f", &x0, &z0), 2) << log_;
  ASSERT_EQ(std::sscanf(After(log_, "debug: camera left looking at ").c_str(), "%f, %f", &x1, &z1), 2) << log_;
  const float moved = std::hypot(x1 - x0, z1 - z0);
  std::printf("the park view moved %.2f units while the player rode (%.2f, %.2f to %.2f, %.2f)\n", moved, x0, z0,
              x1, z1);
  EXPECT_GT(moved, 20.0f);
}

// A walker who rides keeps the walker's place. The park is laid out as the first hour lays it, with
// a Twister to ride from its seat; C and a click on the avenue at the ride's queue (40,24) start
// walking there, facing up the picture, and the back key held walks down the queue into the ride's
// entrance (40,22), which takes the walker on the ride. Keypad 8 (scroll forward) is held on the
// ride as well, where it scrolls the park view behind a rider, and Escape leaves the ride: the walker
// steps off at the ride's exit (42,21), found from the entrance the walker stood on.
TEST_F(FirstHour, AWalkerRidingStepsOffAtTheRidesExit) {
  constexpr int kCamcorder = 150, kStart = 156, kWalk = 160, kScroll = 190, kLeave = 206, kEnd = 214;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkSeatedTwister(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--move", At("80,50", kCamcorder - 4), "--key", At("c", kCamcorder), "--move",
                             At("80,50", kStart - 2), "--click", At("80,50", kStart), "--move",
                             At("320,240", kStart + 2), "--hold",
                             "down@" + std::to_string(kWalk) + "-" + std::to_string(kLeave - 2), "--hold",
                             "Keypad 8@" + std::to_string(kScroll) + "-" + std::to_string(kLeave - 2), "--key",
                             At("esc", kLeave)});
  ASSERT_EQ(Play(kEnd, input).exitCode, 0) << log_;
  float x = 0, z = 0;
  ASSERT_EQ(std::sscanf(After(log_, "debug: riding ride ").c_str(), "%*d, the park view looking at %f, %f", &x, &z), 2)
      << "the walker never boarded the ride:\n"
      << log_;
  EXPECT_EQ(static_cast<int>(x / 10), 40) << log_;
  EXPECT_EQ(static_cast<int>(z / 10), 22) << log_;
  const size_t off = log_.find("debug: first-person walker off the ride at its exit ");
  std::printf("the walker %s\n", off == std::string::npos ? "never stepped off at the ride's exit"
                                                           : log_.substr(off + 7, log_.find('\n', off) - off - 7).c_str());
  EXPECT_NE(log_.find("debug: first-person walker off the ride at its exit (42, 21)"), std::string::npos) << log_;
}

// Riders walk on a ride's surface. Only this run's Twister walks its riders on and off between two
// walk nodes 4 units above its base (its script asks for the ride's surface, not the nodes' height);
// its box has no walkable face, so its surface is its base: the riders, walking and standing through
// the run, are drawn there and never up at the nodes. The same park with a ramp on the Twister's base
// node, a sloping face its file does not flag walkable: the riders walk up it and stand on it, 1.5
// above the base under the second node, still well below the nodes.
TEST_F(FirstHour, RidersWalkOnTheRidesSurface) {
  constexpr int kOpen = 184, kEnd = 282;
  for (const bool ramp : {false, true}) {
    SCOPED_TRACE(ramp ? "with the ramp" : "on the flat base");
    kvl::kit::GameData kit = kvl::kit::PlayablePark();
    kvl::kit::AddParkWalkingTwister(kit, ramp);
    WriteThePark(kit);
    std::vector<std::string> input = IntoThePark();
    const std::vector<std::string> build = BuildThePark();
    input.insert(input.end(), build.begin(), build.end());
    JoinTheRidesExit(input);
    input.insert(input.end(), {"--hold", "ctrl@182-188", "--key", "o@" + std::to_string(kOpen), "--key", "Keypad +@190",
                               "--key", "Keypad +@192", "--key", "Keypad +@194", "--key", "Keypad +@196"});
    ASSERT_EQ(Play(kEnd, input, "", "opengl", "500000").exitCode, 0) << log_;
    unsigned customers = 0, taken = 0;
    const std::string tally = After(log_, "debug: attraction " + std::to_string(kvl::kit::kParkFlatRide) + ": ");
    ASSERT_EQ(std::sscanf(tally.c_str(), "%u customers, %u taken", &customers, &taken), 2) << log_;
    EXPECT_GT(customers, 0u) << tally;
    unsigned drawn = 0;
    float highest = -1;
    const std::string walkers = After(log_, "debug: ride-script walkers drawn ");
    ASSERT_EQ(std::sscanf(walkers.c_str(), "%u times, the highest %f above", &drawn, &highest), 2) << log_;
    EXPECT_GT(drawn, 20u) << walkers;
    if (ramp) {
      EXPECT_GT(highest, 1.4f) << walkers;
      EXPECT_LT(highest, 1.6f) << walkers;
    } else {
      EXPECT_LT(highest, 0.5f) << walkers;
    }
    std::printf("%s, the Twister had %u customers; its walkers %s\n", ramp ? "with the ramp" : "on the flat base",
                customers, walkers.substr(0, walkers.find('\n')).c_str());
  }
}

// A ride's lamp lights it. The built park twice, from the same input: with the plain Twister, and
// with one whose lamp (a light data node riding just above its sliding top) its script colours
// magenta. The frames of the two runs differ only where the lamp shines: the top and the roof round
// it come out brighter and redder-bluer, and nothing comes out darker.
TEST_F(FirstHour, ARidesLampLightsItsTop) {
  constexpr int kFrom = kParkBuilt + 4, kEnd = kFrom + 24;
  std::vector<std::string> input = IntoTheLaidOutPark();
  ASSERT_EQ(Play(kEnd, input, "plain").exitCode, 0) << log_;
  const std::vector<fs::path> plain = FramesBetween(log_, dir_ / "plain", kFrom, kEnd);
  // The folder kvl_kit_write makes (the frame's pictures in it) with the lamp added, so that the two
  // runs differ by the lamp alone.
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddParkFrameMeshes(kit);
  kvl::kit::AddParkLitTwister(kit, 100, 0, 100);
  WriteThePark(kit);
  ASSERT_EQ(Play(kEnd, input, "lit").exitCode, 0) << log_;
  const std::vector<fs::path> lit = FramesBetween(log_, dir_ / "lit", kFrom, kEnd);
  ASSERT_GE(plain.size(), 10u) << log_;
  ASSERT_EQ(lit.size(), plain.size()) << log_;
  int lighter = 0, darker = 0, most = 0;
  for (size_t k = 0; k < plain.size(); ++k) {
    const kvl::test::FrameShot a = kvl::test::LoadFrameShot(plain[k]), b = kvl::test::LoadFrameShot(lit[k]);
    ASSERT_EQ(a.w, 640) << plain[k];
    ASSERT_EQ(b.w, 640) << lit[k];
    int frame = 0;
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x) {
        const uint8_t *p = a.At(x, y), *q = b.At(x, y);
        const int gain = (q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]);
        if (gain > 30 && q[0] >= p[0] && q[2] >= p[2]) ++frame;
        darker += gain < -30;
      }
    lighter += frame > 20;
    most = std::max(most, frame);
  }
  std::printf("the lamp lit %d of %zu frames, at most %d pixels; %d pixels darker\n", lighter, plain.size(), most,
              darker);
  EXPECT_EQ(lighter, static_cast<int>(plain.size())) << most;
  EXPECT_GT(most, 100);
  EXPECT_EQ(darker, 0);
}

// A far pylon is picked where its post is drawn. On the closed loop, in the view it was built in
// (no walk on), the multi-delete tool takes the first pylon (42,28) by its post as one end and the
// third (43,34), far up the picture, by its post as the other: its post, one unit across, is a pixel
// or two wide there. The run between them goes and the track lies broken open.
TEST_F(FirstHour, AFarPylonIsPickedByItsPost) {
  constexpr int kLoopClosed = 330, kMultiTool = 338, kFirstEnd = 346, kSecondEnd = 358, kEnd = 370;
  constexpr int kMultiButton = 33;
  std::vector<std::string> input = TheCoasterClosedBefore(kLoopClosed);
  auto click = [&input](const std::string& at, int pass) { ClickOn(input, at, pass); };
  click(CoasterButton(kMultiButton), kMultiTool);
  click("66,205", kFirstEnd);
  input.insert(input.end(), {"--move", At("320,300", kFirstEnd + 3)});
  click("187,44", kSecondEnd);
  input.insert(input.end(), {"--move", At("320,250", kSecondEnd + 3)});
  ASSERT_EQ(Play(kEnd, input, "", "opengl", "250000", 200).exitCode, 0) << log_;
  const CoasterTrack track = TrackOf(log_);
  ASSERT_EQ(track.read, 5) << log_;
  EXPECT_EQ(track.braces, 9u) << track.line;
  EXPECT_EQ(track.pylons, 9u) << track.line;
  EXPECT_STREQ(track.state, "broken open") << track.line;
}

// Raised ground in the park's picture. The kit's park, and the same park with a block of its
// ground (corners 44 to 50 of rows 24 to 28, beyond the gates and left of their model) raised 8
// units, each seen from the gates once Home has brought the view there: over the block and the
// land round it the picture is ground, no sky, and the raised block is drawn where the flat
// ground was.
TEST_F(FirstHour, RaisedGroundIsDrawnWhole) {
  const std::vector<std::string> input = [] {
    std::vector<std::string> in = IntoThePark();
    in.insert(in.end(), {"--move", "300,220@80", "--move", "320,240@82", "--key", "home@84"});
    return in;
  }();
  // The last frame, taken with the view at rest at the gates.
  auto shot = [&](const std::string& frames) {
    const kvl::test::ChildResult r = Play(96, input, frames);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<fs::path> dumped = kvl::test::DumpedFrames(dir_ / frames);
    EXPECT_FALSE(dumped.empty()) << log_;
    return dumped.empty() ? kvl::test::FrameShot{} : kvl::test::LoadFrameShot(dumped.back());
  };
  const kvl::test::FrameShot flat = shot("flat");
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddKitRaisedGround(kit, {44, 24, 50, 28, 8.0f});
  WriteThePark(kit);
  const kvl::test::FrameShot raised = shot("raised");
  ASSERT_EQ(flat.w, 640);
  ASSERT_EQ(raised.w, 640);
  // The area beyond the gates, clear of the interface's panels and of the gates' model.
  constexpr int kX0 = 150, kY0 = 0, kX1 = 330, kY1 = 200;
  const auto grass = [](const uint8_t* p) { return p[1] > p[0] + 20 && p[1] > p[2] + 20; };
  int grassFlat = 0, grassRaised = 0, moved = 0;
  for (int y = kY0; y < kY1; ++y)
    for (int x = kX0; x < kX1; ++x) {
      grassFlat += grass(flat.At(x, y));
      grassRaised += grass(raised.At(x, y));
      moved += std::memcmp(flat.At(x, y), raised.At(x, y), 3) != 0;
    }
  const int area = (kX1 - kX0) * (kY1 - kY0);
  std::printf("ground pixels beyond the gates: %d flat, %d raised of %d; %d changed\n", grassFlat, grassRaised, area,
              moved);
  // The pointer and the hint's letters are all that is not ground.
  EXPECT_GT(grassFlat, area * 99 / 100);
  EXPECT_GT(grassRaised, area * 99 / 100);
  EXPECT_GT(moved, area / 10);
}


// Litter shows where it lies. The kit's litter sprite holds one picture a kind, each in a colour of
// its own; with the cheat keys on (Shift+Ctrl+Alt+C) a visitor's vomit (Shift+V) and a stink bomb
// (Shift+Alt+B, the debug keys' bomb) are dropped at the pointer on the gate path, at (47,20) and
// (47,22): each is drawn in its kind's colour in the frames after.
TEST_F(FirstHour, DroppedLitterIsDrawnInItsKindsPicture) {
  constexpr int kEnd = 150, kDropped = 110, kParkBottom = 350;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddLitterSprites(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "320,140@80", "--hold", "ctrl@88-94", "--hold", "alt@88-94", "--hold",
                             "shift@88-94", "--key", "c@91", "--hold", "shift@96-100", "--key", "v@98", "--move",
                             "320,90@101", "--hold", "alt@102-106", "--key", "b@104", "--move", "300,300@108",
                             "--dump-every", "2", "--dump-limit", "200"});
  const kvl::test::ChildResult r = Play(kEnd, input, "litter");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "litter", kDropped, kEnd + 1);
  ASSERT_GE(frames.size(), 15u) << log_;
  int vomit = 0, bomb = 0;
  for (const fs::path& frame : frames) {
    const kvl::test::FrameShot f = kvl::test::LoadFrameShot(frame);
    vomit = std::max(vomit, CountNear(f, 0, 0, f.w, kParkBottom, kvl::kit::LitterSpriteColour(7)));
    bomb = std::max(bomb, CountNear(f, 0, 0, f.w, kParkBottom, kvl::kit::LitterSpriteColour(8)));
  }
  RecordProperty("vomit_pixels", vomit);
  RecordProperty("bomb_pixels", bomb);
  std::printf("litter drawn: %d pixels of vomit, %d of the stink bomb\n", vomit, bomb);
  EXPECT_GT(vomit, 0) << log_;
  EXPECT_GT(bomb, 0) << log_;
}

// The kit's entertainers have one costume. Two entertainers let in at the pointer by the cheat keys
// (Shift+Ctrl+Alt+C, then Shift+9 twice) wear costumes 0 and 1: the first is drawn in the kit's
// costume, the second, whose costume the data has no file for, is drawn as nobody, never in the
// first look of the sprite set after the entertainers' (the handyman's orange).
TEST_F(FirstHour, AnEntertainersCostumeBeyondHisSetIsNoOtherKindsLook) {
  constexpr int kEnd = 150, kSecond = 102, kParkBottom = 350;
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "320,140@80", "--hold", "ctrl@88-94", "--hold", "alt@88-94", "--hold",
                             "shift@88-94", "--key", "c@91", "--hold", "shift@96-106", "--key", "9@98", "--key",
                             "9@" + std::to_string(kSecond), "--move", "300,300@108", "--dump-every", "2", "--dump-limit", "200"});
  const kvl::test::ChildResult r = Play(kEnd, input, "costumes");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<fs::path> frames = FramesBetween(log_, dir_ / "costumes", kSecond + 6, kEnd + 1);
  ASSERT_GE(frames.size(), 15u) << log_;
  int entertainer = 0, handyman = 0;
  for (const fs::path& frame : frames) {
    const kvl::test::FrameShot f = kvl::test::LoadFrameShot(frame);
    entertainer += CountNear(f, 0, 0, f.w, kParkBottom, kvl::kit::EntertainerSpriteColour()) > 0;
    handyman = std::max(handyman, CountNear(f, 0, 0, f.w, kParkBottom, kvl::kit::HandymanSpriteColour()));
  }
  RecordProperty("frames_with_the_entertainer", entertainer);
  RecordProperty("handyman_pixels", handyman);
  EXPECT_GT(entertainer, 0) << log_;  // the first one, in his costume
  EXPECT_EQ(handyman, 0) << log_;     // nobody in the handyman's look
}

// A park saved with its flat ride's script, its ride-script module then damaged two ways (the
// module's header word; the object list's tag of its first script) and each loaded by a fresh start
// through the load panel: the load fails, and the log says why.
TEST_F(FirstHour, ADamagedRideScriptModuleSaysWhyItDoesNotLoad) {
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--key", "esc@146", "--click", kMenuSave + "@149", "--type", "1357@151", "--click",
                             kSaveOk + "@161"});
  ASSERT_EQ(Play(170, input).exitCode, 0) << log_;
  const fs::path save = Saves() / "1357.KVLS";
  ASSERT_TRUE(fs::exists(save)) << log_;
  const kvl::test::SaveFileParts parts = kvl::test::ReadSaveFile(save);
  ASSERT_FALSE(parts.stream.empty());
  size_t from = 0, to = 0;
  for (const kvl::test::SavedModule& m : kvl::test::SaveModulesOf(parts.stream))
    if (m.name == "ride scripts") from = m.from, to = m.to;
  ASSERT_LT(from + 4, to);
  ASSERT_EQ(std::string(parts.stream.begin() + static_cast<std::ptrdiff_t>(from),
                        parts.stream.begin() + static_cast<std::ptrdiff_t>(from + 4)),
            "RSSE");
  const std::string objects = "OBJ ";
  const auto firstList = std::search(parts.stream.begin() + static_cast<std::ptrdiff_t>(from),
                                     parts.stream.begin() + static_cast<std::ptrdiff_t>(to), objects.begin(), objects.end());
  ASSERT_NE(firstList, parts.stream.begin() + static_cast<std::ptrdiff_t>(to)) << "the park has ride scripts";
  const struct {
    size_t at;
    const char* said;
  } cases[] = {{from, "debug: RSSE: Load Fail - Missing header"},
               {static_cast<size_t>(firstList - parts.stream.begin()), "debug: RSSE: Load Fail - Object list missing"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<uint8_t> stream = parts.stream;
    stream[c.at + 2] ^= 0x20;
    std::string file(parts.head.begin(), parts.head.end());
    file += kvl::kit::CompressedBlock(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
    std::ofstream(save, std::ios::binary | std::ios::trunc) << file;
    // The start's own look at the last save refuses it and says so in a box, which the player
    // closes before opening the load panel and picking the same park from its row.
    std::vector<std::string> load = IntoThePark();
    load.insert(load.end(), {"--click", kBoxExit + "@70", "--key", "esc@80", "--click", kMenuLoad + "@83", "--click",
                             std::to_string(kRowX) + "," + std::to_string(kFirstRowY) + "@88", "--close", "88",
                             "--click", kBoxOk + "@96"});
    ASSERT_EQ(Play(110, load).exitCode, 0) << log_;
    const size_t box = log_.find("message box up: The saved park could not be loaded");
    ASSERT_NE(box, std::string::npos) << log_;
    EXPECT_NE(log_.rfind(c.said, box), std::string::npos) << log_;
    const size_t row = log_.find("scripted click: pointer to (" + std::to_string(kRowX) + ", " +
                                 std::to_string(kFirstRowY) + ")");
    ASSERT_NE(row, std::string::npos) << log_;
    EXPECT_NE(log_.find(c.said, row), std::string::npos) << log_;
    EXPECT_NE(log_.find("message box up: The saved park could not be loaded", row), std::string::npos) << log_;
  }
}

// A park saved with a flying-ride base added to its module, whose car is on its tour at a height of
// the park's own, or at one near the top of 32 bits that no flight reaches (a crafted file). Entering
// the park loads its last save: the first loads and its car flies on; the second is refused before
// anything of it runs, and the player is told.
TEST_F(FirstHour, AFlyingCarSavedAtAHeightNoFlightReachesIsRefused) {
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--key", "esc@112", "--click", kMenuSave + "@115", "--type", "1357@117", "--click",
                             kSaveOk + "@127"});
  ASSERT_EQ(Play(140, input).exitCode, 0) << log_;
  const fs::path save = Saves() / "1357.KVLS";
  const kvl::test::SaveFileParts parts = kvl::test::ReadSaveFile(save);
  ASSERT_FALSE(parts.stream.empty()) << log_;
  size_t from = 0;
  for (const kvl::test::SavedModule& m : kvl::test::SaveModulesOf(parts.stream))
    if (m.name == "flying rides") from = m.from;
  // The module: "FLY_", the started word, the base table's size and its 100 words, the fly zone and
  // the record size; no records, as the park has no flying ride.
  const size_t fly = from, table = fly + 12, records = fly + 452;
  ASSERT_GT(from, 0u);
  ASSERT_EQ(std::string(parts.stream.begin() + static_cast<std::ptrdiff_t>(fly),
                        parts.stream.begin() + static_cast<std::ptrdiff_t>(fly + 4)),
            "FLY_");
  const struct {
    int32_t z;
    bool refused;
  } cases[] = {{20000, false}, {0x7FFFF000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z);
    std::vector<uint8_t> stream = parts.stream;
    const uint32_t used = 0xFFFFFFFF;
    std::memcpy(stream.data() + table + 4, &used, 4);  // base 1
    FLYBASE base{};
    base.x = base.y = 60000;
    FLYBOY& car = base.cars[0];
    car.base = 1;
    car.state = FLY_TOUR;
    car.x = car.targetX = car.lastWaypointX = 60000;
    car.y = car.targetY = car.lastWaypointY = 60000;
    car.z = c.z;
    car.targetZ = car.lastWaypointZ = 14000;
    car.flightTimer = 1000000;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&base);
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(records), bytes, bytes + sizeof base);
    std::string file(parts.head.begin(), parts.head.end());
    file += kvl::kit::CompressedBlock(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
    std::ofstream(save, std::ios::binary | std::ios::trunc) << file;
    std::vector<std::string> enter = IntoThePark();
    if (c.refused) enter.insert(enter.end(), {"--click", kBoxExit + "@70"});
    ASSERT_EQ(Play(90, enter).exitCode, 0) << log_;
    const bool told = log_.find("1357.KVLS could not be loaded") != std::string::npos &&
                      log_.find("message box up: The saved park could not be loaded") != std::string::npos;
    EXPECT_EQ(told, c.refused) << log_;
    EXPECT_EQ(log_.find("flying ride 1: car 0 reaches a waypoint") != std::string::npos, !c.refused) << log_;
  }
}

// A damaged ride database: the kit's coaster with a "coaster.sam" that does not read. The park does
// not come up (it used to, with a coaster type nobody could build), and the game says which file is
// damaged.
TEST_F(FirstHour, ADamagedRideDatabaseKeepsTheParkFromComingUp) {
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kit.Sam("data:levels:jungle:Rides:Looper:coaster.sam").Line("sCoasterType", std::nullopt, {{"uiMaxTrains", "2x"}});
  WriteThePark(kit);
  Play(100, IntoThePark());
  EXPECT_NE(log_.find("debug: level left after 0 game turns"), std::string::npos) << log_;
  EXPECT_EQ(Count(log_, "advisor says line 1 at"), 0) << log_;  // no welcome to the park
  EXPECT_NE(log_.find(":coaster) (flags"), std::string::npos) << log_;  // the exit error, named
}

// The advisor's welcome, said as the park comes up, posts the screen tag of its line: the tag's text
// is formatted from the tag texts in the kit's words, and the park screen pins the tag, which the
// park saved just after keeps with its text.
TEST_F(FirstHour, TheAdvisorsWelcomePinsItsTag) {
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--key", "esc@112", "--click", kMenuSave + "@115", "--type", "1357@117", "--click",
                             kSaveOk + "@127"});
  ASSERT_EQ(Play(140, input).exitCode, 0) << log_;
  const int welcome = PassOfLine(log_, "advisor says line 1 at ");
  ASSERT_GT(welcome, 0) << log_;
  ASSERT_LT(welcome, 112) << log_;
  const std::string texts = kvl::test::ReadFile(Texts());
  EXPECT_NE(texts.find("1002\t6\tWelcome to your park!\n"), std::string::npos) << texts;
  size_t rows = 0;
  EXPECT_EQ(FillInsLookedUp(Texts(), &rows), std::vector<std::string>{});
  // The saved park's pinned tags follow its last module: the welcome's, kind 2, with its text.
  const kvl::test::SaveFileParts parts = kvl::test::ReadSaveFile(Saves() / "1357.KVLS");
  ASSERT_FALSE(parts.stream.empty()) << log_;
  std::string welcomeText;
  for (const char c : std::string("Welcome to your park!")) welcomeText += {c, '\0'};
  const std::string stream(parts.stream.begin(), parts.stream.end());
  const size_t text = stream.find(welcomeText);
  ASSERT_NE(text, std::string::npos) << "no tag saved";
  ASSERT_GE(text, 4u);
  uint32_t kind = 0;
  std::memcpy(&kind, stream.data() + text - 4, 4);
  EXPECT_EQ(kind, 2u);
}

// How many pixels of a dumped frame show message tags.
int TagPixelsOf(const fs::path& frame) {
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
  const kvl::kit::Rgba c = kvl::kit::kMessageTagColour;
  int count = 0;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) count += kvl::test::OfHue(shot.At(x, y), c.r, c.g, c.b);
  return count;
}

// The tag that the tag panel shows pulses while the panel is out: it swells by two units a side for
// three steps and shrinks back as far, again and again, so the screen area it covers grows by about
// two fifths and comes back, and never falls below its own.
TEST_F(FirstHour, TheShownTagPulsesWhileItsPanelIsOut) {
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddMessageTagModel(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoThePark();
  // The welcome's tag is pinned on the aerial by then; a click on it slides the tag panel out.
  input.insert(input.end(), {"--click", "36,293@100", "--move", "320,60@102"});
  ASSERT_EQ(Play(160, input, "frames").exitCode, 0) << log_;
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "frames");
  ASSERT_GE(frames.size(), 165u);
  const int resting = TagPixelsOf(frames[99]);
  ASSERT_GT(resting, 200) << "no tag pinned";
  int largest = 0, swells = 0;
  bool swollen = false;
  for (size_t i = 112; i < frames.size(); ++i) {
    const int shown = TagPixelsOf(frames[i]);
    EXPECT_GE(shown, resting) << frames[i];
    largest = std::max(largest, shown);
    const bool now = shown * 10 >= resting * 13;
    swells += now && !swollen;
    swollen = now;
  }
  EXPECT_GE(largest * 10, resting * 13) << largest << " pixels at most, " << resting << " at rest";
  EXPECT_GE(swells, 3);
}

// How many pixels of a dumped frame show the sparkle of a tag about to go.
int SparklePixelsOf(const fs::path& frame) {
  const kvl::test::FrameShot shot = kvl::test::LoadFrameShot(frame);
  const kvl::kit::Rgba c = kvl::kit::kTagSparkleSpecks;
  int count = 0;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) {
      const uint8_t* p = shot.At(x, y);
      count += std::abs(p[0] - c.r) < 20 && std::abs(p[1] - c.g) < 20 && std::abs(p[2] - c.b) < 20;
    }
  return count;
}

// The welcome's tag sparkles in its last five seconds (from some 25 seconds after it was pinned,
// near pass 312 on a 100 ms clock). The player has put the park's panels away (F3) long before:
// the sparkle starts hidden with its tag, and the park shows none of it until the panels come back
// (F3 again), when it shows at once over the tag, until the tag goes.
TEST_F(FirstHour, ATagsSparkleWaitsWhileThePanelsAreAway) {
  constexpr int kAway = 100, kBack = 340, kEnd = 370;
  kvl::kit::GameData kit = kvl::kit::PlayablePark();
  kvl::kit::AddTagSparkle(kit);
  WriteThePark(kit);
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "320,200@90", "--key", "F3@" + std::to_string(kAway), "--key",
                             "F3@" + std::to_string(kBack), "--dump-every", "4"});
  ASSERT_EQ(Play(kEnd, input, "frames").exitCode, 0) << log_;
  const std::vector<fs::path> away = FramesBetween(log_, dir_ / "frames", kAway + 2, kBack),
                              back = FramesBetween(log_, dir_ / "frames", kBack + 2, kBack + 12);
  ASSERT_GE(away.size(), 50u) << log_;
  ASSERT_GE(back.size(), 2u) << log_;
  for (const fs::path& frame : away) EXPECT_EQ(SparklePixelsOf(frame), 0) << frame;
  for (const fs::path& frame : back) EXPECT_GT(SparklePixelsOf(frame), 50) << frame;
}


}  // namespace
