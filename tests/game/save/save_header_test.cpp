// The published-park record: its 570 bytes, its fixed-width texts, detail above 1, and a stream that
// ends inside it.
#include <gtest/gtest.h>

#include <string>

#include "game/save/save_load.h"
#include "studio/FileSystem.h"

namespace {

using wml::FileSystem::CMemFile;

// Reading to the end leaves the file position there, so a caller that loads from the same file
// must seek back to 0 first.
std::string Bytes(CMemFile& file) {
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.Seek(0, 0);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

CSaveLoadHeader Filled() {
  CSaveLoadHeader h;
  const char16_t city[] = u"Sixteen-Unit-Cty";  // exactly 16 units, no room for a terminator
  // The literal has 17 units with its own zero; stopping at 16 keeps that zero out of the field.
  for (int i = 0; i < 16; ++i) h.strCityName[i] = city[i];
  h.strCityDescription[0] = u'D';
  h.fCityX = 1.5f, h.fCityY = -2, h.fCityZ = 3;
  h.strParkName[0] = u'P';
  h.strAuthorPlayerName[0] = u'A';
  // Index 49 is set with nothing written before it, so it survives only if the field is saved by
  // width, not up to its first zero.
  h.strAuthorEmail[49] = u'@';
  h.strParkDescription[0] = u'x';
  h.wParkDatePublished_d = 14, h.wParkDatePublished_m = 12, h.wParkDatePublished_y = 2026;
  return h;
}

TEST(SaveHeader, TheRecordIs570BytesAndComesBackWhole) {
  CSaveLoadHeader h = Filled();
  CMemFile file;
  ASSERT_EQ(file.Open(1024), 0);
  ASSERT_EQ(h.Serialise(&file, 1, 1, 0), 0);
  const std::string bytes = Bytes(file);
  ASSERT_EQ(bytes.size(), 570u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("S\0i\0", 4));       // little-endian units
  // 14 is 0x0e; day, month and year take two bytes each, so 564 + 6 gives the 570.
  EXPECT_EQ(bytes.substr(564, 2), std::string("\x0e\0", 2));    // the day
  file.Seek(0, 0);
  CSaveLoadHeader back;
  ASSERT_EQ(back.Serialise(&file, 0, 1, 0), 0);
  // The explicit 16 is needed: with no terminator, a plain conversion would run past the field.
  EXPECT_EQ(std::u16string(back.strCityName, 16), u"Sixteen-Unit-Cty");
  EXPECT_EQ(back.fCityY, -2.0f);
  EXPECT_EQ(back.strAuthorEmail[49], u'@');
  EXPECT_EQ(back.wParkDatePublished_y, 2026);
  // Handed out, the full-width name ends where its field does.
  char16_t name[40];
  EXPECT_EQ(CSaveLoadHeader::CopyText(back.strCityName, name, 40), 16u);
  EXPECT_EQ(std::u16string(name), u"Sixteen-Unit-Cty");
  EXPECT_EQ(CSaveLoadHeader::CopyText(back.strParkName, name, 40), 1u);
  // The last argument counts the terminator: room for 5 gives 4 units and a zero.
  EXPECT_EQ(CSaveLoadHeader::CopyText(back.strCityName, name, 5), 4u);
  EXPECT_EQ(std::u16string(name), u"Sixt");
}

TEST(SaveHeader, DetailTwoLeavesTheStreamAlone) {
  CSaveLoadHeader h = Filled();
  CMemFile file;
  ASSERT_EQ(file.Open(1024), 0);
  EXPECT_EQ(h.Serialise(&file, 1, 2, 0), 0);
  EXPECT_EQ(file.GetSize(), 0);
  // The file is still empty, so a load that tried to read would come up short instead of returning
  // 0.
  EXPECT_EQ(h.Serialise(&file, 0, 2, 0), 0);
  EXPECT_EQ(h.wParkDatePublished_y, 2026);
}

TEST(SaveHeader, AStreamEndingInTheParkDescriptionLeavesTheDates) {
  CSaveLoadHeader h = Filled();
  CMemFile full;
  ASSERT_EQ(full.Open(1024), 0);
  ASSERT_EQ(h.Serialise(&full, 1, 1, 0), 0);
  const std::string bytes = Bytes(full);
  CMemFile cut;
  ASSERT_EQ(cut.Open(1024), 0);
  // This keeps 484 of the 570 bytes; the description runs from 464 to 564, where the dates start.
  cut.Write(bytes.data(), 464 + 20);  // ten units into the description
  cut.Seek(0, 0);
  CSaveLoadHeader back;
  // These differ from the saved 14 and 2026, so an overwritten date would show.
  back.wParkDatePublished_d = 1, back.wParkDatePublished_y = 1999;
  EXPECT_EQ(back.Serialise(&cut, 0, 1, 0), 1);
  EXPECT_EQ(back.strParkName[0], u'P');
  // The failed load returns 1 but does not roll back: units read before the end stay in the
  // record.
  EXPECT_EQ(back.strParkDescription[0], u'x');
  EXPECT_EQ(back.wParkDatePublished_d, 1);
  EXPECT_EQ(back.wParkDatePublished_y, 1999);
}

}  // namespace
