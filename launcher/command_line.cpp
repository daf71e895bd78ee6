/*
 * Turns the program's arguments into settings by looking each one up in a table of names and
 * handlers. Parse walks argv from left to right, hands each handler its value through a
 * ParseState, and stops at the first answer other than kGoOn, which becomes the exit code.
 * Handlers write to the state's two records, and some also write to run-wide switches that live
 * outside them. CheckCommandLine makes the same walk over throwaway records with checkOnly set, so
 * a handler that touches a switch or the log must test that flag first. Repeated scripted-input
 * options add up, while plain settings keep the last value.
 */
#include "launcher/command_line.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/config.h"
#include "base/log.h"
#include "host/language_pack.h"
#include "launcher/program.h"
#include "launcher/window_script.h"
#include "platform/renderer_choice.h"
#include "platform/scripted_input.h"

namespace kvl::launcher {

namespace {

// Printed by the usage text's %zu, which needs a size_t argument; another type here would need
// another conversion there.
constexpr size_t kLogKeptMegabytes = 5;

// This is a printf format, not plain text: PrintUsage fills the %s with the program name and the
// %zu with the megabytes, in that order. A literal percent sign added here must be doubled, and a
// new conversion needs its argument in PrintUsage.
const char kUsage[] =
    "usage: %s [options]\n"
    "  --game DIR     the installed game (the folder that holds its \"data\" folder); without it\n"
    "                 and without KVL_GAME_DIR the launcher window opens\n"
    "  --play E       play an edition of the data folder without the launcher window:\n"
    "                 us, eur, us-pc or eur-pc\n"
    "  --from-launcher DIR  started by the launcher window's Play: work in DIR\n"
    "  --game-app-test E  test the game application of edition us or eur\n"
    "  --import PATH [PATH ...]  import discs, disc images, installers, archives or\n"
    "                 folders into the data folder, then exit: 0 when the import ran to its\n"
    "                 end and the us, eur and saffron editions are complete, else 1 (the\n"
    "                 game cannot be played yet; the log names what each edition misses).\n"
    "                 No real disc completes one yet: the built-in manifest holds no real\n"
    "                 digests, so a real disc's files match none and the import says\n"
    "                 \"Nothing new: no file of the game was found.\"\n"
    "  --verify       check the data folder's editions again, then exit\n"
    "  --no-preload   do not read the game's first files ahead while the launcher window shows\n"
    "  --window-click X,Y@F  click the launcher window at point X,Y on drawn frame F (from 1);\n"
    "                 the launcher window opens 925 x 685 points\n"
    "  --window-wheel X,Y,NOTCHES@F  turn the wheel over the launcher window on frame F\n"
    "                 (below 0 turns down)\n"
    "  --window-drop PATH@F  drop a file or folder on the launcher window on frame F; it is\n"
    "                 let go before frame F + 15\n"
    "  --window-wait TEXT@F  hold the launcher window's script at frame F until a line that\n"
    "                 the window or its update check logs holds TEXT (at most 120 s): a\n"
    "                 test's wait for a script or a thread\n"
    "  --window-size WxH  the launcher window's size in points, at least 880 x 520\n"
    "  --data DIR     the launcher's data folder (default: the per-user folder SDL names for\n"
    "                 the launcher)\n"
    "  --write-icon FILE  write the program's icon, a \".ico\" file when the name ends in .ico,\n"
    "                 else PNG, then exit\n"
    "  --user DIR     the folder for saves and settings\n"
    "  --packs DIR    the folder of asset packs laid over the game\n"
    "  --language NAME  the game's language: English, French, German, Spanish, Swedish,\n"
    "                 Italian, Dutch, Polish, Danish, Japanese, TraditionalChinese,\n"
    "                 SimplifiedChinese, Thai, Korean, Hebrew or American, in any case\n"
    "  --language-root DIR  the folder that holds the lang/NAME language packs\n"
    "  --edition E    vla or kvl\n"
    "  --vla, --eur   the same as --edition vla and --edition kvl\n"
    "  --windowed     play in a window, not full screen\n"
    "  --renderer R   opengl or vulkan\n"
    "  --resolution WxH  the game size: 512x384, 640x480, 800x600, 1024x768, 1280x1024,\n"
    "                 1600x1200, 2048x1536, 2560x1920, 3200x2400, 4096x3072 or an exact size\n"
    "                 (default: the size last saved from the game's Options panel, else\n"
    "                 4096x3072)\n"
    "  --aspect W:H   the screen's shape, no narrower than 4:3 and no wider than 4:1 (default:\n"
    "                 the nearest of 4:3, 16:10 and 16:9 to the screen's own)\n"
    "  --no-intro     skip the logo films, the intro film and the lobby\n"
    "  --frames N     stop after N passes of the game's main loop\n"
    "  --click X,Y@N  click at game pixel X,Y on pass N (from 1)\n"
    "  --drag X0,Y0-X1,Y1@N[/STEPS]  drag from X0,Y0 to X1,Y1 from pass N in STEPS moves\n"
    "                 (8 by default)\n"
    "  --move X,Y@N   move the pointer to X,Y on pass N\n"
    "  --rclick X,Y@N right-click at X,Y on pass N\n"
    "  --wheel DX,DY@N  turn the wheel by DX,DY on pass N\n"
    "  --cam-drag B:DX,DY@N[/STEPS]  drag the camera with button B (0 left, 1 right,\n"
    "                 2 middle) by DX,DY pixels\n"
    "  --pad ACTION@N attach, detach, AXIS=VALUE or BUTTON=1 of a virtual gamepad on pass N\n"
    "  --key NAME@N   press a key on pass N and let it go on pass N + 1 (esc, return, space,\n"
    "                 tab, cmd, ctrl, shift, option or an SDL key name)\n"
    "  --hold NAME@N-M  hold a key from pass N to pass M\n"
    "  --close N      ask the game window to close on pass N, as its close button does\n"
    "  --capture-wait N[-M]  begin pass N (each pass from N to M) only once the sound device\n"
    "                 has played every sound up to the game's clock, or one pass further than\n"
    "                 it had (at most 60 s a pass): a test's wait for what a sound capture\n"
    "                 (KVL_SOUND_CAPTURE) on the fixed clock holds\n"
    "  --type TEXT@N  type TEXT from pass N (\\r types a carriage return); the log keeps only\n"
    "                 its length\n"
    "  --type-env VAR@N  type the value of environment variable VAR from pass N; the log\n"
    "                 keeps only its length\n"
    "  --no-movies    play no films\n"
    "  --mute         play no sound\n"
    "  --online-server HOST  the online service's server\n"
    "  --display D    the display to open the windows on\n"
    "  --no-fit       draw the game into the window directly instead of scaling it\n"
    "  --background   open behind other windows, never full screen, never take the focus\n"
    "  --dump-frames DIR  save frames as frame-NNNN.bmp, the first 200, and the launcher\n"
    "                 window's as launcher-frame-NNNN.bmp\n"
    "  --dump-every N save every Nth frame\n"
    "  --dump-limit N save at most N frames\n"
    "  --stub-abort   stop at the first call that has no implementation yet\n"
    "  --stub-trace   log every call that has no implementation yet\n"
    "  --version      print the version and exit\n"
    "  --check-updates  ask the release service once, print the answer, exit 0\n"
    "\n"
    "Every run's log is also written to logs/launcher.log in the data folder, one file that each run adds to\n"
    "(the newest %zu MB are kept), under a header with the run's number, the launcher's version, the system\n"
    "and the hardware: a bug report attaches the file that the About box's Export logs saves\n";

// What a handler may read and write during one walk. The two references decide whether a value is
// kept: ParseCommandLine binds them to the caller's options and the live configuration,
// CheckCommandLine to locals that vanish when it returns. The initialisers there list the members
// by position, so a change of order here must be made there too.
struct ParseState {
  StartupOptions& options;
  Config& config;
  int argc;
  char** argv;
  int index;  // the option's position; options that take more than their value move it on
  // The option as it was typed, for handlers that serve two options and must name the right one in
  // their message.
  const char* option;
  // Only checking: the values are read into scratch records and no run-wide switch is set.
  bool checkOnly = false;
};

// Answered by an option's handler: kGoOn, or the run's exit code.
using Handler = int (*)(ParseState& state, const char* value);

// One row of the option table. With takesValue false the handler is called with a null value, so
// such a handler must not read it.
struct Option {
  const char* name;
  bool takesValue;
  Handler handle;
};

// Decimal number as atoi reads it (no number gives 0), kept inside the int range.
int ReadDecimal(const char* text) {
  // strtoll stops at the first character that is no digit, so "12abc" gives 12, and it stays at
  // its own limits on overflow. The two tests then bring the result into int: "3000000000" gives
  // INT_MAX instead of a wrapped negative number.
  const long long value = strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Text before the last '@' and the decimal number after it; false when there is no '@'.
bool SplitAtPass(const char* value, std::string& head, int& pass) {
  // Searching from the end lets the text itself hold an '@': "a@b@3" splits into "a@b" and 3. With
  // nothing readable after the '@' the pass is 0, which the callers refuse because they count from
  // 1. When there is no '@' neither output is written.
  const char* at = strrchr(value, '@');
  if (!at) return false;
  head.assign(value, at);
  pass = ReadDecimal(at + 1);
  return true;
}

// The message is used as a format and must hold exactly one %s, for the refused value. Answering 2
// lets a handler log and give the exit code in one return statement.
int Refuse(const char* message, const char* value) {
  LogRawF(message, value);
  return 2;
}

// The flag is kept beside the folder so that later code can tell that the option was given without
// judging the folder's text.
int Game(ParseState& s, const char* v) {
  s.config.gameFolder = v;
  s.options.gameGiven = true;
  return kGoOn;
}

int Data(ParseState& s, const char* v) {
  s.options.dataFolder = v;
  return kGoOn;
}

int Play(ParseState& s, const char* v) {
  const std::string_view e = v;
  if (e != "us" && e != "eur" && e != "us-pc" && e != "eur-pc")
    return Refuse("launcher: --play wants us, eur, us-pc or eur-pc: %s\n", v);
  s.options.playEdition = v;
  return kGoOn;
}

// gFromLauncher is a run-wide switch, not part of the state's records, so the checking walk has to
// leave before the assignment.
int FromLauncher(ParseState& s, const char* v) {
  if (s.checkOnly) return kGoOn;
  gFromLauncher = v;
  return kGoOn;
}

int GameAppTest(ParseState& s, const char* v) {
  s.options.gameAppTest = v;
  return kGoOn;
}

// Takes a list where other options take one value. The first path is v, at index + 1, and is taken
// even if it starts with a dash; the loop looks at index + 2 and stops at the next argument that
// does. With --import at 3, then A, B and --verify, B at 5 is added and index becomes 4, so Parse
// continues from 5 and its next step reads --verify at 6.
int Import(ParseState& s, const char* v) {
  s.options.importPaths.emplace_back(v);
  while (s.index + 2 < s.argc && s.argv[s.index + 2][0] != '-') {
    s.options.importPaths.emplace_back(s.argv[s.index + 2]);
    ++s.index;
  }
  return kGoOn;
}

int Verify(ParseState& s, const char*) {
  s.options.verify = true;
  return kGoOn;
}

// Accepted so that its value is stepped over and the walk goes on; the value itself only reaches a
// log line. The checking walk skips that line because it runs before the log is made.
int Program(ParseState& s, const char* v) {
  if (s.checkOnly) return kGoOn;
  Log("launcher: --program %s is not used", v);
  return kGoOn;
}

int NoPreload(ParseState& s, const char*) {
  if (s.checkOnly) return kGoOn;
  gNoPreload = true;
  return kGoOn;
}

// The value is tested before checkOnly is looked at, so the checking walk refuses the same text as
// the real one and differs only in not queueing the click. The wheel, drop and wait handlers below
// keep this order as well.
int WindowClick(ParseState& s, const char* v) {
  ui::WindowPlacement::Click click;
  if (sscanf(v, "%f,%f@%d", &click.x, &click.y, &click.frame) != 3 || click.frame < 1)
    return Refuse("launcher: --window-click wants X,Y@F (window point and drawn frame from 1): %s\n", v);
  if (!s.checkOnly) gWindowClicks.push_back(click);
  return kGoOn;
}

int WindowWheel(ParseState& s, const char* v) {
  ui::WindowPlacement::Wheel wheel;
  if (sscanf(v, "%f,%f,%f@%d", &wheel.x, &wheel.y, &wheel.notches, &wheel.frame) != 4 || wheel.frame < 1)
    return Refuse(
        "launcher: --window-wheel wants X,Y,NOTCHES@F (window point, turns, drawn frame from 1): %s\n", v);
  if (!s.checkOnly) gWindowWheels.push_back(wheel);
  return kGoOn;
}

// The path is split off at the last '@', so a file name may contain one. An empty path, as in
// "@5", is refused.
int WindowDrop(ParseState& s, const char* v) {
  ui::WindowPlacement::Drop drop;
  if (!SplitAtPass(v, drop.path, drop.frame) || drop.path.empty() || drop.frame < 1)
    return Refuse("launcher: --window-drop wants PATH@F (a file or folder and a drawn frame from 1): %s\n", v);
  if (!s.checkOnly) gWindowDrops.push_back(drop);
  return kGoOn;
}

// The text is everything before the last '@', so commas, spaces and earlier '@' signs in the
// awaited log line need no escaping.
int WindowWait(ParseState& s, const char* v) {
  ui::WindowPlacement::Wait wait;
  if (!SplitAtPass(v, wait.text, wait.frame) || wait.text.empty() || wait.frame < 1)
    return Refuse("launcher: --window-wait wants TEXT@F (the text of a log line and a drawn frame from 1): %s\n", v);
  if (!s.checkOnly) gWindowWaits.push_back(wait);
  return kGoOn;
}

// Both numbers are read and tested before either switch is written, so a refused size never leaves
// a new width beside an old height.
int WindowSize(ParseState& s, const char* v) {
  int w = 0, h = 0;
  if (sscanf(v, "%dx%d", &w, &h) != 2 || w < 1 || h < 1)
    return Refuse("launcher: --window-size wants WxH (points): %s\n", v);
  if (s.checkOnly) return kGoOn;
  gWindowWidth = w;
  gWindowHeight = h;
  return kGoOn;
}

int User(ParseState& s, const char* v) {
  s.config.userFolder = v;
  return kGoOn;
}

int Packs(ParseState& s, const char* v) {
  s.options.packsFolder = v;
  return kGoOn;
}

// LanguageName answers an empty name for a language it doesn't know. Its answer is stored instead
// of v, so later code sees one spelling whatever case was typed.
int Language(ParseState& s, const char* v) {
  std::string name = LanguageName(v);
  if (name.empty())
    return Refuse(
        "launcher: --language wants one of the original's language names (English, French, German, Spanish,\n"
        "launcher: Swedish, Italian, Dutch, Polish, Danish, Japanese, TraditionalChinese, SimplifiedChinese,\n"
        "launcher: Thai, Korean, Hebrew, American): %s\n",
        v);
  s.options.languageName = std::move(name);
  return kGoOn;
}

int LanguageRoot(ParseState& s, const char* v) {
  s.options.languageRoot = v;
  return kGoOn;
}

int Edition(ParseState& s, const char* v) {
  const std::string_view e = v;
  if (e != "vla" && e != "kvl") return Refuse("launcher: --edition wants vla or kvl: %s\n", v);
  s.config.edition = v;
  return kGoOn;
}

// Writes the same field as --edition and --vla, so the last of the three on the command line
// decides. The stored word is "kvl"; "eur" is a value of --play, which goes into another field.
int Eur(ParseState& s, const char*) {
  s.config.edition = "kvl";
  return kGoOn;
}

int Vla(ParseState& s, const char*) {
  s.config.edition = "vla";
  return kGoOn;
}

// Slot 1 of debugOptions is the full-screen choice, and 0 turns it off. --no-intro below does the
// same with slot 3.
int Windowed(ParseState& s, const char*) {
  s.config.debugOptions[1] = 0;
  return kGoOn;
}

int NoIntro(ParseState& s, const char*) {
  s.config.debugOptions[3] = 0;
  return kGoOn;
}

// Finds the size in two steps: first among the named presets, then among the exact sizes of each
// screen shape. Both compare whole text, so only the plain WxH spelling without leading zeros or
// spaces is found. An exact size also needs a nearby preset, so startPreset is set in both cases.
int Resolution(ParseState& s, const char* v) {
  bool matched = false;
  for (size_t i = 0; i < kUISizePresets.size() && !matched; ++i) {
    if (strcmp(v, kUISizePresets[i].name) == 0) {
      // Preset numbers start at 1, so the first table entry is preset 1; 0 is left free to mean
      // that there is none, as the test of UI_ClosestPreset's answer below shows.
      s.options.startPreset = static_cast<int>(i) + 1;
      matched = true;
    }
  }
  for (size_t shape = 0; shape < kUISizeLists.size() && !matched; ++shape) {
    for (const ui::GameSize& size : kUISizeLists[shape]) {
      const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
      if (name != v) continue;
      const int preset = UI_ClosestPreset(size.width, size.height, 0.0f);
      // A size without a matching preset isn't refused yet: the search goes on, and the usage text
      // appears only if no later entry fits.
      if (preset == 0) continue;
      s.options.startSize = size;
      s.options.startPreset = preset;
      matched = true;
      // Leaves the inner loop only; the outer one ends because its condition tests matched.
      break;
    }
  }
  if (!matched) {
    LogRawF("launcher: unsupported resolution: %s\n", v);
    PrintUsage(stderr, s.argv[0]);
    return 2;
  }
  if (!s.checkOnly) Log("resolution override: %s", v);
  s.options.resolutionGiven = true;
  return kGoOn;
}

// Digits only, at least one; false on anything else or on overflow.
bool ReadPositive(std::string_view text, int& out) {
  // Nine digits are at most 999,999,999, which fits an int, so the multiplication below can't
  // overflow and needs no test of its own.
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  // Zero is stored but answered with false, so both sides of a ratio are above 0 once they are
  // accepted.
  return value > 0;
}

constexpr int kWidestShape = 4;  // width over height

int Aspect(ParseState& s, const char* v) {
  const std::string_view text = v;
  const size_t colon = text.find(':');
  int w = 0, h = 0;
  // The missing colon is tested first because the substr calls rely on its position. The ratio is
  // compared by cross-multiplying, which avoids rounding: 4:3 gives 12 against 12 and passes, 5:4
  // gives 15 against 16 and is refused. The products are taken in long long because a nine-digit
  // side times 4 can exceed an int.
  if (colon == std::string_view::npos || !ReadPositive(text.substr(0, colon), w) ||
      !ReadPositive(text.substr(colon + 1), h) || static_cast<long long>(w) * 3 < static_cast<long long>(h) * 4)
    return Refuse("launcher: --aspect wants W:H, no narrower than 4:3 (16:9, 16:10, 4:3): %s\n", v);
  // Wider shapes leave the largest game sizes only a few rows high (3840 x 0 at 100000:1), and widen
  // the smaller ones to pictures no machine can hold.
  if (static_cast<long long>(w) > static_cast<long long>(h) * kWidestShape)
    return Refuse("launcher: --aspect wants W:H no wider than 4:1: %s\n", v);
  s.options.shapeWidth = w;
  s.options.shapeHeight = h;
  s.options.shapeGiven = true;
  return kGoOn;
}

int Frames(ParseState& s, const char* v) {
  s.config.frames = ReadDecimal(v);
  return kGoOn;
}

int Close(ParseState& s, const char* v) {
  int pass = 0;
  if (sscanf(v, "%d", &pass) != 1 || pass < 1) return Refuse("launcher: --close wants a pass number from 1: %s\n", v);
  s.config.closes.push_back(pass);
  return kGoOn;
}

// The count that sscanf returns tells the two forms apart. "5" reads one number and becomes the
// span 5 to 5, "5-9" reads two, and "9-5" is refused because it ends before it starts. The end
// must be filled in before the comparison, or a single pass would be judged by the span's default
// end.
int CaptureWait(ParseState& s, const char* v) {
  Config::ScriptedSpan span;
  const int read = sscanf(v, "%d-%d", &span.from, &span.to);
  if (read == 1) span.to = span.from;
  if (read < 1 || span.from < 1 || span.to < span.from)
    return Refuse("launcher: --capture-wait wants N or N-M (passes from 1, M not before N): %s\n", v);
  s.config.captureWaits.push_back(span);
  return kGoOn;
}

int Click(ParseState& s, const char* v) {
  Config::ScriptedClick click;
  if (sscanf(v, "%d,%d@%d", &click.x, &click.y, &click.pass) != 3 || click.pass < 1)
    return Refuse("launcher: --click wants X,Y@N (game pixel and pass number from 1): %s\n", v);
  s.config.clicks.push_back(click);
  return kGoOn;
}

// --move and --rclick complain on standard error only.
bool ReadPoint(ParseState& s, const char* v, int& x, int& y, int& pass) {
  // The three outputs may be partly written when this answers false, so callers add their record
  // to the list only after it answers true.
  if (sscanf(v, "%d,%d@%d", &x, &y, &pass) == 3 && pass >= 1) return true;
  fprintf(stderr, "launcher: %s wants X,Y@N (game pixel and pass number from 1): %s\n", s.option, v);
  return false;
}

int Move(ParseState& s, const char* v) {
  Config::ScriptedMove move;
  if (!ReadPoint(s, v, move.x, move.y, move.pass)) return 2;
  s.config.moves.push_back(move);
  return kGoOn;
}

int RightClick(ParseState& s, const char* v) {
  Config::ScriptedClick click;
  if (!ReadPoint(s, v, click.x, click.y, click.pass)) return 2;
  s.config.rightClicks.push_back(click);
  return kGoOn;
}

// Serves --key and --hold, which differ only in their pass numbers. "esc@5" with --key goes down
// on pass 5 and up on pass 6; "esc@5-9" with --hold goes down on 5 and up on 9. Each option
// refuses the other's form, since the count of numbers read must be 1 for a key and 2 for a hold.
// A hold must also end later than it begins, so "esc@5-5" is refused.
int KeyOrHold(ParseState& s, const char* v, bool hold) {
  const char* at = strrchr(v, '@');
  Config::ScriptedKey key;
  bool valid = false;
  if (at) {
    const std::string name(v, at);
    key.scancode = ScancodeFromKeyName(name.c_str());
    int n = 0, m = 0;
    const int numbers = sscanf(at + 1, "%d-%d", &n, &m);
    // A scancode of 0 means that the name is no known key; this is tested before the passes are
    // used.
    if (key.scancode != 0 && n >= 1) {
      if (!hold && numbers == 1) {
        key.downPass = n;
        key.upPass = n + 1;
        valid = true;
      } else if (hold && numbers == 2 && n < m) {
        key.downPass = n;
        key.upPass = m;
        valid = true;
      }
    }
  }
  if (!valid) {
    fprintf(stderr,
            "launcher: %s wants NAME@N%s (esc, return, space, tab, cmd, ctrl, shift, option or an SDL key name): %s\n",
            s.option, hold ? "-M" : "", v);
    return 2;
  }
  s.config.keys.push_back(key);
  return kGoOn;
}

int Key(ParseState& s, const char* v) { return KeyOrHold(s, v, false); }
int Hold(ParseState& s, const char* v) { return KeyOrHold(s, v, true); }

int Wheel(ParseState& s, const char* v) {
  Config::ScriptedWheel wheel;
  if (sscanf(v, "%f,%f@%d", &wheel.dx, &wheel.dy, &wheel.pass) != 3 || wheel.pass < 1)
    return Refuse("launcher: --wheel wants DX,DY@N: %s\n", v);
  s.config.wheels.push_back(wheel);
  return kGoOn;
}

// A whole decimal number, an optional minus sign and digits with nothing after them.
bool ReadWhole(std::string_view text, long long& out) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  // Refuses empty text and a lone minus sign, where i already stands at the end. Twelve digits fit
  // a long long with room to spare, so the loop can't overflow and the caller can test its own
  // range afterwards.
  if (i == text.size() || text.size() - i > 12) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = negative ? -value : value;
  return true;
}

// The position in this list is stored as pad.index, so reordering it changes which axis a script
// moves. The same holds for the buttons below.
constexpr const char* kPadAxes[] = {"leftx", "lefty", "rightx", "righty", "lt", "rt"};
// The loops in Pad count to 6 and 15, the lengths of these two lists, and must be changed along
// with them.
constexpr const char* kPadButtons[] = {"a",     "b",     "x",  "y",    "back", "guide", "start", "l3",
                                       "r3",    "lb",    "rb", "up",   "down", "left",  "right"};

// Turns the text into a kind and an index: 0 attaches, 1 detaches, 2 is an axis and 3 a button.
// "lt=32767@10" becomes kind 2, index 4, value 32767 on pass 10, and "start=1@5" becomes kind 3,
// index 6. No name stands in both lists, so the order of the two searches doesn't matter.
int Pad(ParseState& s, const char* v) {
  Config::ScriptedPad pad;
  std::string action;
  if (!SplitAtPass(v, action, pad.pass)) action = v;  // no pass: 0, refused below
  bool valid = false;
  const size_t eq = action.find('=');
  if (eq == std::string::npos) {
    if (action == "attach" || action == "detach") {
      pad.kind = action == "attach" ? 0 : 1;
      valid = true;
    }
  } else {
    const std::string name = action.substr(0, eq);
    long long value = 0;
    // The limits are those of a signed 16-bit number, tested while the value is still a long long,
    // so the cast below loses nothing.
    if (ReadWhole(std::string_view(action).substr(eq + 1), value) && value >= -32768 && value <= 32767) {
      pad.value = static_cast<int32_t>(value);
      for (int i = 0; i < 6 && !valid; ++i)
        if (name == kPadAxes[i]) pad.kind = 2, pad.index = i, valid = true;
      for (int i = 0; i < 15 && !valid; ++i)
        if (name == kPadButtons[i]) pad.kind = 3, pad.index = i, valid = true;
    }
  }
  if (!valid || pad.pass < 1)
    return Refuse("launcher: --pad wants attach@N, detach@N, AXIS=VALUE@N or BUTTON=1@N: %s\n", v);
  s.config.pads.push_back(pad);
  return kGoOn;
}

int CamDrag(ParseState& s, const char* v) {
  Config::ScriptedCamDrag drag;
  // Set before the read because sscanf leaves it alone when "/STEPS" is absent. "1:40,-10@20"
  // reads four fields and keeps 8 steps; with "/0" added the zero is stored and refused.
  drag.steps = 8;
  const int read = sscanf(v, "%d:%f,%f@%d/%d", &drag.button, &drag.dx, &drag.dy, &drag.pass, &drag.steps);
  if (read < 4 || drag.pass < 1 || drag.steps < 1 || drag.button < 0 || drag.button > 2)
    return Refuse("launcher: --cam-drag wants B:DX,DY@N or B:DX,DY@N/STEPS (B 0, 1 or 2): %s\n", v);
  s.config.camDrags.push_back(drag);
  return kGoOn;
}

int Drag(ParseState& s, const char* v) {
  Config::ScriptedDrag drag;
  drag.steps = 8;
  // Five fields are needed and the sixth, the steps, is optional. The dash between the points is
  // matched as itself, so a negative X1 is written with two: "10,20--5,20@3" ends at -5,20.
  const int read = sscanf(v, "%d,%d-%d,%d@%d/%d", &drag.x0, &drag.y0, &drag.x1, &drag.y1, &drag.pass, &drag.steps);
  if (read < 5 || drag.pass < 1 || drag.steps < 1)
    return Refuse("launcher: --drag wants X0,Y0-X1,Y1@N or X0,Y0-X1,Y1@N/STEPS: %s\n", v);
  s.config.drags.push_back(drag);
  return kGoOn;
}

// Splits at the last '@', so the typed text may hold others, such as a mail address. Without an
// '@' raw stays empty, which is why that refusal measures v itself.
int Type(ParseState& s, const char* v) {
  Config::ScriptedTyping typing;
  std::string raw;
  if (!SplitAtPass(v, raw, typing.pass) || typing.pass < 1) {
    // The text may be a password: the message gives its length and the pass, never the text.
    if (strrchr(v, '@') == nullptr)
      LogRawF("launcher: --type wants TEXT@N (the text and the pass number from 1): %zu bytes and no \"@\"\n",
              strlen(v));
    else
      LogRawF("launcher: --type wants TEXT@N (the text and the pass number from 1): %zu bytes of text, pass %d\n",
              raw.size(), typing.pass);
    return 2;
  }
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only a backslash followed by r is replaced, and both characters are consumed; a backslash
    // before anything else, or at the very end, is typed as it stands. Two backslashes and an r
    // therefore give one backslash and a carriage return.
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'r') {
      typing.text += '\r';
      ++i;
    } else {
      typing.text += raw[i];
    }
  }
  s.config.typing.push_back(std::move(typing));
  return kGoOn;
}

