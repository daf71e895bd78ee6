// Runs over the small table made from manifest_test.tsv.
#include "assets/files/manifest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kvl::assets {
namespace {

Sha256Digest Of(const std::string& text) { return Sha256::Of(text.data(), text.size()); }

std::vector<std::string> Destinations(const std::vector<const ManifestRecord*>& records) {
  std::vector<std::string> out;
  for (const ManifestRecord* r : records) out.push_back(r->destination);
  return out;
}

TEST(ManifestTable, SortedAndGroupedAsTheLookupsNeed) {
  const ManifestRecord* records = ManifestRecords();
  ASSERT_EQ(ManifestRecordCount(), 15u);
  for (size_t i = 1; i < ManifestRecordCount(); ++i) {
    // Equal neighbours are allowed, since one destination can have several records for different
    // editions, as data/2dmap/esprite.tga has.
    EXPECT_LE(strcmp(records[i - 1].destination, records[i].destination), 0) << i;
  }
  EXPECT_STREQ(records[0].destination, "Velloria");  // upper case sorts before "data/"
  uint32_t next = 0;
  for (size_t i = 0; i < ManifestRecordCount(); ++i) {
    // Each record owns the hashes from firstHash up to firstHash + hashCount, without gap or
    // overlap, and each hash names its record back. A record without hashes has an empty range, so
    // next does not move.
    EXPECT_EQ(records[i].firstHash, next);
    for (unsigned h = 0; h < records[i].hashCount; ++h) EXPECT_EQ(RecordHash(records[i], h).record, i);
    next += records[i].hashCount;
  }
  EXPECT_EQ(ManifestHashCount(), next);
  const ManifestRecord* program = FindByDest(Bit(Edition::Us), "Velloria");
  ASSERT_TRUE(program);
  EXPECT_EQ(program->hashCount, 2);
  EXPECT_EQ(program->group, Group::Program);
  EXPECT_EQ(RecordHash(*program, 1).digest, Of("program two"));
  const ManifestRecord* unknown = FindByDest(Bit(Edition::Saffron), "saffron/RideConfig.txt");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->hashCount, 0);
}

TEST(ManifestLookup, ByDestinationTakesTheFirstRecordOfTheEditionSet) {
  const ManifestRecord* us = FindByDest(Bit(Edition::Us), "data/2dmap/esprite.tga");
  const ManifestRecord* eurPc = FindByDest(Bit(Edition::EurPc), "data/2dmap/esprite.tga");
  ASSERT_TRUE(us && eurPc);
  EXPECT_EQ(us->source, DiscSource::Mac);
  EXPECT_EQ(eurPc->source, DiscSource::Pc);
  // A record matches when it shares a bit with the mask, so both records qualify here and the
  // earlier one in the table wins.
  EXPECT_EQ(FindByDest(Bit(Edition::Us) | Bit(Edition::EurPc), "data/2dmap/esprite.tga"), eurPc);  // table order
  EXPECT_FALSE(FindByDest(Bit(Edition::Saffron), "data/2dmap/esprite.tga"));
  // Names are compared whole and with their case, so neither another case nor a shorter prefix is
  // found.
  EXPECT_TRUE(FindByDest(Bit(Edition::Us), "data/Case.TXT"));
  EXPECT_FALSE(FindByDest(Bit(Edition::Us), "data/case.txt"));
  EXPECT_FALSE(FindByDest(Bit(Edition::Us), "data/Case.TX"));
  EXPECT_FALSE(FindByDest(0xFF, ""));
}

TEST(ManifestLookup, ByContent) {
  // One content can belong to several files, and all their records are returned. The size must fit
  // as well as the digest: the digest of the empty text with size 1 finds nothing, and neither
  // does size 4 with an unknown digest.
  EXPECT_EQ(Destinations(FindByContent(0, Of(""))),
            (std::vector<std::string>{"data/empty.txt", "data/other/empty.dat"}));
  EXPECT_TRUE(FindByContent(1, Of("")).empty());
  EXPECT_EQ(Destinations(FindByContent(4, Of("same"))), (std::vector<std::string>{"data/same/a.txt", "data/same/b.txt"}));
  EXPECT_EQ(Destinations(FindByContent(10, Of("splash two"))),
            (std::vector<std::string>{"lang/Danish/data/Init/400/Splash_Danish.tga"}));
  EXPECT_TRUE(FindByContent(5, Of("same")).empty());
  EXPECT_TRUE(FindByContent(4, Of("sane")).empty());
}

