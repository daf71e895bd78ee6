/*
 * Writes a game folder whose English language holds the five staff name tables, then reads sampled
 * rows back through the text resource manager and compares them with StaffNames. The folder must
 * be written before the manager opens it. Both converters are fetched ahead of the first table and
 * released after the last.
 */
#include <gtest/gtest.h>

#include <string>

#include "studio/QdFile.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/XnTextResourceManager.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/text_resources.h"

namespace {

class StaffNameTables : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
  }
};

TEST_F(StaffNameTables, FiveTablesOfThirtyFiveNamesReadBackThroughTheManager) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  kvl::kit::AddStaffNameTables(data.Language("English"));
  data.WriteGameFolder(game());

  XnTextResourceManager manager;
  ASSERT_EQ(manager.Open("data:Language:"), 0);
  ASSERT_EQ(manager.SetLanguage("English"), 0);
  // The tables read their text through the language's converters.
  XnIMBToUnicode* toUnicode = nullptr;
  XnIUnicodeToMB* toCodePage = nullptr;
  ASSERT_EQ(manager.GetResource(&toUnicode, 1), 0);
  ASSERT_EQ(manager.GetResource(&toCodePage, 2), 0);
  for (int type = 0; type < 5; ++type) {
    XnITable* table = nullptr;
    ASSERT_EQ(manager.GetResource(&table, kvl::kit::kStaffNameTables[type]), 0) << type;
    const std::vector<std::u16string> names = kvl::kit::StaffNames(type);
    ASSERT_EQ(names.size(), 35u);
    // The first, middle and last of the 35 rows. For type 0 they read "Alder Sweep A", "Dale Sweep
    // C" and "Glen Sweep E".
    for (uint32_t row : {0u, 17u, 34u}) {
      char16_t text[64];
      ASSERT_EQ(table->FormatString(text, 64, row, nullptr), 0);
      EXPECT_EQ(std::u16string(text), names[row]) << type << " " << row;
    }
    table->Release();
  }
  toUnicode->Release();
  toCodePage->Release();
}

}  // namespace
