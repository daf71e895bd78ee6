// Version numbers, the installation made by the install script, the script's command and output
// lines, and the update check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/update_check.h"
#include "launcher/update_install.h"
#include "launcher/update_version.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kvl::ui::update;

// A version is three dotted numbers of at most six digits, with an optional "-dev" and nothing
// before or after. Leading zeros are dropped, so "0001.02.3" is 1.2.3, while 999999 passes and
// 1234567 does not.
TEST(VersionNumbers, ParseAndCompare) {
  struct Case {
    const char* text;
    bool parses;
    Version v;
  };
  const Case parses[] = {
      {"0.6.5", true, {0, 6, 5, false}},       {"0.7.0-dev", true, {0, 7, 0, true}},
      {"0001.02.3", true, {1, 2, 3, false}},   {"999999.0.0", true, {999999, 0, 0, false}},
      {"v1.2.3", false, {}},                   {"1.2", false, {}},
      {"1.2.3.4", false, {}},                  {"1.2.3-beta", false, {}},
      {"1..3", false, {}},                     {"1.2.x", false, {}},
      {"1234567.0.0", false, {}},              {"-dev", false, {}},
      {" 1.2.3", false, {}},                   {"", false, {}},
  };
  for (const Case& c : parses) {
    SCOPED_TRACE(c.text);
    // Values that none of the cases expect, so that a refused text which still wrote to part of
    // the result would show.
    Version v{7, 7, 7, true};
    EXPECT_EQ(ParseVersion(c.text, v), c.parses);
    const Version want = c.parses ? c.v : Version{7, 7, 7, true};  // untouched when refused
    EXPECT_EQ(v.major, want.major);
    EXPECT_EQ(v.minor, want.minor);
    EXPECT_EQ(v.patch, want.patch);
    EXPECT_EQ(v.dev, want.dev);
  }

  struct Pair {
    const char* candidate;
    const char* current;
    bool newer;
  };
  // Parts are compared as numbers, so 1.10.0 is above 1.9.9. With equal numbers a release is above
  // its own "-dev", yet 1.2.4-dev is above 1.2.3. If either side cannot be parsed the answer is
  // false, so a malformed version is never offered as an update.
  const Pair pairs[] = {
      {"1.2.3", "1.2.3-dev", true},  {"1.2.3-dev", "1.2.3", false}, {"1.2.3", "1.2.3", false},
      {"1.2.3-dev", "1.2.3-dev", false}, {"1.10.0", "1.9.9", true}, {"1.9.9", "1.10.0", false},
      {"2.0.0", "1.99.99", true},    {"1.2.4-dev", "1.2.3", true},  {"0001.02.4", "1.2.3", true},
      {"v1.2.4", "1.2.3", false},    {"1.2.4", "1.2", false},       {"1.2.4", "1.2.3.4", false},
      {"1.2.4-beta", "1.2.3", false}, {"9.9.9", "1.2.x", false},    {"1234567.0.0", "1.0.0", false},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.candidate) + " over " + p.current);
    EXPECT_EQ(Newer(p.candidate, p.current), p.newer);
  }
}

// Joins the three numbers as they are, without a range check: a negative part keeps its sign.
TEST(VersionNumbers, Dotted) {
  EXPECT_EQ(Dotted(61, 1, 102), "61.1.102");
  EXPECT_EQ(Dotted(-1, 0, 2), "-1.0.2");
  EXPECT_EQ(Dotted(3, 4, 20), "3.4.20");
}

// An installation laid out as the install script makes it, under a test folder.
struct Installation {
  // The default channel ends in a carriage return and a line feed, so the tests that use it also
  // cover a file with such line ends. Binary mode writes those bytes unchanged.
  explicit Installation(const fs::path& root, const std::string& channel = "stable\r\n") : root(root) {
    fs::create_directories(root / "build");
    fs::create_directories(root / "source");
    std::ofstream(root / "channel.txt", std::ios::binary) << channel;
    std::ofstream(root / "source" / "install.sh") << "#!/bin/sh\n";
  }
  fs::path root;
};

