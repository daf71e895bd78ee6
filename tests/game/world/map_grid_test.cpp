// The map's grids: numbering, fixed positions, area effects, block stamps, the save record and the
// level's attribute file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/save/chunk_file.h"
#include "studio/FileSystem.h"
#include "tests/game/world/map_fixture.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/chunk_file.h"

namespace {

using kvl::test::MapFixture;
using MapGrid = MapFixture;

constexpr size_t kPlainCellBytes = 84;

TEST_F(MapGrid, InitNumbersEveryCellOfBothLayers) {
  for (int id = 1; id <= kMapCells; ++id) {
    const CMapCell* m = map().GetMapCell(static_cast<uint16_t>(id));
    const CTrackCell* t = map().GetTrackCell(static_cast<uint16_t>(id));
    ASSERT_EQ(m->mId, id);
    ASSERT_EQ(m->mLayer, 1);
    ASSERT_EQ(t->mId, id);
    ASSERT_EQ(t->mLayer, 2);
    ASSERT_EQ(m->mType, CELL_GRASS);
  }
  EXPECT_EQ(map().GetMapCell(uint16_t{0}), nullptr);
  EXPECT_EQ(map().GetMapCell(uint16_t{16385}), nullptr);
  EXPECT_EQ(CMapCell().mId, 16959);  // a fresh cell before Init

  const struct {
    int x, y;
    uint16_t id;
  } corners[] = {{0, 0, 1}, {127, 0, 128}, {0, 127, 16257}, {127, 127, 16384}};
  for (const auto& c : corners) {
    EXPECT_EQ(CMap::IdOf(c.x, c.y), c.id);
    EXPECT_EQ(CMap::XOf(c.id), c.x);
    EXPECT_EQ(CMap::YOf(c.id), c.y);
    EXPECT_EQ(map().GetMapCell(c.x, c.y)->mId, c.id);
    EXPECT_TRUE(CMap::IsXYValid(c.x, c.y));
  }
  EXPECT_FALSE(CMap::IsXYValid(-1, 0));
  EXPECT_FALSE(CMap::IsXYValid(0, 128));

  // The effector table comes from the balance rows.
  EXPECT_EQ(map().Effector(REGION_FIREWORKS).radius, 6);
  EXPECT_EQ(map().Effector(REGION_FIREWORKS).strength[CRegionEffectCell::ATTRACTION], 10);
  EXPECT_EQ(map().Effector(REGION_STINKBOMB).strength[CRegionEffectCell::HAPPINESS], -3);
}

TEST_F(MapGrid, FixedItemsSitWhereTheBalanceSays) {
  EXPECT_EQ(map().GetTicketBoothPos(0), CMap::IdOf(47, 13));
  EXPECT_EQ(map().GetTicketBoothPos(1), CMap::IdOf(48, 13));
  EXPECT_EQ(map().GetBusStopPos(0), CMap::IdOf(42, 5));
  EXPECT_EQ(map().GetBusStopPos(1), CMap::IdOf(53, 5));
  EXPECT_EQ(map().GetParkEntrancePos(1), CMap::IdOf(48, 17));
  EXPECT_EQ(map().GetCrossingParkSidePos(0), CMap::IdOf(47, 9));
  EXPECT_EQ(map().GetCrossingBSSidePos(1), CMap::IdOf(48, 5));
}

std::vector<CRegionEffectCell> Sums(CMap& map) {
  std::vector<CRegionEffectCell> all;
  for (int id = 1; id <= kMapCells; ++id) all.push_back(*map.GetRegionalEffectCell(static_cast<uint16_t>(id)));
  return all;
}

int ChangedCells(const std::vector<CRegionEffectCell>& a, const std::vector<CRegionEffectCell>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] == b[i] ? 0 : 1;
  return n;
}