// The variable is looked up in the checking walk too, so an unset one is refused before the run
// starts; one that is set but empty is accepted. Its value is taken as it is, without the \r
// replacement that --type makes. The refusal prints the argument, which names the variable, and
// not the variable's value.
int TypeEnv(ParseState& s, const char* v) {
  Config::ScriptedTyping typing;
  std::string name;
  const char* text = nullptr;
  if (SplitAtPass(v, name, typing.pass)) text = getenv(name.c_str());
  if (!text || typing.pass < 1)
    return Refuse("launcher: --type-env wants VAR@N (a set environment variable and the pass number from 1): %s\n",
                  v);
  typing.text = text;
  // Marks the entry as secret, which tells it apart from text that stood openly on the command
  // line.
  typing.secret = 1;
  s.config.typing.push_back(std::move(typing));
  return kGoOn;
}

// Gives the probe's hook a function of the shape it calls. The line is passed as an argument to
// "%s", so percent signs in it are printed and not read as conversions.
void LogProbeLine(const char* line) { Log("%s", line); }

// The two writes differ in reach: probe goes into the state's record, which may be scratch, but
// the hook is run-wide and must stay untouched while only checking.
int Probe(ParseState& s, const char*) {
  s.config.probe = 1;
  if (!s.checkOnly) kvl_probe::gLog = LogProbeLine;
  return kGoOn;
}

