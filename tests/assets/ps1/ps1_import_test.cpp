// A PlayStation disc image dropped on the importer: recognised in every layout, or refused on one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/containers/source.h"
#include "assets/import/importer.h"
#include "assets/ps1/ps1_disc.h"
#include "tests/kit/ps1_disc.h"
#include "tests/support/cancel_points.h"
#include "tests/support/process_reads.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kvl::test::BytesReadByProcess;

class Ps1Import : public ::testing::Test {
 protected:
  ImportReport Import(const std::string& name, const std::vector<uint8_t>& image) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    ImporterConfig config;
    config.dataFolder = (dir / "data").string();
    Importer importer(std::move(config));
    std::string error;
    EXPECT_TRUE(importer.Open(error)) << error;
    return importer.Import({path.string()});
  }

  test::TempDir dir;
};

TEST_F(Ps1Import, AKitImageIsRecognisedAsTheEuropeanDiscInEachLayout) {
  const struct {
    const char* name;
    uint32_t sectorSize;
    int mode;
  } images[] = {{"kvl.iso", 2048, 0}, {"kvl.bin", 2352, 2}, {"kvl.img", 2448, 2}};
  for (const auto& image : images) {
    const ImportReport report = Import(image.name, kit::Ps1KitImage(image.sectorSize, image.mode));
    EXPECT_TRUE(report.errors.empty()) << image.name << ": " << report.errors.front();
    EXPECT_EQ(report.containersOpened, 1u) << image.name;
    EXPECT_EQ(report.written, 0u) << image.name;
    ASSERT_EQ(report.ps1Lines.size(), 1u) << image.name;
    // The line of the conversion that follows names the disc the recognition described.
    EXPECT_NE(report.ps1Lines[0].find("Europe"), std::string::npos) << report.ps1Lines[0];
    EXPECT_NE(report.ps1Lines[0].find("PSX.EXE"), std::string::npos) << report.ps1Lines[0];
  }
}

// Recognising an image reads the sectors of the files it proves, not the whole image: the image is
// hashed to remember it by only once its rides are converted, which this drop (no PC disc) is not.
TEST_F(Ps1Import, RecognitionReadsOnlyWhatItProves) {
  constexpr size_t kPadding = 48u << 20;
  std::vector<uint8_t> image = kit::Ps1KitImage(2352, 2);
  const size_t disc = image.size();
  image.resize(disc + kPadding, 0x5A);
  const uint64_t before = BytesReadByProcess();
  const ImportReport report = Import("padded.bin", image);
  const uint64_t read = BytesReadByProcess() - before;
  ASSERT_EQ(report.ps1Lines.size(), 1u);
  EXPECT_NE(report.ps1Lines[0].find("PlayStation disc recognised (Europe"), std::string::npos) << report.ps1Lines[0];
  EXPECT_LT(read, disc + kPadding / 8) << "the whole image was read";
}

// An image whose FOLIO.GAZ is 48 MiB: recognition checks its sectors and reads it whole, and a cancel
// meanwhile is heeded within a MiB, with no refusal reported.
TEST_F(Ps1Import, ACancelStopsTheReadingOfTheDiscsLargestFile) {
  std::vector<kit::Ps1DiscFile> files = kit::Ps1KitFiles();
  for (kit::Ps1DiscFile& file : files) {
    if (file.path == "FOLIO.GAZ") file.bytes.assign(48u << 20, 0);
  }
  const std::vector<uint8_t> iso = kit::Ps1IsoImage(files);
  for (const uint32_t sectorSize : {2048u, 2352u}) {
    const fs::path path = dir / ("large-" + std::to_string(sectorSize) + ".bin");
    const std::vector<uint8_t> image = sectorSize == 2048 ? iso : kit::Ps1RawSectors(iso, sectorSize, 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    ImporterConfig config;
    config.dataFolder = (dir / "data").string();
    Importer importer(std::move(config));
    std::string error;
    ASSERT_TRUE(importer.Open(error)) << error;
    const uint64_t readBefore = BytesReadByProcess();
    bool cancelled = false;
    test::AtCancelPoints hold([&] {
      if (!cancelled && BytesReadByProcess() - readBefore >= (1u << 20)) {
        cancelled = true;
        importer.Cancel();
      }
    });
    ASSERT_TRUE(importer.Start({path.string()}, error)) << error;
    const ImportReport report = importer.Wait();
    EXPECT_TRUE(report.cancelled) << sectorSize;
    EXPECT_TRUE(report.errors.empty()) << sectorSize << ": " << report.errors.front();
    EXPECT_TRUE(report.ps1Lines.empty()) << sectorSize;
    EXPECT_LT(BytesReadByProcess() - readBefore, 8u << 20) << sectorSize;
  }
}

TEST_F(Ps1Import, ADamagedImageIsRefusedOnOneLine) {
  std::vector<uint8_t> raw = kit::Ps1KitImage(2352, 2);
  // FOLIO.GAZ, as the disc's own reader finds it.
  console::DiscReader reader(MakeMemoryBlob(raw));
  reader.SetLayout(2352, 24);
  ASSERT_TRUE(reader.ReadDescriptor());
  reader.Walk(console::U32(reader.Descriptor(), 158), console::U32(reader.Descriptor(), 166), "", 0);
  const uint32_t block = reader.Files().at("FOLIO.GAZ").extent + 2;
  raw[size_t{block} * 2352 + 24 + 77] ^= 0x10;

  const ImportReport report = Import("kvl.bin", raw);
  EXPECT_EQ(report.errors, (std::vector<std::string>{"kvl.bin: PlayStation disc refused: FOLIO.GAZ has a damaged sector " +
                                                     std::to_string(block) + ": EDC mismatch"}));
  EXPECT_TRUE(report.ps1Lines.empty());
  EXPECT_EQ(report.containersOpened, 1u);
}

}  // namespace
}  // namespace kvl::assets