TEST_F(MapGrid, AreaEffects) {
  const std::vector<CRegionEffectCell> empty = Sums(map());

  // A vomit puddle (radius 1, strengths -1, 1, -1): the neighbours get -1 / 2 = 0, so only its own cell moves.
  const uint16_t middle = CMap::IdOf(64, 64);
  map().AddRegionalEffector(REGION_VOMIT, middle);
  EXPECT_EQ(ChangedCells(empty, Sums(map())), 1);
  const CRegionEffectCell* own = map().GetRegionalEffectCell(middle);
  EXPECT_EQ(own->mpEffect[CRegionEffectCell::HAPPINESS], -1);
  EXPECT_EQ(own->mpEffect[CRegionEffectCell::ILLNESS], 1);
  EXPECT_EQ(own->mpEffect[CRegionEffectCell::HUNGER], -1);
  map().RemoveRegionalEffector(REGION_VOMIT, middle);
  EXPECT_EQ(ChangedCells(empty, Sums(map())), 0);

  // Fireworks (radius 6, attraction 10) at cell 1: clipped to the map, divided by the true distance.
  map().AddRegionalEffector(REGION_FIREWORKS, 1);
  const struct {
    int x, y;
    int16_t attraction;
  } corner[] = {{0, 0, 10}, {1, 0, 5}, {0, 1, 5}, {1, 1, 3}, {6, 0, 1}, {0, 6, 1}, {3, 3, 1}, {6, 6, 0}, {7, 0, 0}};
  for (const auto& c : corner)
    EXPECT_EQ(map().GetRegionalEffectCell(CMap::IdOf(c.x, c.y))->mpEffect[CRegionEffectCell::ATTRACTION],
              c.attraction)
        << c.x << "," << c.y;

  // Adding and removing a stink bomb leaves every sum as it was, overlapping sums included.
  const std::vector<CRegionEffectCell> before = Sums(map());
  map().AddRegionalEffector(REGION_STINKBOMB, CMap::IdOf(2, 2));
  EXPECT_GT(ChangedCells(before, Sums(map())), 0);
  map().RemoveRegionalEffector(REGION_STINKBOMB, CMap::IdOf(2, 2));
  EXPECT_EQ(ChangedCells(before, Sums(map())), 0);
}

TEST_F(MapGrid, BlockStamps) {
  const uint32_t a = CMap::MakeNewTimeStamp();
  const uint32_t b = CMap::MakeNewTimeStamp();
  EXPECT_EQ(b, a + 1);
  map().SetTimeStamp(b, CMap::IdOf(17, 35));  // block (1, 2)
  EXPECT_EQ(map().GetTimeStampCell(1, 2), b);
  EXPECT_EQ(map().GetTimeStamp(CMap::IdOf(31, 47)), b);  // same block
  EXPECT_EQ(map().GetTimeStamp(CMap::IdOf(32, 47)), 0u);
  EXPECT_EQ(map().GetTimeStamp(CMap::IdOf(17, 48)), 0u);
  map().SetTimeStamp(99, 0);  // no cell: ignored
  EXPECT_EQ(map().GetTimeStamp(0), 0u);
  EXPECT_EQ(map().GetTimeStampCell(0, 0), 0u);
}

// A studio memory file as the save stream.
struct MemStream {
  wml::FileSystem::CMemFile file;
  MemStream() { file.Open(512); }
  explicit MemStream(const std::string& bytes) : MemStream() {
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, wml::FileSystem::kSeekStart);
  }
  void* handle() { return &file; }
  std::string Bytes() {
    std::string out(static_cast<size_t>(file.GetSize()), '\0');
    file.Seek(0, wml::FileSystem::kSeekStart);
    file.Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
  }
};

std::string Saved(CMap& map) {
  MemStream out;
  EXPECT_EQ(map.Serialise(out.handle(), 1, 1, 1), 0);
  return out.Bytes();
}

TEST_F(MapGrid, SaveRecordSizes) {
  EXPECT_EQ(Saved(map()).size(), kMapCells * kPlainCellBytes);
  map().AddRegionalEffector(REGION_VOMIT, CMap::IdOf(10, 10));  // one cell with effects
  const std::string bytes = Saved(map());
  EXPECT_EQ(bytes.size(), kMapCells * kPlainCellBytes + 10);
  const size_t at = (CMap::IdOf(10, 10) - 1) * kPlainCellBytes;
  EXPECT_EQ(uint8_t(bytes[at]), 7);  // map cell, track cell and effects follow
  EXPECT_EQ(uint8_t(bytes[0]), 3);

  MemStream none;
  EXPECT_EQ(map().Serialise(none.handle(), 1, 2, 1), 0);  // detail 2 writes nothing
  EXPECT_EQ(none.Bytes().size(), 0u);
}

