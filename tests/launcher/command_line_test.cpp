/*
 * Feeds option lists to the launcher's command-line parser and compares the result, the printed
 * text and the settings left behind. The parser writes to a StartupOptions and also to
 * process-wide state: the config, the window-script lists and size, and the requested renderer.
 * Parse therefore resets that state and captures both streams before a table row runs, and the
 * row's check reads the globals before the next Parse wipes them. The later tests call the parser,
 * its dry check or its helpers directly and do their own resetting and capturing.
 */
#include "launcher/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/config.h"
#include "launcher/window_script.h"
#include "platform/renderer_choice.h"

namespace {

using kvl::Config;
using kvl::launcher::kGoOn;
using kvl::launcher::StartupOptions;

// Only what the call itself yields. Settings that land in globals are not copied in here, so they
// have to be read before the next Parse.
struct Parsed {
  int result = 0;
  StartupOptions options;
  std::string out;  // what the parse printed on standard output
  std::string err;  // and on standard error
};

// The usage text stands alone on one stream and nothing is on the other.
void ExpectUsageOn(const std::string& stream, const std::string& other) {
  // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
  // rest of the usage text may change without breaking it.
  EXPECT_EQ(stream.rfind("usage: kvl_launcher [options]\n", 0), 0u) << stream;
  EXPECT_EQ(other, "");
}

// The window lists, the window size and the renderer request live outside Config, so a fresh
// Config alone would not clear them. Options such as --click append, and an entry left by an
// earlier row would make the next row's size check fail.
void ResetSettings() {
  kvl::config() = Config{};
  kvl::launcher::gWindowClicks.clear();
  kvl::launcher::gWindowWheels.clear();
  kvl::launcher::gWindowDrops.clear();
  kvl::launcher::gWindowWaits.clear();
  kvl::launcher::gWindowWidth = kvl::launcher::gWindowHeight = 0;
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);
}

