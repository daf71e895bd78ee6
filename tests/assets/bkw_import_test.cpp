// A copy of the sibling game dropped on the importer: recognised through the importer's own walk,
// whether it comes as a folder, an archive, an image inside an archive or an installer set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "assets/importer.h"
#include "tests/kit/bkw_copy.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kit::BkwCopy;

// Runs whole imports on paths made in a temporary folder. The data folder lies in that same
// folder, so two drops within one test share it although each has its own importer.
class BkwImportTest : public ::testing::Test {
 protected:
  // Opens an importer, starts it on the paths and waits for the finished report. Failures to open
  // or start are recorded but do not stop the call.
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

  // Asks for exactly one line, so a copy reported twice fails as well. The search from position 0
  // makes it a prefix test, leaving the text after the title free.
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
  kit::WriteFiles(dir.path(), {{"copy.zip", copy.Zip()},
                               {"image.zip", kit::StoredZip({{"disc/copy.iso", copy.Iso()}})}});
  // The installer set is built as the English edition, whose title is Brackwell; the other three
  // forms come from the same default copy and are called Rollmark.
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
  // The one file counted is the readme beside the copy. Files of the copy itself would push the
  // number up if the walk entered its folder.
  EXPECT_EQ(report.filesLookedAt, 1u);
}

TEST_F(BkwImportTest, ADemoIsRefusedAndTheBonusDiskIsKeptForLater) {
  // One world of three makes the copy a demo, and the message must name the two that are lacking.
  BkwCopy().World("arabian").WriteFolder(dir / "demo");
  ImportReport report = Drop({dir / "demo"});
  EXPECT_TRUE(report.bkwLines.empty());
  // Looks for the whole message anywhere among the errors, so other errors beside it do not
  // matter.
  EXPECT_NE(std::find(report.errors.begin(), report.errors.end(),
                      "demo: Rollmark AKA Brackwell copy refused: the water and science worlds are not in this copy "
                      "(a demo or an incomplete copy); the mod needs all three"),
            report.errors.end())
      << (report.errors.empty() ? "no error" : report.errors.front());

  BkwCopy::BonusDisk().WriteFolder(dir / "bonus");
  report = Drop({dir / "bonus"});
  EXPECT_TRUE(report.bkwLines.empty());
  // The bonus disk goes into a list of its own, apart from the lines for full copies.
  ASSERT_EQ(report.addOnLines.size(), 1u);
  EXPECT_EQ(report.addOnLines[0].rfind("Rollmark Bonus Disk recognised", 0), 0u) << report.addOnLines[0];
}

}  // namespace
}  // namespace kvl::assets
