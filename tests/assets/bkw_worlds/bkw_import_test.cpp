// A copy of the sibling game dropped on the importer: recognised through the importer's own walk,
// whether it comes as a folder, an archive, an image inside an archive or an installer set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/import/importer.h"
#include "tests/kit/bkw_copy.h"
#include "tests/support/cancel_points.h"
#include "tests/support/child_process.h"
#include "tests/support/process_reads.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kit::BkwCopy;

class BkwImportTest : public ::testing::Test {
 protected:
  ImportReport Drop(const std::vector<fs::path>& paths) {
    ImporterConfig config;
    config.dataFolder = (dir / "data").string();
    Importer importer(std::move(config));
    std::string error;
    EXPECT_TRUE(importer.Open(error)) << error;
    std::vector<std::string> dropped;
    for (const fs::path& p : paths) dropped.push_back(p.string());
    EXPECT_TRUE(importer.Start(dropped, error)) << error;
    return importer.Wait();
  }

  static bool Recognised(const ImportReport& report, const std::string& title) {
    const std::string head = "Rollmark AKA Brackwell copy recognised (" + title + "); ";
    return report.bkwLines.size() == 1 && report.bkwLines[0].rfind(head, 0) == 0;
  }

  kvl::test::TempDir dir;
};

TEST_F(BkwImportTest, ACopyIsRecognisedFromAFolderAnArchiveAnImageInAnArchiveAndAnInstallerSet) {
  const BkwCopy copy = BkwCopy::Complete("Game/Data/");
  copy.WriteFolder(dir / "folder");
  kit::WriteFiles(dir / "folder", {{"readme.txt", "beside the copy"}});
  kit::WriteFiles(dir.path(),
                  {{"copy.zip", copy.Zip()}, {"image.zip", kit::StoredZip({{"disc/copy.iso", copy.Iso()}})}});
  kit::CabSet set = BkwCopy::Complete().Language("English").Cabinets();
  set.Build();
  kit::WriteFiles(dir / "installer", kit::CabinetFiles(set, "SETUP/"));

  for (const char* name : {"folder", "copy.zip", "image.zip", "installer"}) {
    SCOPED_TRACE(name);
    const ImportReport report = Drop({dir / name});
    EXPECT_TRUE(Recognised(report, std::string(name) == "installer" ? "Brackwell" : "Rollmark"))
        << (report.bkwLines.empty() ? "no line" : report.bkwLines[0]);
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  }

  // The walk goes on beside the copy's folder and never into it.
  const ImportReport report = Drop({dir / "folder"});
  EXPECT_EQ(report.filesLookedAt, 1u);
}

// The image of a copy is hashed whole to be remembered by; behind its volume lie 64 MiB more. A
// cancel given once the hashing has begun (the image is open twice: by the walk and by the hash) is
// heeded within a MiB or two, not once all of it has been read.
TEST_F(BkwImportTest, ACancelStopsTheHashingOfACopysImage) {
  const fs::path image = dir / "copy.iso";
  kit::WriteFiles(dir.path(), {{"copy.iso", BkwCopy::Complete("Game/Data/").Iso()}});
  fs::resize_file(image, fs::file_size(image) + (64u << 20));
  const std::string canonical = fs::canonical(image).string();
  const auto openTimes = [&] {
    int count = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code lec;
      count += fs::read_symlink(it->path(), lec) == canonical ? 1 : 0;
    }
    return count;
  };
  const auto readSoFar = [] { return kvl::test::BytesReadByProcess(); };
  ImporterConfig config;
  config.dataFolder = (dir / "data").string();
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  bool cancelled = false;
  uint64_t readAtCancel = 0;
  test::AtCancelPoints hold([&] {
    if (cancelled || openTimes() < 2) return;
    cancelled = true;
    readAtCancel = readSoFar();
    importer.Cancel();
  });
  ASSERT_TRUE(importer.Start({image.string()}, error)) << error;
  const ImportReport report = importer.Wait();
  const uint64_t readAfter = readSoFar() - readAtCancel;
  EXPECT_TRUE(cancelled) << "the hashing of the image was never seen";
  EXPECT_TRUE(report.cancelled);
  EXPECT_LT(readAfter, 4u << 20) << readAfter;
}

