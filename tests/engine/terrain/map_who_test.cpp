// The scene index: list order with lights first, the fixed node pool, rectangles clipped to the
// grid, and what unlinking and resetting mark.
#include "engine/terrain/map_who.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/system.h"
#include "engine/models/v3e2.h"

namespace {

class FakeLink : public CMapLinkBase {
 public:
  explicit FakeLink(int32_t type) : type_(type) {}
  int32_t Prepare() override { return ++prepared; }
  int32_t GetLinkType() override { return type_; }
  void* GetData() override { return data; }
  int prepared = 0;
  void* data = nullptr;

 private:
  int32_t type_;
};

std::vector<CMapLinkBase*> Objects(const SMapLinkType* list) {
  std::vector<CMapLinkBase*> out;
  for (; list; list = list->mps_Next) out.push_back(list->mp_Object);
  return out;
}

class MapWhoTest : public testing::Test {
 protected:
  void SetUp() override {
    MapWho_Close();
    ASSERT_EQ(MapWho_Init(), 1);
    who = gei_MapWho;
    ASSERT_EQ(who->Init(128, 128), 1);
    gei_System.ms_Flags = 0;
  }
  void TearDown() override { MapWho_Close(); }
  bool SceneMarked() {
    const bool marked = (gei_System.ms_Flags & SYSTEM_SCENECHANGED) != 0;
    gei_System.ms_Flags = 0;
    return marked;
  }
  // Uses up the pool until `left` nodes are free.
  void Drain(int32_t left) {
    for (int32_t free = who->FreeNodeCount(); free > left; --free) who->mps_FreeLinks = who->mps_FreeLinks->mps_Next;
  }