// An argument vector as main gets it, the program's name first.
class Argv {
 public:
  explicit Argv(std::vector<std::string> args) : args_(std::move(args)) {
    // The name goes in before any pointer is taken, because inserting shifts the strings and may
    // reallocate the vector, which would leave earlier pointers dangling.
    args_.insert(args_.begin(), "kvl_launcher");
    // These pointers lead into the strings of args_, so args_ must not change after this loop and
    // the Argv must outlive the parse.
    for (std::string& a : args_) argv_.push_back(a.data());
    // main's argv ends with a null pointer that argc does not count. That is why argc() takes its
    // number from args_ and not from argv_.
    argv_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(args_.size()); }
  char** argv() { return argv_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

// Parses one option list from a clean state. A missing value cannot be tested through here, since
// ParseCommandLine then ends the process; CommandLineDeathTest covers it.
Parsed Parse(std::vector<std::string> args) {
  ResetSettings();
  Argv argv(std::move(args));
  Parsed parsed;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  parsed.result = kvl::launcher::ParseCommandLine(argv.argc(), argv.argv(), parsed.options);
  // Both captures have to end before returning, because gtest allows only one open capture per
  // stream and the next Parse starts new ones.
  parsed.err = testing::internal::GetCapturedStderr();
  parsed.out = testing::internal::GetCapturedStdout();
  return parsed;
}

// One row: the options without the program's name, the expected result (kGoOn to carry on, 2 for a
// refusal, 0 after the usage text was asked for) and a look at what was stored.
struct Case {
  std::vector<std::string> args;
  int result;
  std::function<void(const Parsed&, const Config&)> check;
};

// For rows where the result alone matters, mostly refusals.
void NoCheck(const Parsed&, const Config&) {}

// Rows sit in groups, with accepted forms next to refused ones that differ in one detail. Scripted
// inputs add up when an option is repeated, while for a single setting the last one counts: "--vla
// --eur" ends as "kvl" and "--frames 10 --frames 120" as 120.
TEST(CommandLine, ValueFormsAndRefusals) {
  setenv("KVL_TEST_TYPED", "s3cret", 1);
  // Cleared explicitly, so that the refusal of an unset variable does not depend on the
  // environment the tests run in.
  unsetenv("KVL_TEST_UNSET");
  const Case cases[] = {
      // keys and holds
      {{"--key", "esc@5"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         // A failed ASSERT returns from this lambda only, so it guards the indexing below while
         // the remaining rows still run.
         ASSERT_EQ(c.keys.size(), 1u);
         // 41 is SDL's scancode for Escape; "esc" is one of the short names accepted beside SDL's
         // own key names.
         EXPECT_EQ(c.keys[0].scancode, 41);
         EXPECT_EQ(c.keys[0].downPass, 5);
         // A --key press lasts one pass: down at 5, up at 5 + 1 = 6. A span such as "5-9" belongs
         // to --hold and is refused here.
         EXPECT_EQ(c.keys[0].upPass, 6);
       }},
      {{"--key", "esc@5-9"}, 2, NoCheck},
      {{"--hold", "esc@5-9"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         ASSERT_EQ(c.keys.size(), 1u);
         EXPECT_EQ(c.keys[0].downPass, 5);
         // --hold takes both ends from the value, so the key goes up at 9 and not at 6. The end
         // may not come before the start ("9-5"), and a single pass is not enough.
         EXPECT_EQ(c.keys[0].upPass, 9);
       }},
      {{"--hold", "esc@9-5"}, 2, NoCheck},
      {{"--hold", "esc@5"}, 2, NoCheck},
      {{"--key", "nosuchkey@3"}, 2, NoCheck},
      {{"--key", "esc@0"}, 2, NoCheck},
      {{"--key", "esc"}, 2, NoCheck},
      {{"--key", "Left Shift@2", "--key", "a@2"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         // Two keys may share a pass and keep the order they were given in. "Left Shift" also
         // shows that SDL names containing a space work.
         ASSERT_EQ(c.keys.size(), 2u);
         EXPECT_EQ(c.keys[0].scancode, 225);
         EXPECT_EQ(c.keys[1].scancode, 4);
       }},
      // gamepad actions
      {{"--pad", "lt=32767@3"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         ASSERT_EQ(c.pads.size(), 1u);
         EXPECT_EQ(c.pads[0].kind, 2);
         EXPECT_EQ(c.pads[0].index, 4);
         // The largest value of a signed 16-bit axis. The refusals below start one above it with
         // 32768, then try trailing characters ("1x") and an empty value.
         EXPECT_EQ(c.pads[0].value, 32767);
         EXPECT_EQ(c.pads[0].pass, 3);
       }},
      {{"--pad", "leftx=-32768@1", "--pad", "start=1@2", "--pad", "detach@4"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         ASSERT_EQ(c.pads.size(), 3u);
         // The lower end of the same range, one further from zero than the upper end.
         EXPECT_EQ(c.pads[0].value, -32768);
         EXPECT_EQ(c.pads[1].kind, 3);
         EXPECT_EQ(c.pads[1].index, 6);
         // "detach" carries no "=value", only a pass, and the pass is required: "attach" without
         // one is refused.
         EXPECT_EQ(c.pads[2].kind, 1);
       }},
      {{"--pad", "lt=32768@3"}, 2, NoCheck},
      {{"--pad", "lt=1x@3"}, 2, NoCheck},
      {{"--pad", "lt=@3"}, 2, NoCheck},
      {{"--pad", "attach"}, 2, NoCheck},
      {{"--pad", "wobble=1@3"}, 2, NoCheck},
      // typed text
      {{"--type", "ab\\rc@2"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         ASSERT_EQ(c.typing.size(), 1u);
         // The option holds a backslash and an "r" as two characters, since the C++ literal
         // escapes the backslash. The parser turns the pair into one carriage return.
         EXPECT_EQ(c.typing[0].text, "ab\rc");
         EXPECT_EQ(c.typing[0].pass, 2);
         EXPECT_EQ(c.typing[0].secret, 0);
       }},
      {{"--type", "me@home@7"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         ASSERT_EQ(c.typing.size(), 1u);
         // The pass follows the last "@", so text may contain that sign: "me@home@7" splits into
         // "me@home" and 7.
         EXPECT_EQ(c.typing[0].text, "me@home");
         EXPECT_EQ(c.typing[0].pass, 7);
       }},
      {{"--type", "no pass"}, 2, NoCheck},
      {{"--type-env", "KVL_TEST_TYPED@3"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         ASSERT_EQ(c.typing.size(), 1u);
         // The variable's value is looked up during the parse, which is why an unset one can be
         // refused with 2. Text from the environment is marked secret, text from --type is not.
         EXPECT_EQ(c.typing[0].text, "s3cret");
         EXPECT_EQ(c.typing[0].secret, 1);
       }},
      {{"--type-env", "KVL_TEST_UNSET@3"}, 2, NoCheck},
      // drags
      {{"--drag", "1,2-3,4@5"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         ASSERT_EQ(c.drags.size(), 1u);
         // "1,2-3,4@5" reads as from 1,2 to 3,4 at pass 5, so x1 and y1 are the end point.
         EXPECT_EQ(c.drags[0].x1, 3);
         EXPECT_EQ(c.drags[0].y1, 4);
         EXPECT_EQ(c.drags[0].pass, 5);
         // Eight steps when no "/N" follows the pass. The next rows give "/3" and get 3, and "/0"
         // is refused.
         EXPECT_EQ(c.drags[0].steps, 8);
       }},
      {{"--drag", "1,2-3,4@5/3"}, kGoOn, [](const Parsed&, const Config& c) { EXPECT_EQ(c.drags.at(0).steps, 3); }},
      {{"--drag", "1,2-3,4@5/0"}, 2, NoCheck},
      {{"--drag", "1,2-3@5"}, 2, NoCheck},
      {{"--cam-drag", "1:2.5,-3@4"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         // "1:2.5,-3@4" is button 1, a movement of 2.5 and -3, and pass 4. Unlike --drag it takes
         // a relative movement, with fractions and signs. Button 3 is refused.
         ASSERT_EQ(c.camDrags.size(), 1u);
         EXPECT_EQ(c.camDrags[0].button, 1);
         EXPECT_FLOAT_EQ(c.camDrags[0].dx, 2.5f);
         EXPECT_FLOAT_EQ(c.camDrags[0].dy, -3.0f);
         EXPECT_EQ(c.camDrags[0].steps, 8);
       }},
      {{"--cam-drag", "3:1,1@1"}, 2, NoCheck},
      {{"--cam-drag", "0:1,1@1/0"}, 2, NoCheck},
      // pointer input
      {{"--click", "10,20@1", "--rclick", "5,6@2", "--move", "7,8@3"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         // The three pointer options fill three separate lists, so each list holds exactly one
         // entry.
         ASSERT_EQ(c.clicks.size(), 1u);
         EXPECT_EQ(c.clicks[0].y, 20);
         ASSERT_EQ(c.rightClicks.size(), 1u);
         ASSERT_EQ(c.moves.size(), 1u);
         EXPECT_EQ(c.moves[0].x, 7);
       }},
      {{"--click", "10,20@0"}, 2, NoCheck},
      {{"--move", "10@1"}, 2, NoCheck},
      {{"--wheel", "0,-1.5@2"},
       kGoOn,
       [](const Parsed&, const Config& c) { EXPECT_FLOAT_EQ(c.wheels.at(0).dy, -1.5f); }},
      {{"--wheel", "0,-1.5"}, 2, NoCheck},
      // passes that wait for the sound device: one, or a span
      {{"--capture-wait", "70", "--capture-wait", "80-84"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         ASSERT_EQ(c.captureWaits.size(), 2u);
         EXPECT_EQ(c.captureWaits[0].from, 70);
         // A single pass is stored as a span with equal ends, 70 to 70, so readers of the list
         // need only one form. Pass 0 and a reversed span such as "9-8" are refused.
         EXPECT_EQ(c.captureWaits[0].to, 70);
         EXPECT_EQ(c.captureWaits[1].from, 80);
         EXPECT_EQ(c.captureWaits[1].to, 84);
       }},
      {{"--capture-wait", "0"}, 2, NoCheck},
      {{"--capture-wait", "9-8"}, 2, NoCheck},
      {{"--capture-wait", "x"}, 2, NoCheck},
      // the launcher window's scripted input and size
      {{"--window-click", "1.5,2@1", "--window-wheel", "1,2,-3@4", "--window-drop", "/a/b@c@2"},
       kGoOn,
       [](const Parsed&, const Config&) {
         // Scripted input for the launcher's own window goes to globals in kvl::launcher, not to
         // Config, so this check ignores its Config argument.
         ASSERT_EQ(kvl::launcher::gWindowClicks.size(), 1u);
         EXPECT_FLOAT_EQ(kvl::launcher::gWindowClicks[0].x, 1.5f);
         ASSERT_EQ(kvl::launcher::gWindowWheels.size(), 1u);
         EXPECT_FLOAT_EQ(kvl::launcher::gWindowWheels[0].notches, -3.0f);
         ASSERT_EQ(kvl::launcher::gWindowDrops.size(), 1u);
         // Split at the last "@" as with --type: "/a/b@c@2" gives the path "/a/b@c" and frame 2.
         // An empty path, as in "@2", is refused.
         EXPECT_EQ(kvl::launcher::gWindowDrops[0].path, "/a/b@c");
         EXPECT_EQ(kvl::launcher::gWindowDrops[0].frame, 2);
       }},
      {{"--window-click", "1,2@0"}, 2, NoCheck},
      {{"--window-drop", "@2"}, 2, NoCheck},
      // a wait for a log line, its text taken to the last "@"
      {{"--window-wait", "update: a@b@12"},
       kGoOn,
       [](const Parsed&, const Config&) {
         ASSERT_EQ(kvl::launcher::gWindowWaits.size(), 1u);
         EXPECT_EQ(kvl::launcher::gWindowWaits[0].text, "update: a@b");
         // A wait needs both a text and a frame of at least 1; the three rows below each break one
         // of these.
         EXPECT_EQ(kvl::launcher::gWindowWaits[0].frame, 12);
       }},
      {{"--window-wait", "@3"}, 2, NoCheck},
      {{"--window-wait", "line@0"}, 2, NoCheck},
      {{"--window-wait", "line"}, 2, NoCheck},
      {{"--window-size", "880x520"},
       kGoOn,
       [](const Parsed&, const Config&) {
         // Zero is what ResetSettings stores for "no size given", and a width of 0 on the command
         // line is refused.
         EXPECT_EQ(kvl::launcher::gWindowWidth, 880);
         EXPECT_EQ(kvl::launcher::gWindowHeight, 520);
       }},
      {{"--window-size", "0x5"}, 2, NoCheck},
      // resolutions and shapes
      {{"--resolution", "1024x768"},
       kGoOn,
       [](const Parsed& p, const Config&) {
         EXPECT_EQ(p.options.startPreset, 4);
         // 1024x768 is expressed by the preset number alone, so the explicit size stays at 0.
         EXPECT_EQ(p.options.startSize.width, 0);
         EXPECT_TRUE(p.options.resolutionGiven);
       }},
      {{"--resolution", "1920x1080"},
       kGoOn,
       [](const Parsed& p, const Config&) {
         // This size is passed on as width and height along with a preset number, unlike 1024x768
         // above.
         EXPECT_EQ(p.options.startSize.width, 1920);
         EXPECT_EQ(p.options.startSize.height, 1080);
         EXPECT_EQ(p.options.startPreset, 6);
       }},
      {{"--resolution", "1000x1000"}, 2, NoCheck},
      {{"--aspect", "4:3"},
       kGoOn,
       [](const Parsed& p, const Config&) {
         // The rows below probe the limits. 5:4 is too narrow, 4:1 is still accepted and 401:100
         // (4.01) is not. 999999999:749999999 lies a hair above 4:3: the cross products are
         // 2999999997 and 2999999996, both too large for a signed 32-bit int, so a comparison done
         // in int would go wrong here.
         EXPECT_TRUE(p.options.shapeGiven);
         EXPECT_EQ(p.options.shapeWidth, 4);
       }},
      {{"--aspect", "21:9"}, kGoOn, NoCheck},
      {{"--aspect", "5:4"}, 2, NoCheck},
      {{"--aspect", "0:3"}, 2, NoCheck},
      {{"--aspect", "16:9x"}, 2, NoCheck},
      {{"--aspect", "4:1"}, kGoOn, NoCheck},
      {{"--aspect", "401:100"}, 2, NoCheck},
      {{"--aspect", "999999999:749999999"}, kGoOn, NoCheck},
      // editions, languages, renderers
      {{"--play", "us-pc"}, kGoOn, [](const Parsed& p, const Config&) { EXPECT_EQ(p.options.playEdition, "us-pc"); }},
      {{"--play", "jp"}, 2, NoCheck},
      {{"--edition", "vla"}, kGoOn, [](const Parsed&, const Config& c) { EXPECT_EQ(c.edition, "vla"); }},
      {{"--edition", "xyz"}, 2, NoCheck},
      {{"--vla", "--eur"}, kGoOn, [](const Parsed&, const Config& c) { EXPECT_EQ(c.edition, "kvl"); }},
      {{"--language", "traditionalCHINESE"},
       kGoOn,
       [](const Parsed& p, const Config&) { EXPECT_EQ(p.options.languageName, "TraditionalChinese"); }},
      {{"--language", "Esperanto"}, 2, NoCheck},
      {{"--renderer", "vulkan"},
       kGoOn,
       [](const Parsed& p, const Config&) {
         EXPECT_TRUE(p.options.rendererGiven);
         // The choice is a request held by kvl::gfx, not a field of StartupOptions; ResetSettings
         // puts it back to OpenGL for the next row.
         EXPECT_EQ(kvl::gfx::Requested(), kvl::gfx::Api::Vulkan);
       }},
      {{"--renderer", "metal"}, 2, NoCheck},
      // switches and plain values
      {{"--windowed", "--no-intro", "--no-movies", "--mute", "--no-fit", "--background", "--probe"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         EXPECT_EQ(c.debugOptions[0], 0xFF);
         // Slots 1 and 3 are checked to stay 0, so that a switch writing into a neighbouring slot
         // is noticed.
         EXPECT_EQ(c.debugOptions[1], 0);
         EXPECT_EQ(c.debugOptions[2], 0xFF);
         EXPECT_EQ(c.debugOptions[3], 0);
         EXPECT_EQ(c.movies, 0);
         EXPECT_EQ(c.mute, 1);
         EXPECT_EQ(c.fit, 0);
         EXPECT_EQ(c.background, 1);
         EXPECT_EQ(c.probe, 1);
         EXPECT_NE(kvl_probe::gLog, nullptr);
       }},
      {{"--user", "--mute"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         // An option that wants a value takes the next argument whatever it looks like. "--mute"
         // becomes the folder here and the sound stays on.
         EXPECT_EQ(c.userFolder, "--mute");
         EXPECT_EQ(c.mute, 0);
       }},
      {{"--frames", "abc", "--dump-every", "3", "--dump-limit", "7"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         // Plain numbers are read leniently: "abc" counts as 0 and the parse goes on, whereas a
         // malformed scripted input is refused.
         EXPECT_EQ(c.frames, 0);
         EXPECT_EQ(c.dumpEvery, 3);
         EXPECT_EQ(c.dumpLimit, 7);
       }},
      {{"--frames", "99999999999", "--dump-limit", "-99999999999"},
       kGoOn,
       [](const Parsed&, const Config& c) {
         // Values beyond int are held at its limits instead of wrapping.
         EXPECT_EQ(c.frames, 2147483647);
         // Written as a subtraction because 2147483648 does not fit in an int, so negating it
         // directly would give a wider type.
         EXPECT_EQ(c.dumpLimit, -2147483647 - 1);
       }},
      {{"--frames", "10", "--frames", "120"}, kGoOn, [](const Parsed&, const Config& c) { EXPECT_EQ(c.frames, 120); }},
      {{"--import", "a.iso", "b.zip", "--verify", "--import", "c"},
       kGoOn,
       [](const Parsed& p, const Config&) {
         // --import takes every plain argument up to the next option, and a second --import adds
         // to the list: two paths, then --verify, then a third.
         EXPECT_EQ(p.options.importPaths, (std::vector<std::string>{"a.iso", "b.zip", "c"}));
         EXPECT_TRUE(p.options.verify);
       }},
      {{"--game", "/g", "--program", "x"},
       kGoOn,
       [](const Parsed& p, const Config& c) {
         EXPECT_TRUE(p.options.gameGiven);
         EXPECT_EQ(c.gameFolder, "/g");
       }},
      // The usage text asked for is the answer, on standard output; after a bad option it is the
      // error's, on standard error.
      {{"--bogus"}, 2,
       [](const Parsed& p, const Config&) {
         // The message comes first and the usage text follows on the same stream. Only the
         // beginning is compared.
         EXPECT_EQ(p.err.rfind("launcher: unknown option: --bogus\nusage: kvl_launcher [options]\n", 0), 0u) << p.err;
         EXPECT_EQ(p.out, "");
       }},
      {{"--help"}, 0, [](const Parsed& p, const Config&) { ExpectUsageOn(p.out, p.err); }},
      {{"-h"}, 0, [](const Parsed& p, const Config&) { ExpectUsageOn(p.out, p.err); }},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // Names the row's options in any failure message, since all rows share these few lines.
    SCOPED_TRACE(shown);
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.result, c.result);
    // With the wrong result the settings are not the ones the check expects, and some checks use
    // at(0), which would throw on an empty list.
    if (parsed.result == c.result) c.check(parsed, kvl::config());
  }
  // The environment belongs to the whole process, so later tests would otherwise still see the
  // variable.
  unsetenv("KVL_TEST_TYPED");
}

TEST(CommandLine, MessagesNameTheValue) {
  ResetSettings();
  Argv hold({"--hold", "esc@9-5"});
  StartupOptions options;
  testing::internal::CaptureStderr();
  EXPECT_EQ(kvl::launcher::ParseCommandLine(hold.argc(), hold.argv(), options), 2);
  // Compared as a whole: a malformed value gets one line naming the accepted form and the value,
  // without the usage text. The unsupported resolution below is followed by the usage text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "launcher: --hold wants NAME@N-M (esc, return, space, tab, cmd, ctrl, shift, option or an SDL key "
            "name): esc@9-5\n");