// FindInstall is given the folder of the running program and answers with its parent, provided
// that the channel file and the script are there. An empty root means that no installation was
// found.
TEST(Installation, FoundFromTheProgramFolder) {
  kvl::test::TempDir dir;
  const Installation good(dir / "k");
  EXPECT_EQ(FindInstall((dir / "k" / "build").string()).root, (dir / "k").string());
  // A slash at the end of the program folder must not change the root that is found.
  EXPECT_EQ(FindInstall((dir / "k" / "build").string() + "/").root, (dir / "k").string());
  EXPECT_EQ(DescribeCurrent("0.6.5", (dir / "k" / "build").string()).install.root, (dir / "k").string());
  EXPECT_EQ(DescribeCurrent("0.6.5", "").version, "0.6.5");
  EXPECT_EQ(FindInstall("").root, "");

  struct Case {
    const char* name;
    std::string channel;
    bool found;
  };
  // Only the first line counts and blanks at its end are ignored, so "dev   \nmore" is accepted.
  // What remains must match exactly: a leading space, a capital letter, another word or an empty
  // file is refused.
  const Case channels[] = {{"dev", "dev   \nmore", true}, {"lead", " stable\n", false}, {"upper", "Stable\n", false},
                           {"beta", "beta\n", false},    {"empty", "", false}};
  for (const Case& c : channels) {
    SCOPED_TRACE(c.name);
    const Installation install(dir / c.name, c.channel);
    EXPECT_EQ(FindInstall((install.root / "build").string()).root, c.found ? install.root.string() : "");
  }
  const Installation missing(dir / "missing");
  // The rest of the tree stays in place, so the refusal can come only from the missing channel
  // file.
  fs::remove(missing.root / "channel.txt");
  EXPECT_EQ(FindInstall((missing.root / "build").string()).root, "");

  // Only a folder named exactly "build" is the running launcher's.
  for (const char* name : {"build2", "Build"}) {
    fs::create_directories(dir / "k" / name);
    EXPECT_EQ(FindInstall((dir / "k" / name).string()).root, "") << name;
  }

  // The script must be a regular file; a link to one counts.
  const Installation folder(dir / "folder");
  fs::remove(folder.root / "source" / "install.sh");
  // A folder now has the script's name, so a check that the path merely exists would wrongly pass.
  fs::create_directory(folder.root / "source" / "install.sh");
  EXPECT_EQ(FindInstall((folder.root / "build").string()).root, "");
  const Installation linked(dir / "linked");
  // The script itself moves out of the tree and only the link stays behind at its old place.
  fs::rename(linked.root / "source" / "install.sh", dir / "real.sh");
  fs::create_symlink(dir / "real.sh", linked.root / "source" / "install.sh");
  EXPECT_EQ(FindInstall((linked.root / "build").string()).root, linked.root.string());
}

// The commands are lists of separate arguments, so a root with blanks in it stays one argument.
// The script is handed to /bin/sh rather than started itself.
TEST(Installation, CommandLines) {
  const Install install{"/opt/k"};
  EXPECT_EQ(StageCommand(install),
            (std::vector<std::string>{"/bin/sh", "/opt/k/source/install.sh", "--update", "--stage", "--dir", "/opt/k"}));
  // The process id is passed as decimal text after its own option.
  EXPECT_EQ(SwapCommand(install, 4242), (std::vector<std::string>{"/bin/sh", "/opt/k/source/install.sh",
                                                                  "--swap-and-launch", "--wait-pid", "4242", "--dir",
                                                                  "/opt/k"}));
  // A slash at the end of the root is not doubled in the path.
  EXPECT_EQ(StagedProgramPath(Install{"/opt/k/"}), "/opt/k/build-next/kvl_launcher");
}

// ScriptRefusal answers with the reason a script must not be run, or with an empty text when it
// may be.
TEST(Installation, OnlyAScriptNoOneElseCanChangeIsRun) {
  kvl::test::TempDir dir;
  const fs::path script = dir / "install.sh";
  std::ofstream(script) << "#!/bin/sh\n";
  chmod(script.c_str(), 0755);
  EXPECT_EQ(ScriptRefusal(script.string()), "");
  // 0775 adds write permission for the group and 0757 below adds it for everyone else. Either is
  // enough for a refusal, with the same words.
  chmod(script.c_str(), 0775);
  EXPECT_EQ(ScriptRefusal(script.string()), "is writable by others");
  chmod(script.c_str(), 0757);
  EXPECT_EQ(ScriptRefusal(script.string()), "is writable by others");
  // A missing path and a folder get the same reason, so callers need no separate check that the
  // script exists.
  EXPECT_EQ(ScriptRefusal((dir / "none.sh").string()), "is not a regular file");
  EXPECT_EQ(ScriptRefusal(dir.path().string()), "is not a regular file");
}