  CMapWho* who = nullptr;
};

TEST_F(MapWhoTest, InstanceAndPool) {
  EXPECT_EQ(MapWho_Init(), 0) << "a second instance";
  EXPECT_EQ(who->FreeNodeCount(), kMapLinkPoolSize);
  EXPECT_EQ(who->mps_FreeLinks, &who->mps_LinkPool[kMapLinkPoolSize - 1]);
  EXPECT_EQ(who->md_CallbackFrame, -1);
  EXPECT_EQ(who->md_NumWindows, 1);
  EXPECT_EQ(who->GetRenderOptions(), 0x1F31);
  who->SetRenderOptions(0x21);
  EXPECT_EQ(who->QSetup_Game(), 1);
  EXPECT_EQ(who->GetRenderOptions(), 0x1F31);
  EXPECT_EQ(who->ms_DefaultWindow.mf_Width, 2.0f);

  EXPECT_EQ(who->Init(129, 10), 0) << "the visible spans hold 128 rows and columns";
  EXPECT_EQ(who->Init(10, 129), 0);
  // Nodes of the cells go back to the pool with the old cell array.
  FakeLink m(MAPLINK_MESH);
  EXPECT_EQ(who->Init(128, 128), 1);
  EXPECT_EQ(who->Link(0, 0, 3, 3, &m, 0), 1);
  EXPECT_EQ(who->Init(64, 64), 1);
  EXPECT_EQ(who->FreeNodeCount(), kMapLinkPoolSize);
  EXPECT_EQ(MapWho_Close(), 1);
  EXPECT_EQ(MapWho_Close(), 0);
}

TEST_F(MapWhoTest, LightsLeadEveryList) {
  FakeLink a(MAPLINK_LIGHT), b(MAPLINK_LIGHT), m(MAPLINK_MESH), n(MAPLINK_MESH);
  SMapLinkType* list = nullptr;
  EXPECT_EQ(who->Link_Add(&list, &a), 1);
  EXPECT_EQ(who->Link_Add(&list, &m), 1);
  EXPECT_EQ(who->Link_Add(&list, &b), 1);
  EXPECT_EQ(Objects(list), (std::vector<CMapLinkBase*>{&b, &a, &m}));
  EXPECT_EQ(who->Link_Add(&list, &n), 1);
  EXPECT_EQ(Objects(list), (std::vector<CMapLinkBase*>{&b, &a, &n, &m}));
  EXPECT_TRUE(SceneMarked());

  const int32_t free = who->FreeNodeCount();
  EXPECT_EQ(who->Link_Add(&list, &a), 1) << "already linked";
  EXPECT_EQ(who->FreeNodeCount(), free);
  EXPECT_EQ(Objects(list).size(), 4u);

  list->PrepareLights();
  EXPECT_EQ(a.prepared, 1);
  EXPECT_EQ(b.prepared, 1);
  EXPECT_EQ(m.prepared + n.prepared, 0) << "only the leading lights";
}

// A frame's walk over a cell: what is taken off meanwhile (the node the walk stands on, the one
// after it, the light the cell's list starts with) keeps its link onward, with its object cleared,
// and goes back to the pool only when the walk ends.
TEST_F(MapWhoTest, NodesTakenOffDuringAWalkWaitForItsEnd) {
  FakeLink light(MAPLINK_LIGHT), m(MAPLINK_MESH), n(MAPLINK_MESH), o(MAPLINK_MESH);
  for (CMapLinkBase* object : std::vector<CMapLinkBase*>{&o, &n, &m, &light}) ASSERT_EQ(who->Link(5, 5, 5, 5, object, 0), 1);
  SMapLinkType* head = who->CellList(5, 5);
  ASSERT_EQ(Objects(head), (std::vector<CMapLinkBase*>{&light, &m, &n, &o}));
  const int32_t free = who->FreeNodeCount();
  who->BeginWalk();
  SMapLinkType* standing = head->mps_Next;  // m's node
  EXPECT_EQ(who->Unlink(5, 5, 5, 5, &m), 1);
  EXPECT_EQ(who->Unlink(5, 5, 5, 5, &n), 1);
  EXPECT_EQ(who->Unlink(5, 5, 5, 5, &light), 1);
  EXPECT_EQ(standing->mp_Object, nullptr);
  std::vector<CMapLinkBase*> ahead;
  for (SMapLinkType* node = standing->mps_Next; node; node = node->mps_Next)
    if (node->mp_Object) ahead.push_back(node->mp_Object);
  EXPECT_EQ(ahead, std::vector<CMapLinkBase*>{&o});
  head->PrepareLights();  // from the light's old node: nothing is left to light
  EXPECT_EQ(light.prepared, 0);
  EXPECT_EQ(who->FreeNodeCount(), free);
  who->EndWalk();
  EXPECT_EQ(who->FreeNodeCount(), free + 3);
  EXPECT_EQ(Objects(who->CellList(5, 5)), std::vector<CMapLinkBase*>{&o});
  // Outside a walk a node goes back at once.
  EXPECT_EQ(who->Unlink(5, 5, 5, 5, &o), 1);
  EXPECT_EQ(who->FreeNodeCount(), free + 4);
}

TEST_F(MapWhoTest, RectanglesAreClippedAndThePoolIsFixed) {
  FakeLink m(MAPLINK_MESH);
  EXPECT_EQ(who->Link(-5, -5, 2, 2, &m, 0), 1);
  int linked = 0;
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y) linked += who->CellList(x, y) != nullptr;
  EXPECT_EQ(linked, 9);
  EXPECT_NE(who->CellList(2, 2), nullptr);
  EXPECT_EQ(who->Link(128, 0, 130, 5, &m, 0), 0);
  EXPECT_EQ(who->Unlink(128, 0, 130, 5, &m), 0);
  EXPECT_EQ(who->Reset(-4, 0, -1, 5), 0);