TEST_F(MapGrid, SaveAndLoadKeepEveryByte) {
  CMapCell& c = cell(5, 6);
  c.mType = CELL_QUEUE;
  c.mNeighbours = 0x11;
  c.mParentID = CMap::IdOf(5, 5);
  c.mLitter = 3;
  c.mLitterCollector = 44;
  c.mStatusFlags = 0x88;
  c.mPylonIndex = -2;
  c.mWho = 10239;
  track(8, 8).mType = CELL_KART_TRACK;
  track(8, 8).mSegmentNumber = -1;
  track(9, 8).mType = CELL_KART_BLOCK;
  track(9, 8).mParentID = CMap::IdOf(8, 8);
  map().AddRegionalEffector(REGION_GUARD, CMap::IdOf(100, 100));
  const std::string first = Saved(map());

  map().Init();
  map().SetTimeStamp(CMap::MakeNewTimeStamp(), CMap::IdOf(3, 3));
  MemStream in(first);
  ASSERT_EQ(map().Serialise(in.handle(), 0, 1, 1), 0);
  EXPECT_EQ(map().GetTimeStamp(CMap::IdOf(3, 3)), 0u);
  EXPECT_EQ(cell(5, 6).mWho, 10239);
  EXPECT_EQ(track(9, 8).mParentID, CMap::IdOf(8, 8));
  EXPECT_EQ(Saved(map()), first);
}

TEST_F(MapGrid, LoadRefusesCutStreamsAndOutOfRangeIndexes) {
  const std::string good = Saved(map());
  {
    MemStream cut(good.substr(0, 500 * kPlainCellBytes + 40));  // inside a cell's record
    EXPECT_EQ(map().Serialise(cut.handle(), 0, 1, 1), 1);
  }
  // A record cut short after an impossible litter collector (17152) keeps none of it.
  {
    std::string bytes = good.substr(0, 77 * kPlainCellBytes + 40);
    const uint16_t collector = 17152;
    std::memcpy(&bytes[77 * kPlainCellBytes + 34], &collector, 2);
    map().Init();
    MemStream cut(bytes);
    EXPECT_EQ(map().Serialise(cut.handle(), 0, 1, 1), 1);
    EXPECT_EQ(map().GetMapCell(uint16_t{78})->mLitterCollector, 0);
  }
  // Offsets inside a cell's 84 bytes: status, the base record, then the map cell's own fields.
  const struct {
    const char* field;
    size_t offset;
    int width;
    uint32_t highest;  // the last value a load accepts
  } fields[] = {
      {"mParentID", 11, 2, 16384}, {"mLitter", 30, 4, 8}, {"mLitterCollector", 34, 2, 10239},
      {"mWho", 51, 2, 10239},      {"track mParentID", 53 + 10, 2, 16384},
  };
  const size_t cellAt = 77 * kPlainCellBytes;
  for (const auto& f : fields) {
    for (uint32_t value : {f.highest, f.highest + 1}) {
      std::string bytes = good;
      std::memcpy(&bytes[cellAt + f.offset], &value, static_cast<size_t>(f.width));
      map().Init();
      MemStream in(bytes);
      EXPECT_EQ(map().Serialise(in.handle(), 0, 1, 1), value == f.highest ? 0 : 1) << f.field << " " << value;
      // A refused cell keeps nothing that points outside the map or the thing table.
      const CMapCell& c = *map().GetMapCell(uint16_t{78});
      EXPECT_TRUE(c.mParentID <= 16384 && c.mWho < 10240 && c.mLitterCollector < 10240 && c.mLitter <= 8);
      EXPECT_LE(map().GetTrackCell(uint16_t{78})->mParentID, 16384);
    }
  }
}