int DumpFrames(ParseState& s, const char* v) {
  s.config.dumpFolder = v;
  return kGoOn;
}

int DumpEvery(ParseState& s, const char* v) {
  s.config.dumpEvery = ReadDecimal(v);
  return kGoOn;
}

int DumpLimit(ParseState& s, const char* v) {
  s.config.dumpLimit = ReadDecimal(v);
  return kGoOn;
}

int NoMovies(ParseState& s, const char*) {
  s.config.movies = 0;
  return kGoOn;
}

int Mute(ParseState& s, const char*) {
  s.config.mute = 1;
  return kGoOn;
}

int OnlineServer(ParseState& s, const char* v) {
  if (s.checkOnly) return kGoOn;
  gOnlineServer = v;
  return kGoOn;
}

int Display(ParseState& s, const char* v) {
  s.config.display = v;
  return kGoOn;
}

int Background(ParseState& s, const char*) {
  s.config.background = 1;
  return kGoOn;
}

int NoFit(ParseState& s, const char*) {
  s.config.fit = 0;
  return kGoOn;
}

// The name is tested first, so the choice below needs to tell only two values apart. The request
// to the graphics layer is run-wide and waits for the real walk; rendererGiven sits in the state's
// record and can be set in both.
int Renderer(ParseState& s, const char* v) {
  const std::string_view r = v;
  if (r != "vulkan" && r != "opengl") return Refuse("launcher: --renderer wants vulkan or opengl: %s\n", v);
  if (!s.checkOnly) gfx::Request(r == "vulkan" ? gfx::Api::Vulkan : gfx::Api::OpenGL);
  s.options.rendererGiven = true;
  return kGoOn;
}