// ParseStep reads "STEP n/m text" and writes its three results only when the whole line is
// accepted.
TEST(ScriptLines, Steps) {
  struct Case {
    const char* line;
    bool ok;
    int32_t step, steps;
    const char* text;
  };
  // The step must be from 1 to the number of steps, so 0/3 and 4/3 are refused. One blank follows
  // STEP and another must follow the numbers even when no text does: "STEP 1/3 " passes and "STEP
  // 1/3" does not. The text is kept as it stands, double blanks included.
  const Case cases[] = {
      {"STEP 2/5 Building the launcher", true, 2, 5, "Building the launcher"},
      {"STEP 1/3 ", true, 1, 3, ""},
      {"STEP 3/3 a  b", true, 3, 3, "a  b"},
      {"STEP 1/3", false, 0, 0, ""},
      {"STEP 0/3 x", false, 0, 0, ""},
      {"STEP 4/3 x", false, 0, 0, ""},
      {"STEP 1/3/4 x", false, 0, 0, ""},
      {"STEP  1/3 x", false, 0, 0, ""},
      {"STEP 1234567/9999999 x", false, 0, 0, ""},
      {"step 1/3 x", false, 0, 0, ""},
      {"STEP a/3 x", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A negative number cannot come from an accepted line, so these show whether a refused one
    // wrote anything.
    int32_t step = -9, steps = -9;
    std::string text = "untouched";
    EXPECT_EQ(ParseStep(c.line, step, steps, text), c.ok);
    EXPECT_EQ(step, c.ok ? c.step : -9);
    EXPECT_EQ(steps, c.ok ? c.steps : -9);
    EXPECT_EQ(text, c.ok ? c.text : "untouched");
  }
}

// ParseResult returns whether the line is a result at all, while ok tells success from failure. A
// failed run's line therefore returns true with ok false.
TEST(ScriptLines, Results) {
  struct Case {
    const char* line;
    bool isResult, ok;
    const char* text;
  };
  // The text after the outcome is optional and is the built version or the reason. RESULT must
  // stand at the very start as a whole word, so "RESULTS ok" and a line with a leading blank are
  // ordinary output.
  const Case cases[] = {
      {"RESULT ok 0.7.0", true, true, "0.7.0"},
      {"RESULT fail no space left on the disk", true, false, "no space left on the disk"},
      {"RESULT ok", true, true, ""},
      {"RESULT fail", true, false, ""},
      {"RESULT okay", true, true, ""},
      {"RESULTS ok", false, false, ""},
      {" RESULT ok", false, false, ""},
      {"STEP 1/2 x", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Starts as the opposite of the expected value, so the check below passes only if ParseResult
    // really sets it.
    bool ok = !c.ok;
    std::string text = "untouched";
    EXPECT_EQ(ParseResult(c.line, ok, text), c.isResult);
    if (c.isResult) {
      EXPECT_EQ(ok, c.ok);
      EXPECT_EQ(text, c.text);
    } else {
      // Nothing is asked of ok here: for a line that is no result only the text has to stay as it
      // was.
      EXPECT_EQ(text, "untouched");
    }
  }
}

// Check puts one question and compares the answer with the running version. An empty newer
// together with ok means up to date, whereas ok false means that there was no answer and error
// says why.
TEST(UpdateCheck, ComparesTheNewestReleaseWithTheRunningVersion) {
  struct Case {
    const char* running;
    kvl::net::Release release;
    bool ok;
    const char* newer;
  };
  // A running "-dev" build is offered its own release. A running version that cannot be parsed is
  // offered nothing, even against 9.9.9.
  const Case cases[] = {
      {"0.6.5", {true, "0.6.5", ""}, true, ""},
      {"0.7.0-dev", {true, "0.7.0", ""}, true, "0.7.0"},
      {"0.7.0", {true, "0.6.5", ""}, true, ""},
      {"0.6.5", {true, "", ""}, true, ""},  // nothing published
      {"not a version", {true, "9.9.9", ""}, true, ""},
      {"0.6.5", {false, "", "curl failed (exit code 28)"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.running) + " / " + c.release.version);
    Questions questions;
    // Starts with other values than those passed to Check, so the comparisons below prove that the
    // limits reached the question.
    kvl::net::Limits seen{0, nullptr};
    questions.latestRelease = [&](const kvl::net::Limits& limits) {
      seen = limits;
      return c.release;
    };
    questions.onlinePointer = nullptr;  // the check asks nothing else
    const std::atomic<bool> stop{false};
    const CheckAnswer answer = Check({c.running, {}}, questions, {10, &stop});
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.newer, c.newer);
    EXPECT_EQ(answer.error, c.release.error);
    EXPECT_EQ(seen.seconds, 10);
    // The same flag must arrive, not a copy of its value, or setting it during the question would
    // not be noticed.
    EXPECT_EQ(seen.stop, &stop);
  }
}

}  // namespace
