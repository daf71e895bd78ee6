// The table built into the program, made from assets/manifest.tsv.
#include <gtest/gtest.h>

#include "assets/files/manifest.h"

namespace kvl::assets {
namespace {

TEST(ShippedManifest, HoldsTheKnownRows) {
  const ManifestRecord* program = FindByDest(Bit(Edition::Us), "Velloria");
  ASSERT_TRUE(program);
  EXPECT_EQ(program->group, Group::Program);
  EXPECT_EQ(program->source, DiscSource::Mac);
  // Flags are mostly compared whole in this test, so a flag added to such a row breaks it; only
  // the Saffron row is tested for a single bit.
  EXPECT_EQ(program->flags, 0u);

  // One destination has two records, and the edition mask chooses between them; the PC record
  // serves exactly three editions.
  const ManifestRecord* mac = FindByDest(Bit(Edition::Us), "data/2dmap/esprite.tga");
  const ManifestRecord* pc = FindByDest(Bit(Edition::EurPc), "data/2dmap/esprite.tga");
  ASSERT_TRUE(mac && pc);
  EXPECT_EQ(mac->source, DiscSource::Mac);
  EXPECT_EQ(pc->source, DiscSource::Pc);
  EXPECT_EQ(pc->editions, Bit(Edition::Eur) | Bit(Edition::UsPc) | Bit(Edition::EurPc));

  const ManifestRecord* settings = FindByDest(Bit(Edition::Eur), "data/med.sam.finfo");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->flags, kRecordFinderInfo | kRecordMacSettings);
  // This result and the next two are dereferenced at once, so the table must keep these rows.
  EXPECT_EQ(FindByDest(Bit(Edition::Eur), "data/Movies/wm.mov.rsrc")->flags, kRecordResourceFork);
  EXPECT_FALSE(FindByDest(Bit(Edition::Saffron), "saffron/RideConfig.txt")->flags & kRecordRequired);
  EXPECT_EQ(FindByDest(Bit(Edition::Lang), "lang/Danish/data/Init/400/Splash_Danish.tga")->group, Group::LanguagePack);

  ASSERT_EQ(PressingFingerprintCount(), 16u);
  // Row 15 is the last of 16, so the count has to be confirmed before it is read.
  EXPECT_STREQ(PressingFingerprints()[15].path, "data/ui/cursors/Ccar.tga");
  for (size_t i = 0; i < PressingFingerprintCount(); ++i) EXPECT_EQ(PressingFingerprints()[i].pressing, 1u);
}

}  // namespace
}  // namespace kvl::assets