int StubAbort(ParseState& s, const char*) {
  if (s.checkOnly) return kGoOn;
  gAbortOnStub = true;
  return kGoOn;
}

int StubTrace(ParseState& s, const char*) {
  if (s.checkOnly) return kGoOn;
  gTraceStubs = true;
  return kGoOn;
}

// Answered by the program's entry before parsing; here it only steps over its value.
int WriteIcon(ParseState&, const char*) { return kGoOn; }

// The single list that the walk and TakesValue both search. The flag must agree with the handler:
// a handler that reads its value needs true, or it would be given a null pointer. Names are
// matched whole and no name appears twice, so the order of the rows has no effect.
constexpr Option kOptions[] = {
    {"--game", true, Game},
    {"--data", true, Data},
    {"--play", true, Play},
    {"--from-launcher", true, FromLauncher},
    {"--game-app-test", true, GameAppTest},
    {"--import", true, Import},
    {"--verify", false, Verify},
    {"--program", true, Program},
    {"--no-preload", false, NoPreload},
    {"--window-click", true, WindowClick},
    {"--window-wheel", true, WindowWheel},
    {"--window-drop", true, WindowDrop},
    {"--window-wait", true, WindowWait},
    {"--window-size", true, WindowSize},
    {"--user", true, User},
    {"--packs", true, Packs},
    {"--language", true, Language},
    {"--language-root", true, LanguageRoot},
    {"--edition", true, Edition},
    {"--eur", false, Eur},
    {"--vla", false, Vla},
    {"--windowed", false, Windowed},
    {"--resolution", true, Resolution},
    {"--aspect", true, Aspect},
    {"--no-intro", false, NoIntro},
    {"--frames", true, Frames},
    {"--click", true, Click},
    {"--close", true, Close},
    {"--capture-wait", true, CaptureWait},
    {"--move", true, Move},
    {"--rclick", true, RightClick},
    {"--key", true, Key},
    {"--hold", true, Hold},
    {"--wheel", true, Wheel},
    {"--pad", true, Pad},
    {"--cam-drag", true, CamDrag},
    {"--drag", true, Drag},
    {"--type", true, Type},
    {"--type-env", true, TypeEnv},
    {"--probe", false, Probe},
    {"--dump-frames", true, DumpFrames},
    {"--dump-every", true, DumpEvery},
    {"--dump-limit", true, DumpLimit},
    {"--no-movies", false, NoMovies},
    {"--mute", false, Mute},
    {"--online-server", true, OnlineServer},
    {"--display", true, Display},
    {"--background", false, Background},
    {"--no-fit", false, NoFit},
    {"--renderer", true, Renderer},
    {"--stub-abort", false, StubAbort},
    {"--stub-trace", false, StubTrace},
    {"--write-icon", true, WriteIcon},
};