  // Unlinking from a rectangle only partly holding it removes what is there and fails the rest.
  SceneMarked();
  EXPECT_EQ(who->Unlink(0, 0, 3, 0, &m), 0);
  EXPECT_TRUE(SceneMarked());
  EXPECT_EQ(who->CellList(0, 0), nullptr);
  EXPECT_NE(who->CellList(0, 1), nullptr);
  EXPECT_EQ(who->Reset(0, 0, 127, 127), 1);
  EXPECT_EQ(who->FreeNodeCount(), kMapLinkPoolSize);

  // Out of nodes: two free nodes over four cells link two, column by column.
  FakeLink n(MAPLINK_MESH);
  Drain(2);
  EXPECT_EQ(who->Link(10, 10, 11, 11, &n, 0), 0);
  EXPECT_NE(who->CellList(10, 10), nullptr);
  EXPECT_NE(who->CellList(10, 11), nullptr);
  EXPECT_EQ(who->CellList(11, 10), nullptr);
  SMapLinkType* list = nullptr;
  EXPECT_EQ(who->Link_Add(&list, &n), 0);
}

TEST_F(MapWhoTest, FrontListsAndMeshRectangles) {
  FakeLink light(MAPLINK_LIGHT), mesh(MAPLINK_MESH);
  EXPECT_EQ(who->Link(&light, 0x70), 1);
  EXPECT_EQ(who->Link(&mesh, 0x10), 1);
  EXPECT_EQ(Objects(who->FrontList(7)), std::vector<CMapLinkBase*>{&light});
  EXPECT_EQ(Objects(who->FrontList(1)), std::vector<CMapLinkBase*>{&mesh});
  EXPECT_EQ(who->Link(&light, 0), 0) << "neither a front list nor a mesh by its rectangle";

  SceneMarked();
  EXPECT_EQ(who->Unlink(&light, 0x20), 0);
  EXPECT_TRUE(SceneMarked()) << "a failed unlink marks the scene";
  EXPECT_EQ(who->Unlink(&light, 0x70), 1);
  EXPECT_FALSE(SceneMarked());
  EXPECT_EQ(who->Unlink(&mesh, 0), 0);
  EXPECT_EQ(who->Reset(0), 0);
  EXPECT_EQ(who->Reset(0x10), 1);
  EXPECT_EQ(who->FrontList(1), nullptr);
  EXPECT_TRUE(SceneMarked());

  // A mesh links by its model's rectangle: first column 0xAB, first row 0xA9, last column 0xAA,
  // last row 0xA8.
  tag_sV3E2Header model{};
  model.c_FirstColumn = 3;
  model.c_LastColumn = 4;
  model.c_FirstRow = 7;
  model.c_LastRow = 7;
  mesh.data = &model;
  EXPECT_EQ(who->Link(&mesh, 1), 1);
  EXPECT_NE(who->CellList(3, 7), nullptr);
  EXPECT_NE(who->CellList(4, 7), nullptr);
  EXPECT_EQ(who->CellList(4, 8), nullptr);

  EXPECT_EQ(who->ResetAll(), 1);
  EXPECT_EQ(who->FreeNodeCount(), kMapLinkPoolSize);
  EXPECT_TRUE(SceneMarked());
}

TEST(LinkRegistry, HoldsFiveHundredTwelve) {
  std::vector<FakeLink> links(600, FakeLink(MAPLINK_MESH));
  ASSERT_EQ(gLinkBaseCount, 0);
  for (FakeLink& link : links) EXPECT_EQ(RegisterLinkBase(&link), 1);
  EXPECT_EQ(gLinkBaseCount, kMaxLinkBases);
  EXPECT_EQ(FreeLinkBase(&links[599]), 0) << "never registered";
  EXPECT_EQ(FreeLinkBase(&links[0]), 1);
  EXPECT_EQ(gLinkBases[0], &links[kMaxLinkBases - 1]) << "the last entry fills the slot";
  EXPECT_EQ(FreeLinkBase(&links[0]), 0);
  for (FakeLink& link : links) FreeLinkBase(&link);
  EXPECT_EQ(gLinkBaseCount, 0);
}

}  // namespace