TEST(ManifestLookup, FilmCounterpart) {
  const EditionSet both = Bit(Edition::Eur) | Bit(Edition::EurPc);
  const ManifestRecord* mov = FindByDest(both, "data/Movies/wm.mov");
  const ManifestRecord* tgq = FindByDest(both, "data/Movies/wm.tgq");
  ASSERT_TRUE(mov && tgq);
  // The pairing works both ways, and the edition set passed in limits which counterpart may be
  // returned.
  EXPECT_EQ(FilmCounterpart(*mov, both), tgq);
  EXPECT_EQ(FilmCounterpart(*tgq, both), mov);
  EXPECT_FALSE(FilmCounterpart(*mov, Bit(Edition::Eur)));  // the other format is not in that edition
  EXPECT_FALSE(FilmCounterpart(*mov, Bit(Edition::UsPc)));
  // Side files and files that are not films have no counterpart. The lookups are dereferenced at
  // once, so the test table must keep these three rows.
  EXPECT_FALSE(FilmCounterpart(*FindByDest(both, "data/Movies/wm.mov.finfo"), both));
  EXPECT_FALSE(FilmCounterpart(*FindByDest(both, "data/Movies/wm.mov.rsrc"), both));
  EXPECT_FALSE(FilmCounterpart(*FindByDest(both, "data/med.sam"), both));
}

TEST(ManifestLookup, CountsAndLanguages) {
  // The second argument narrows the count: 7 records belong to this edition and 5 remain when it
  // is true. A mask of 0 matches no record.
  EXPECT_EQ(CountRecords(Bit(Edition::Us), false), 7u);
  EXPECT_EQ(CountRecords(Bit(Edition::Us), true), 5u);
  EXPECT_EQ(CountRecords(Bit(Edition::Saffron) | Bit(Edition::Lang), false), 2u);
  EXPECT_EQ(CountRecords(0, false), 0u);

  ASSERT_EQ(ManifestLanguageCount(), 15u);
  EXPECT_STREQ(ManifestLanguages()[0].name, "English");
  const ManifestLanguage* polish = FindLanguage("Polish");
  ASSERT_TRUE(polish);
  EXPECT_EQ(polish->flags, kLanguageOlderTexts | kLanguageNeedsDateFonts);
  EXPECT_EQ(FindLanguage("SimplifiedChinese")->flags, kLanguageOlderTexts);
  EXPECT_FALSE(FindLanguage("polish"));
}

TEST(ManifestNames, EditionsGroupsAndSources) {
  for (Edition e : kFileEditions) {
    // Preset to Lang so that a call which returns true without writing shows up for the other
    // editions.
    Edition back = Edition::Lang;
    ASSERT_TRUE(EditionFromName(EditionName(e), back));
    EXPECT_EQ(back, e);
  }
  Edition edition = Edition::Eur;
  // A name that is not known, here because of its upper case, must leave the output at the value
  // set above.
  EXPECT_FALSE(EditionFromName("US", edition));
  EXPECT_EQ(edition, Edition::Eur);
  EXPECT_TRUE(EditionFromName("us-pc", edition));
  EXPECT_EQ(static_cast<int>(edition), 16);
  EXPECT_STREQ(EditionName(static_cast<Edition>(3)), "?");
  EXPECT_STREQ(GroupName(Group::LanguageAmerican), "language:american");
  EXPECT_STREQ(GroupName(static_cast<Group>(8)), "?");
  EXPECT_STREQ(SourceName(DiscSource::Lang), "lang");
  EXPECT_STREQ(SourceName(static_cast<DiscSource>(4)), "?");
}

TEST(Pressing, FingerprintsAndIdentification) {
  // The text is 10 bytes long, so 10 is the size that fits. The result is a row index, 0 for this
  // row, or -1. The case of the path is ignored here, unlike in FindByDest.
  const Sha256Digest cursor = Of("old cursor");
  EXPECT_EQ(MatchPressingFingerprint("data/ui/cursors/Ccar.tga", 10, cursor), 0);
  EXPECT_EQ(MatchPressingFingerprint("DATA/UI/CURSORS/ccar.TGA", 10, cursor), 0);
  EXPECT_EQ(MatchPressingFingerprint("data/ui/cursors/Ccar.tga", 11, cursor), -1);
  EXPECT_EQ(MatchPressingFingerprint("data/ui/cursors/Ccar.tgb", 10, cursor), -1);
  EXPECT_EQ(MatchPressingFingerprint(nullptr, 10, cursor), -1);
  // A row whose content is not known matches no file, not even an empty one.
  EXPECT_EQ(MatchPressingFingerprint("data/levels/hallow/rides/haunt.wad", 0, Of("")), -1);

  struct Row {
    Edition edition;
    std::vector<int> rows;
    uint64_t pressing;
  };
  // The result is a pressing number, 0 for none. Order and repeats do not matter: {2, 0, 1, 1}
  // holds three different rows and gives 1, while {0, 0, 0} holds one and gives 0. In {0, 1, 99,
  // -1} the numbers outside the table add nothing, which leaves two rows, too few.
  const Row rows[] = {
      {Edition::Us, {0, 1, 2}, 1},     {Edition::UsPc, {2, 0, 1, 1}, 1}, {Edition::Eur, {0, 1, 2}, 0},
      {Edition::UsPc, {0, 0, 0}, 0},   {Edition::Us, {}, 0},             {Edition::Us, {0, 1, 3}, 0},  // row 3 is no first release
      {Edition::Us, {0, 1, 99, -1}, 0}, {Edition::Us, {0, 1, 4}, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IdentifyPressing(r.edition, r.rows), r.pressing) << EditionName(r.edition) << " " << r.rows.size();
  }
}

}  // namespace
}  // namespace kvl::assets