TEST_F(BkwImportTest, ADemoIsRefusedAndTheBonusDiskIsKeptForLater) {
  BkwCopy().World("arabian").WriteFolder(dir / "demo");
  ImportReport report = Drop({dir / "demo"});
  EXPECT_TRUE(report.bkwLines.empty());
  EXPECT_NE(std::find(report.errors.begin(), report.errors.end(),
                      "demo: Rollmark AKA Brackwell copy refused: the water and science worlds are not in this copy "
                      "(a demo or an incomplete copy); the mod needs all three"),
            report.errors.end())
      << (report.errors.empty() ? "no error" : report.errors.front());

  BkwCopy::BonusDisk().WriteFolder(dir / "bonus");
  report = Drop({dir / "bonus"});
  EXPECT_TRUE(report.bkwLines.empty());
  ASSERT_EQ(report.addOnLines.size(), 1u);
  EXPECT_EQ(report.addOnLines[0].rfind("Rollmark Bonus Disk recognised", 0), 0u) << report.addOnLines[0];
}

// The importer's cancel reaches the bonus disk's store: set at the first cancel point once one of the
// disk's files is kept, the import ends as cancelled with no further file stored.
TEST_F(BkwImportTest, ACancelWhileTheBonusDiskIsKeptStopsAtTheNextFile) {
  const fs::path data = dir / "data";
  const fs::path bonus = data / "assets" / "bkw" / "bonus";
  fs::create_directories(bonus.parent_path());
  std::ofstream(bonus.parent_path() / "converter.txt") << "34\n";
  BkwCopy::BonusDisk().WriteFolder(dir / "disk");
  auto stored = [&bonus] {
    size_t files = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(bonus, ec), end; !ec && it != end; it.increment(ec))
      files += it->is_regular_file(ec) ? 1 : 0;
    return files;
  };
  ImporterConfig config;
  config.dataFolder = data.string();
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  size_t atCancel = 0;
  bool cancelled = false;
  kvl::test::AtCancelPoints hold([&] {
    if (cancelled || stored() == 0) return;
    atCancel = stored();
    cancelled = true;
    importer.Cancel();
  });
  ASSERT_TRUE(importer.Start({(dir / "disk").string()}, error)) << error;
  const ImportReport report = importer.Wait();
  ASSERT_TRUE(cancelled) << "no file of the disk was seen kept";
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(atCancel, 1u);
  EXPECT_EQ(stored(), 1u);
  EXPECT_TRUE(report.addOnLines.empty()) << report.addOnLines.front();
}

// The real program given a bonus disk whose one item wad is no wad: nothing of it can be used, and the
// import's summary, in the log, says why in the wad reader's own words.
TEST_F(BkwImportTest, ABonusDiskWadThatIsNoWadIsLeftOutWithTheReadersReason) {
  const fs::path data = dir / "data";
  fs::create_directories(data / "assets" / "bkw");
  std::ofstream(data / "assets" / "bkw" / "converter.txt") << "34\n";
  BkwCopy().File("Data/levels/arabian/rides/Broken.wad", "not a wad").WriteFolder(dir / "disk");
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  const test::ChildResult r =
      test::RunChild(KVL_LAUNCHER_EXE, {"--data", data.string(), "--import", (dir / "disk").string()},
                     kvl::test::LauncherRunEnvironment(dir.path()));
  const std::string unused =
      "Rollmark Bonus Disk recognised; none of its files could be used (levels/arabian/rides/Broken.wad: not a wad "
      "the converter reads: not a wad).";
  const std::string log = test::ReadFile(data / "logs" / "launcher.log");
  EXPECT_NE(log.find(unused), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(data / "assets" / "bkw" / "bonus" / "Data" / "levels" / "arabian" / "rides" / "Broken.wad"));
}