  Argv resolution({"--resolution", "1000x1000"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(kvl::launcher::ParseCommandLine(resolution.argc(), resolution.argv(), options), 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("launcher: unsupported resolution: 1000x1000\nusage: kvl_launcher [options]\n", 0), 0u) << err;
}

// The entry checks the command line before it opens the log, then the start-up reads it: the check
// sets nothing, so each scripted input comes once and a refused renderer leaves the default.
TEST(CommandLine, TheCheckKeepsNothing) {
  ResetSettings();
  Argv argv({"--click", "1,2@3", "--window-click", "4,5@6", "--window-size", "900x600", "--renderer", "vulkan",
             "--user", "/u", "--probe"});
  // The options touch each place the parser writes to (lists and plain fields of Config, window
  // lists, window size, renderer), so the lines below would show a leak in any of them.
  EXPECT_EQ(kvl::launcher::CheckCommandLine(argv.argc(), argv.argv()), kGoOn);
  EXPECT_TRUE(kvl::config().clicks.empty());
  EXPECT_TRUE(kvl::config().userFolder.empty());
  EXPECT_EQ(kvl::config().probe, 0);
  EXPECT_TRUE(kvl::launcher::gWindowClicks.empty());
  EXPECT_EQ(kvl::launcher::gWindowWidth, 0);
  EXPECT_EQ(kvl::gfx::Requested(), kvl::gfx::Api::OpenGL);

  StartupOptions options;
  // Parsing the same argv again proves that the check left the arguments intact. A click kept by
  // the check would make the sizes below 2 instead of 1.
  EXPECT_EQ(kvl::launcher::ParseCommandLine(argv.argc(), argv.argv(), options), kGoOn);
  EXPECT_EQ(kvl::config().clicks.size(), 1u);
  EXPECT_EQ(kvl::launcher::gWindowClicks.size(), 1u);
  EXPECT_EQ(kvl::gfx::Requested(), kvl::gfx::Api::Vulkan);

  Argv missing({"--mute", "--play"});
  testing::internal::CaptureStderr();
  // For a missing value the check returns 2, where ParseCommandLine exits the process, so this
  // case can run without a child process.
  EXPECT_EQ(kvl::launcher::CheckCommandLine(missing.argc(), missing.argv()), 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("launcher: --play wants a value\nusage: kvl_launcher [options]\n", 0), 0u) << err;
  // The parse above left clicks, a user folder and the Vulkan request in the globals; this clears
  // them for whichever test runs next.
  ResetSettings();
}

TEST(CommandLine, TakesValueKnowsEveryValueOption) {
  for (const char* option : {"--game", "--import", "--write-icon", "--type-env", "--program", "--display"})
    EXPECT_TRUE(kvl::launcher::TakesValue(option)) << option;
  // An unknown option such as "--nonsense" answers false, the same as a switch.
  for (const char* option : {"--verify", "--mute", "--help", "--version", "--nonsense"})
    EXPECT_FALSE(kvl::launcher::TakesValue(option)) << option;
}

// EXPECT_EXIT runs the parse in a child process, so the exit does not end the test program. gtest
// runs suites whose name ends in DeathTest before the others.
TEST(CommandLineDeathTest, MissingValueExitsWithTwo) {
  Argv argv({"--mute", "--game"});
  StartupOptions options;
  EXPECT_EXIT(kvl::launcher::ParseCommandLine(argv.argc(), argv.argv(), options), testing::ExitedWithCode(2),
              "usage: kvl_launcher");
}

TEST(CommandLine, UsageTextListsTheLogSize) {
  testing::internal::CaptureStderr();
  kvl::launcher::PrintUsage(stderr, "prog");
  const std::string usage = testing::internal::GetCapturedStderr();
  // The program's name is the caller's argument, here "prog", and the list of options starts on
  // the next line.
  EXPECT_EQ(usage.rfind("usage: prog [options]\n  --game DIR", 0), 0u);
  EXPECT_NE(usage.find("(the newest 5 MB are kept)"), std::string::npos);
  EXPECT_EQ(usage.back(), '\n');
  // The parser accepts --probe, but the usage text leaves it out; this keeps it unlisted.
  EXPECT_EQ(usage.find("--probe"), std::string::npos);
}

}  // namespace