// The match is exact and minds case, with no short forms. The pointer leads into the constant
// table, so it stays valid for the whole run.
const Option* FindOption(const char* name) {
  for (const Option& option : kOptions)
    if (strcmp(option.name, name) == 0) return &option;
  return nullptr;
}

// Ends the process from inside the walk instead of handing a code back, so it has to write the
// exit line itself before calling exit.
[[noreturn]] void ExitForMissingValue(const char* programName) {
  PrintUsage(stderr, programName);
  WriteExitLineOnce(2);
  exit(2);
}

// The one walk over the arguments: each option's handler reads its value into the state's records.
int Parse(ParseState& state) {
  const int argc = state.argc;
  char** const argv = state.argv;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const Option* option = FindOption(arg);
    // The help options aren't in the table, so they arrive here as unknown names. Arguments before
    // them have been handled by then, which means an earlier bad option is reported instead of the
    // help being shown.
    if (!option) {
      const bool help = strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
      // The usage text is long: its first line says which argument sent it.
      if (!help) LogRawF("launcher: unknown option: %s\n", arg);
      PrintUsage(help ? stdout : stderr, argv[0]);
      return help ? 0 : 2;
    }
    const char* value = nullptr;
    if (option->takesValue) {
      // Only the end of the list counts as a missing value. An argument that starts with a dash is
      // still taken, which values such as "-1,0@5" for --wheel need.
      if (i + 1 >= argc) {
        LogRawF("launcher: %s wants a value\n", arg);
        // The checking walk must return to its caller, so it prints the usage text and answers 2
        // by itself; the real walk ends here.
        if (!state.checkOnly) ExitForMissingValue(argv[0]);
        PrintUsage(stderr, argv[0]);
        return 2;
      }
      value = argv[i + 1];
    }
    // Both fields are set anew for each option, before the call: Import counts on from index, and
    // the shared handlers print option.
    state.index = i;
    state.option = arg;
    const int result = option->handle(state, value);
    if (result != kGoOn) return result;
    // Moves to the last argument used, and the loop's own step goes on to the next option. For an
    // option at 3 with one value, i becomes 4 and then 5. The index is read back from the state
    // because the handler may have moved it.
    i = state.index + (option->takesValue ? 1 : 0);
  }
  return kGoOn;
}

}  // namespace

// An unknown option answers false; the pointer is tested first, so it is never followed when null.
bool TakesValue(const char* option) {
  const Option* found = FindOption(option);
  return found && found->takesValue;
}

void PrintUsage(FILE* to, const char* programName) { fprintf(to, kUsage, programName, kLogKeptMegabytes); }

// Writes straight into the live configuration while it walks, so options before a refused one have
// already taken effect when the exit code comes back. checkOnly keeps its default of false.
int ParseCommandLine(int argc, char** argv, StartupOptions& out) {
  ParseState state{out, config(), argc, argv, 0, nullptr};
  return Parse(state);
}

// Refusals are still printed, because the handlers' tests and messages run as usual; only the
// results are dropped. A new handler that changes anything outside options and scratch without
// testing checkOnly would make this call leave traces.
int CheckCommandLine(int argc, char** argv) {
  StartupOptions options;
  Config scratch;
  ParseState state{options, scratch, argc, argv, 0, nullptr};
  state.checkOnly = true;
  return Parse(state);
}

}  // namespace kvl::launcher