// The real program given the bonus disk while a pipe, or a link to an endless device, stands where the
// converter's stamp goes: the stamp is not waited on or read without end, it counts as none, and the
// import tells that the copy is needed first.
TEST_F(BkwImportTest, APipeOrDeviceInPlaceOfTheStampIsNotWaitedFor) {
  BkwCopy::BonusDisk().WriteFolder(dir / "disk");
  for (const char* kind : {"pipe", "device"}) {
    SCOPED_TRACE(kind);
    const fs::path data = dir / (std::string("data-") + kind);
    const fs::path stamp = data / "assets" / "bkw" / "converter.txt";
    fs::create_directories(stamp.parent_path());
    if (std::string(kind) == "pipe") {
      ASSERT_EQ(mkfifo(stamp.c_str(), 0644), 0);
    } else {
      fs::create_symlink("/dev/zero", stamp);
    }
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
    const test::ChildResult r =
        test::RunChild(KVL_LAUNCHER_EXE, {"--data", data.string(), "--import", (dir / "disk").string()},
                       kvl::test::LauncherRunEnvironment(dir.path()),
                       30);
    EXPECT_NE(r.exitCode, -1) << "the import did not end";
    const std::string log = test::ReadFile(data / "logs" / "launcher.log");
    EXPECT_NE(log.find("Rollmark Bonus Disk recognised; import Rollmark AKA Brackwell first"), std::string::npos)
        << r.out << r.err << log;
    EXPECT_FALSE(fs::exists(data / "assets" / "bkw" / "bonus"));
  }
}

// A folder holding a copy below its top, dropped on the launcher: the copy is recognised, and the
// translations' scan leaves the copy's folder to it as the walk does, so its text tables are not
// judged (and refused) as a translation.
TEST_F(BkwImportTest, ACopyBelowTheTopOfADropIsNotTakenForATranslation) {
  BkwCopy::Complete("Data/").WriteFolder(dir / "drop" / "Games" / "Rollmark");
  std::ofstream(dir / "drop" / "notes.txt") << "my games";
  const fs::path data = dir / "data";
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  const test::ChildResult r =
      test::RunChild(KVL_LAUNCHER_EXE, {"--data", data.string(), "--import", (dir / "drop").string()},
                     kvl::test::LauncherRunEnvironment(dir.path()));
  const std::string log = test::ReadFile(data / "logs" / "launcher.log");
  EXPECT_NE(log.find("import: Rollmark AKA Brackwell copy recognised (Rollmark); "), std::string::npos) << log;
  EXPECT_EQ(log.find("Language pack refused"), std::string::npos) << log;
  EXPECT_EQ(r.err.find("Language pack refused"), std::string::npos) << r.err;
  EXPECT_EQ(log.find("import: error: "), std::string::npos) << log;
}

// The player's road: the launcher imports a copy, hands it to the conversion, which claims the data
// folder's staging folder and, when a world cannot be converted (here the player's own game data holds
// no donor world), publishes nothing: the earlier worlds, report and stamp stay, and the failure is
// told in the import's lines and the log.
TEST_F(BkwImportTest, TheLauncherHandsADroppedCopyToTheConversion) {
  BkwCopy::Complete().WriteFolder(dir / "copy");
  const fs::path data = dir / "data";
  const fs::path bkw = data / "assets" / "bkw";
  fs::create_directories(bkw / "data" / "levels" / "arabian");
  std::ofstream(bkw / "data" / "levels" / "arabian" / "old.txt") << "old";
  std::ofstream(bkw / "converter.txt") << "33\n";
  std::ofstream(bkw / "converted.txt") << "old report\n";
  fs::create_directories(data / "assets" / ".staging" / "bkw-3");

  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  const test::ChildResult r =
      test::RunChild(KVL_LAUNCHER_EXE, {"--data", data.string(), "--import", (dir / "copy").string()},
                     kvl::test::LauncherRunEnvironment(dir.path()));
  const std::string failed =
      "Rollmark AKA Brackwell copy recognised (Rollmark); Rollmark AKA Brackwell conversion failed: ";
  EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
  const std::string log = test::ReadFile(data / "logs" / "launcher.log");
  EXPECT_NE(log.find(failed), std::string::npos) << log;

  // The staging folder was claimed (the leftover run's folder is gone) and emptied again.
  std::vector<std::string> staging;
  for (const auto& entry : fs::directory_iterator(data / "assets" / ".staging")) {
    staging.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(staging, std::vector<std::string>{"bkw.lock"});
  EXPECT_EQ(test::ReadFile(bkw / "data" / "levels" / "arabian" / "old.txt"), "old");
  EXPECT_EQ(test::ReadFile(bkw / "converter.txt"), "33\n");
  EXPECT_EQ(test::ReadFile(bkw / "converted.txt"), "old report\n");
  EXPECT_FALSE(fs::exists(bkw / ".bkw-previous-data"));
  EXPECT_EQ(test::ReadFile(data / "launcher.ini").find("bkw_disc_path"), std::string::npos);
}

}  // namespace
}  // namespace kvl::assets