TEST_F(MapGrid, AttributeChunkSetsStatusBytesAlongMapX) {
  kvl::kit::MapBalance balance = kvl::kit::MapBalance::Standard();
  balance.heightfieldXStart = 1;  // chunk row r is map column r - 1; row 0 falls off the map
  balance.heightfieldYStart = 0;
  kvl::test::LoadMapBalance(balance);
  const std::string cells = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 3 rows of 4
  const std::string chunk = kvl::kit::AttributeMapChunk(4, 3, cells);
  CMapChunkHandler handler(&map());
  handler.ParseChunk(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<uint32_t>(chunk.size()));
  EXPECT_EQ(cell(0, 0).mStatusFlags, 5);  // row 1, byte 0
  EXPECT_EQ(cell(0, 3).mStatusFlags, 8);
  EXPECT_EQ(cell(1, 2).mStatusFlags, 11);
  EXPECT_EQ(cell(2, 0).mStatusFlags, 0);  // beyond the chunk
  EXPECT_EQ(cell(127, 0).mStatusFlags, 0);  // row 0 was dropped, not wrapped

  // A chunk shorter than 28 + W x H is ignored whole.
  map().Init();
  handler.ParseChunk(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<uint32_t>(chunk.size() - 1));
  EXPECT_EQ(cell(0, 0).mStatusFlags, 0);
  // So is one whose sizes overflow 32 bits.
  std::string huge = chunk;
  const uint32_t big = 0x10000;
  std::memcpy(&huge[0], &big, 4);
  std::memcpy(&huge[4], &big, 4);
  handler.ParseChunk(reinterpret_cast<const uint8_t*>(huge.data()), static_cast<uint32_t>(huge.size()));
  EXPECT_EQ(cell(0, 0).mStatusFlags, 0);
}

// The level's attribute file read from the game folder by its game path.
class MapAttribFile : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    kvl::test::LoadMapBalance(kvl::kit::MapBalance::Standard());
    map_ = std::make_unique<CMap>();
    map_->Init();
  }
  std::unique_ptr<CMap> map_;
};

TEST_F(MapAttribFile, ReadsTheKitsFileAndRefusesAnotherKind) {
  std::string cells(128 * 128, '\0');
  cells[3 * 128 + 7] = 0x08;  // row 3 (map x 3), byte 7 (map y 7)
  Put(game(), "data/levels/jungle/Terrain/Base.map", kvl::kit::AttributeMap(128, 128, cells));
  EXPECT_NE(map_->LoadAttribMap("data:levels:jungle:Terrain:Base.map"), 0);
  EXPECT_EQ(map_->GetMapCell(3, 7)->mStatusFlags, 0x08);

  Put(game(), "data/levels/jungle/Terrain/Other.map",
      kvl::kit::ChunkFile("KV2X", {{"MAP ", kvl::kit::AttributeMapChunk(128, 128, cells)}}));
  map_->Init();
  EXPECT_EQ(map_->LoadAttribMap("data:levels:jungle:Terrain:Other.map"), 0);
  EXPECT_EQ(map_->GetMapCell(3, 7)->mStatusFlags, 0);
}

TEST(MapChunkReader, HeadsAndLengths) {
  struct Count : CIndividualChunkHandler {
    Count() : CIndividualChunkHandler(ChunkId("ONE ")) {}
    void ParseChunk(const uint8_t*, uint32_t size) override { sizes.push_back(size); }
    std::vector<uint32_t> sizes;
  };
  const auto read = [](const std::string& bytes, Count& count) {
    CChunkFileReader reader(ChunkId("KIND"));
    reader.AddChunkHandler(&count);
    return reader.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  };
  Count a;
  const std::string two = kvl::kit::ChunkFile("KIND", {{"ONE ", "abc"}, {"TWO ", "x"}, {"ONE ", ""}});
  EXPECT_EQ(read(two, a), 1);
  EXPECT_EQ(a.sizes, (std::vector<uint32_t>{3, 0}));
  Count b;
  EXPECT_EQ(read(two.substr(0, 43), b), 0);  // shorter than a head and one chunk
  std::string longer = kvl::kit::ChunkFile("KIND", {{"ONE ", "abc"}});
  longer[40] = 100;  // the chunk claims more than the file holds
  EXPECT_EQ(read(longer, b), 1);
  EXPECT_TRUE(b.sizes.empty());
}

}  // namespace
