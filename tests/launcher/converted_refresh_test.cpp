/*
 * Checks when converted PlayStation rides and sibling-game worlds count as stale, and what a
 * refresh then does: nothing, convert again from the remembered source, or ask for the disc.
 * Staleness comes from two things on disk, converted content and the version in converter.txt;
 * whether a conversion is tried depends on the remembered path and hash. The two table tests build
 * a new Fixture for each row, change it to fit and compare the outcome and the exact message. The
 * last test walks one Fixture through a series of stamps, so its steps depend on their order.
 */
#include "launcher/converted_refresh.h"

#include <gtest/gtest.h>

#include <fstream>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/ps1/ps1_convert.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::launcher::RefreshResult;
using RefreshCase = RefreshResult::Case;
using kvl::test::TempDir;

// The SHA-256 of zero bytes. It is the expected hash of an empty file and, in the tables, a
// well-formed hash that does not match the disc.
constexpr char kEmptySha[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Creates the parent folders first, since ofstream does not. Binary mode keeps "\r\n" as written,
// and the temporary stream closes at the end of the statement, so the text is on disk before the
// next read.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ConvertedRefresh, HashOfFiles) {
  TempDir dir;
  Write(dir / "empty", "");
  Write(dir / "abc", "abc");
  EXPECT_EQ(kvl::launcher::Sha256OfFile((dir / "empty").string()), kEmptySha);
  EXPECT_EQ(kvl::launcher::Sha256OfFile((dir / "abc").string()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Failure gives an empty string, not the hash of no bytes, so a file that cannot be read differs
  // from an empty one.
  EXPECT_EQ(kvl::launcher::Sha256OfFile((dir / "missing").string()), "");
  EXPECT_EQ(kvl::launcher::Sha256OfFile(dir.path().string()), "");  // a folder cannot be read
}

// One data folder with one converted ride or world, a remembered disc and a converter that answers as told.
struct Fixture {
  TempDir dir;
  // Members are initialised in the order they are declared, and each path builds on the one
  // before: dir, data, then ps1 and bkw, then world. Keep that order.
  std::string data = (dir / "data").string();
  std::string ps1 = data + "/assets/ps1";
  std::string bkw = data + "/assets/bkw";
  std::string world = bkw + "/data/levels/arabian";  // one converted world under a valid converter stamp
  std::string disc = (dir / "disc.bin").string();
  std::string discSha;
  Fixture() {
    // This ride file is the converted content. No stamp is written beside it, so the rows decide
    // whether there is one.
    Write(ps1 + "/data/levels/space/rides/coaster/coaster.sam", "Info.DownloadedRideNumber 201\n");
    // Version 1 makes the world stale against the version 34 used below.
    Write(bkw + "/converter.txt", "1\n");
    // An empty folder is enough to count as a converted world.
    fs::create_directories(world);
    Write(disc, "disc bytes");
    // Hashed from the file just written, so it matches until a row passes another hash.
    discSha = kvl::launcher::Sha256OfFile(disc);
  }
};

// The rows follow the decision step by step: is there content, is the stamp old, is a disc
// remembered, is it still the same, does the converter succeed. The current version 2 is spelled
// out in the messages, so raising the converter version means changing these texts and the
// "current" row.
TEST(ConvertedRefresh, PlayStationRides) {
  const std::string b0 = "PlayStation rides were converted by an older version (converter 0 -> 2)";
  const std::string b1 = "PlayStation rides were converted by an older version (converter 1 -> 2)";
  struct Row {
    const char* name;
    const char* stamp;  // null: no stamp file
    bool rides;
    int path;  // 0 none, 1 the disc, 2 a folder
    int sha;   // 0 none, 1 right, 2 wrong
    int convert;  // 0 no routine, 1 succeeds, 2 fails without text, 3 fails with text
    RefreshCase what;
    std::string message;
  };
  const Row rows[] = {
      {"no rides", "0", false, 0, 0, 0, RefreshCase::NothingToDo, ""},
      {"current", "2", true, 0, 0, 0, RefreshCase::Current, ""},
      {"no disc remembered", "0", true, 0, 0, 1, RefreshCase::DiscAskedFor,
       b0 + "; no disc remembered: the disc is asked for again"},
      {"missing stamp counts as 1", nullptr, true, 0, 0, 1, RefreshCase::DiscAskedFor,
       b1 + "; no disc remembered: the disc is asked for again"},
      {"no hash remembered", "1", true, 1, 0, 1, RefreshCase::DiscAskedFor,
       b1 + "; the remembered disc is gone: the disc is asked for again"},
      {"a folder now", "1", true, 2, 1, 1, RefreshCase::DiscAskedFor,
       b1 + "; the remembered disc is gone: the disc is asked for again"},
      {"disc changed", "1", true, 1, 2, 1, RefreshCase::DiscAskedFor,
       b1 + "; the remembered disc has changed: the disc is asked for again"},
      {"converted", "1", true, 1, 1, 1, RefreshCase::ConvertedAgain,
       "PlayStation rides converted again (converter 1 -> 2) from disc.bin"},
      {"no converter", "1", true, 1, 1, 0, RefreshCase::Failed,
       b1 + "; converting disc.bin again failed: no converter: the disc is asked for again"},
      {"fails without text", "1", true, 1, 1, 2, RefreshCase::Failed,
       b1 + "; converting disc.bin again failed: no converter: the disc is asked for again"},
      {"fails with text", "1", true, 1, 1, 3, RefreshCase::Failed,
       b1 + "; converting disc.bin again failed: bad sector: the disc is asked for again"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // Takes away the rides but not the stamp folder, so an old stamp without content is what gets
    // tested.
    if (!row.rides) fs::remove_all(f.ps1 + "/data");
    if (row.stamp) Write(f.ps1 + "/converter.txt", std::string(row.stamp) + "\n");
    const std::string path = row.path == 0 ? "" : row.path == 1 ? f.disc : f.dir.path().string();
    // In the row "a folder now" the hash is the right one but the path is a folder, so the refusal
    // comes from the path.
    const std::string sha = row.sha == 0 ? "" : row.sha == 1 ? f.discSha : std::string(kEmptySha);
    std::string seen;
    kvl::launcher::Converter convert;
    // Otherwise the function stays empty, and the refresh must report "no converter" without
    // calling it.
    if (row.convert != 0)
      convert = [&](const std::string& p, std::string& error) {
        seen = p;
        // Row value 2 fails and leaves the error empty; the message then falls back to "no
        // converter" as well.
        if (row.convert == 3) error = "bad sector";
        return row.convert == 1;
      };
    // Asked before the refresh, while the folder is still as the row set it up.
    const bool stale = kvl::launcher::Ps1RidesStale(f.ps1, f.data);
    const RefreshResult result = kvl::launcher::RefreshPs1Rides(f.ps1, f.data, path, sha, convert);
    EXPECT_EQ(result.what, row.what);
    EXPECT_EQ(result.message, row.message);
    // Stale means rides are present and their stamp is old, whatever becomes of the refresh: a row
    // that ends in Failed was stale too.
    EXPECT_EQ(stale, row.rides && row.what != RefreshCase::Current);
    // Only the remembered disc, unchanged, is ever handed to the converter.
    if (!seen.empty()) {
      EXPECT_EQ(seen, f.disc);
    }
  }
}

// Unlike the rides, worlds may come from a folder as well as a disc. An empty hash marks the
// source as a folder, which is converted without comparing anything, where the rides' refresh
// would ask for the disc.
TEST(ConvertedRefresh, SiblingGameWorlds) {
  const std::string bOld = "Rollmark AKA Brackwell worlds were converted by an older version (converter 1 -> 34)";
  struct Row {
    const char* name;
    bool worlds;
    std::string path;  // "disc", "folder", "folder/", "gone" or ""
    bool sha;  // the disc's hash remembered (else: none, so a folder)
    bool changed;
    bool convertOk;
    RefreshCase what;
    std::string message;
  };
  const Row rows[] = {
      {"no worlds", false, "", false, false, true, RefreshCase::NothingToDo, ""},
      {"no source remembered", true, "", false, false, true, RefreshCase::DiscAskedFor,
       bOld + "; no disc remembered: the disc is asked for again"},
      {"folder gone", true, "gone", false, false, true, RefreshCase::DiscAskedFor,
       bOld + "; the remembered folder is gone: the disc is asked for again"},
      {"disc gone", true, "gone", true, false, true, RefreshCase::DiscAskedFor,
       bOld + "; the remembered disc is gone: the disc is asked for again"},
      {"disc changed", true, "disc", true, true, true, RefreshCase::DiscAskedFor,
       bOld + "; the remembered disc has changed: the disc is asked for again"},
      {"folder converted without hashing", true, "folder", false, false, true, RefreshCase::ConvertedAgain,
       "Rollmark AKA Brackwell worlds converted again (converter 1 -> 34) from src"},
      {"folder with a final slash", true, "folder/", false, false, true, RefreshCase::ConvertedAgain,
       "Rollmark AKA Brackwell worlds converted again (converter 1 -> 34) from "},
      {"disc converted", true, "disc", true, false, true, RefreshCase::ConvertedAgain,
       "Rollmark AKA Brackwell worlds converted again (converter 1 -> 34) from disc.bin"},
      {"converter fails", true, "disc", true, false, false, RefreshCase::Failed,
       bOld + "; converting disc.bin again failed: no converter: the disc is asked for again"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    fs::create_directories(f.dir / "src");
    // Removes the only world but keeps converter.txt with its old version, so the missing content
    // alone leads to NothingToDo.
    if (!row.worlds) fs::remove_all(f.world);
    std::string path;
    if (row.path == "disc") path = f.disc;
    if (row.path == "folder") path = (f.dir / "src").string();
    // With a final slash the path has no file name part, so the expected message ends after "from
    // ".
    if (row.path == "folder/") path = (f.dir / "src").string() + "/";
    // This path is never created. With a hash the message speaks of a disc, without one of a
    // folder.
    if (row.path == "gone") path = (f.dir / "gone").string();
    const std::string sha = !row.sha ? "" : row.changed ? std::string(kEmptySha) : f.discSha;
    // Does not set the error text, so the failing row expects "no converter".
    auto convert = [&](const std::string&, std::string&) { return row.convertOk; };
    // The version is passed in as 34, which keeps the messages in this table independent of
    // kConverterVersion.
    const RefreshResult result = kvl::launcher::RefreshBkwWorlds(f.bkw, f.data, path, sha, convert, 34);
    EXPECT_EQ(result.what, row.what);
    EXPECT_EQ(result.message, row.message);
  }
}

TEST(ConvertedRefresh, StaleOnlyWithContentAndAnOlderStamp) {
  Fixture f;
  const int32_t version = kvl::assets::kConverterVersion;
  EXPECT_TRUE(kvl::launcher::BkwWorldsStale(f.bkw, f.data, version));
  // The stamp the converter writes at the end of a conversion is current for the start-up's check,
  // and one version below it is not.
  std::string error;
  ASSERT_TRUE(kvl::assets::WriteBkwConverterStamp(f.data, error)) << error;
  // Ties the real constant to the number spelled out in this test; raising the converter version
  // means updating the figures here.
  EXPECT_EQ(kvl::assets::ReadBkwConverterStamp(f.data), 34);
  EXPECT_FALSE(kvl::launcher::BkwWorldsStale(f.bkw, f.data, version));
  // A current stamp needs no source, so the empty path and hash and the null converter do not
  // matter.
  const RefreshResult current = kvl::launcher::RefreshBkwWorlds(f.bkw, f.data, "", "", nullptr, version);
  EXPECT_EQ(current.what, RefreshCase::Current);
  EXPECT_EQ(current.stamp, kvl::assets::ReadBkwConverterStamp(f.data));
  // Stale against the version the caller names: 33 is older than 34, and 34 is older than 35.
  EXPECT_TRUE(kvl::launcher::BkwWorldsStale(f.bkw, f.data, 35));
  EXPECT_EQ(kvl::launcher::RefreshBkwWorlds(f.bkw, f.data, "", "", nullptr, 35).message,
            "Rollmark AKA Brackwell worlds were converted by an older version (converter 34 -> 35); no disc "
            "remembered: the disc is asked for again");
  // A stamp newer than the version asked about is not stale; only an older one is.
  Write(f.bkw + "/converter.txt", "35\n");
  EXPECT_FALSE(kvl::launcher::BkwWorldsStale(f.bkw, f.data, version));
  // The file holds 35 from the step above, so this writes 35 - 2 = 33, one below the current 34.
  Write(f.bkw + "/converter.txt", std::to_string(kvl::assets::ReadBkwConverterStamp(f.data) - 2) + "\n");
  EXPECT_EQ(kvl::assets::ReadBkwConverterStamp(f.data), 33);
  EXPECT_TRUE(kvl::launcher::BkwWorldsStale(f.bkw, f.data, version));
  // The stamp is still the old 33, but with no world left there is nothing to be stale.
  fs::remove_all(f.world);
  EXPECT_FALSE(kvl::launcher::BkwWorldsStale(f.bkw, f.data, version));
  // The same for the PlayStation rides: the stamp their converter writes is current, one below is not.
  ASSERT_TRUE(kvl::assets::WritePs1ConverterStamp(f.data, error)) << error;
  EXPECT_FALSE(kvl::launcher::Ps1RidesStale(f.ps1, f.data));
  // The converter has just written the current version, 2, so this stores 1.
  Write(f.ps1 + "/converter.txt", std::to_string(kvl::assets::ReadPs1ConverterStamp(f.data) - 1) + "\n");
  EXPECT_TRUE(kvl::launcher::Ps1RidesStale(f.ps1, f.data));
  // A space and a Windows line ending after the number are ignored, so this still reads as 2.
  Write(f.ps1 + "/converter.txt", "2 \r\n");
  EXPECT_FALSE(kvl::launcher::Ps1RidesStale(f.ps1, f.data));
  Write(f.ps1 + "/converter.txt", "2x\n");  // not a number: version 1
  EXPECT_TRUE(kvl::launcher::Ps1RidesStale(f.ps1, f.data));
  // The stamp still counts as version 1 here, so the answer changes only because the rides are
  // gone.
  fs::remove_all(f.ps1 + "/data");
  EXPECT_FALSE(kvl::launcher::Ps1RidesStale(f.ps1, f.data));
}

}  // namespace
