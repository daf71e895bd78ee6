// Ride scripts on a ride: effect objects at data nodes, heads, limbo, bounce and walk tables, and
// the screams of riders.
#include "game/economy/object.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/ride_height_maps.h"
#include "host/arena.h"
#include "host/tessel_system.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/rides/ride_support.h"
#include "tests/game/rides/rsse_support.h"
#include "tests/kit/models.h"

namespace kvl::test {
namespace {

constexpr uint32_t kInstance = 5;
std::vector<int32_t> sScripts;  // sprite scripts the walkers were drawn with, -1 hidden

// A ride whose data nodes are: heads 1, 2 and 4, particle node 7, sound node 8, walk nodes 1 and 2.
class Riders : public RsseTest {
 protected:
  void SetUp() override {
    RsseTest::SetUp();
    kit::Mesh kit("ride");
    const uint16_t paint = kit.Texture({"paint.tga"});
    kit.Node("ride").Box("ride", {0, 0, 0}, {4, 2, 4}, 1, paint);
    const char* names[] = {"h1", "h2", "h4", "spark", "bell", "w1", "w2"};
    for (const char* name : names) kit.Mini(name, "ride", {1, 1, 1});
    kit.FirstDataNode(1);
    auto record = [&kit](uint32_t kind, uint32_t identifier) {
      kit::Embedded data;
      data.flags = kind | 0x10;  // tracked: the node keeps its world matrix
      data.identifier = identifier;
      kit.AddEmbedded(data);
    };
    record(0x80, 1), record(0x80, 2), record(0x80, 4), record(0x100, 7), record(0x200, 8);
    record(0x800, 1), record(0x800, 2);
    models_.Add("ride.md2", kit.Bytes());
    tag_sV3E2Header* model = LoadV3E2Header("ride.md2", 2);
    ASSERT_NE(model, nullptr);
    mesh_ = static_cast<tag_sMesh*>(NS_Tessel::GlobalAlloc(0x40, sizeof(tag_sMesh)));
    mesh_->model = model;
    KVInitialiseEmbeddedData(mesh_);
    ASSERT_NE(mesh_->dataNodes, nullptr);
    set_ = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(sizeof(tag_sRideAnimSet)));
    set_->mesh = mesh_;
    gRideAnimSets[kInstance] = set_;
  }
  void TearDown() override {
    RSSE_Close();
    gRideAnimSets[kInstance] = nullptr;
    kvl::ArenaFree(set_);
    DestroyMesh(mesh_);
    ClearRideRecords();
    RsseTest::TearDown();
  }
  // A node's world position.
  void Place(uint32_t record, float x, float y, float z) {
    sMatrix* m = mesh_->dataNodes->entries[record].world;
    ASSERT_NE(m, nullptr);
    m->m[12] = x, m->m[13] = y, m->m[14] = z;
  }
  uint32_t OnRide(const std::string& source) {
    const uint32_t id = Start(source);
    S(id)->animSetIndex = kInstance;
    S(id)->turbo = 1;
    return id;
  }

  MemoryModels models_;
  tag_sMesh* mesh_ = nullptr;
  tag_sRideAnimSet* set_ = nullptr;
};

TEST_F(Riders, ObjectsStartOnlyAtNodesTheRideHasAndFollowThem) {
  const uint32_t id = OnRide(R"(.budget 20
ADDOBJ 1, 99, 3, 1
ADDOBJ 3, 8, 20, 2
ADDOBJ 4, -1, 21, 3
ADDOBJ 4, -1, 22, 3
EVENT 10, 8, 5
WAITABS 1000)");
  Place(4, 10, 2, 30);
  RSSE_Tick();
  int objects = 0;
  for (auto* o = RsseAt<RSSE_OBJECT>(S(id)->objectList); o; o = RsseAt<RSSE_OBJECT>(o->next)) ++objects;
  EXPECT_EQ(objects, 3);  // not the one at the missing node
  EXPECT_EQ(gRSSEF7BE0, 3u);
  // The sound at node 8 started there; type 10 without the ride's own sounds started nothing.
  const auto& calls = Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].code, 20);
  EXPECT_EQ(calls[0].x, 10);
  EXPECT_EQ(calls[0].z, 30);
  EXPECT_EQ(calls[0].category, 8);  // the park's rides
  for (const auto& c : calls) EXPECT_NE(c.code, 5);
  // The node moves; the sound follows on the script's sound steps, the centre objects never move.
  Place(4, 11, 2, 31);
  ClearSounds();
  Ticks(8);
  int moves = 0;
  for (const auto& c : Calls())
    if (c.kind == Call::Move) {
      ++moves;
      EXPECT_EQ(c.x, 11);
    }
  EXPECT_EQ(moves, 1);
  // One KILLOBJ removes both objects sharing a number.
  RsseKillObjects(S(id), 3, 0);
  objects = 0;
  for (auto* o = RsseAt<RSSE_OBJECT>(S(id)->objectList); o; o = RsseAt<RSSE_OBJECT>(o->next)) ++objects;
  EXPECT_EQ(objects, 1);
  EXPECT_EQ(gRSSEF7BE0, 1u);
}

TEST_F(Riders, TheRidesOwnEmittersAndSoundsComeFromItsType) {
  CObject* owner = MakeAttraction(700);
  ASSERT_NE(owner, nullptr);
  AddRideRecord(700, 42, 0);
  const uint32_t id = Start("NOP", uint32_t{owner->GetThingId()} << 16);
  EXPECT_EQ(RsseEmitterCode(S(id), 0x8003), 42);
  EXPECT_EQ(RsseEmitterCode(S(id), 0x0003), 3);
  EXPECT_EQ(RsseStartEvent(S(id), 10, -1, 5, 1000), 0) << "no sounds of its own";
  ClearRideRecords();
  AddRideRecord(700, 42, 66);
  EXPECT_NE(RsseStartEvent(S(id), 10, -1, 5, 1000), 0);
  EXPECT_EQ(Calls().back().category, 66);
}

TEST_F(Riders, HeadsSeatLiveVisitorsOnNumberedNodes) {
  EXPECT_EQ(RsseCountHeads(set_), 2u);  // 1 and 2; 4 comes after a gap
  const uint32_t id = OnRide("NOP");
  RSSE_SCRIPT* s = S(id);
  s->headSlots = kvl::ArenaOffset(kvl::ArenaAllocZeroed(8));
  s->headCount = 2;
  auto* heads = RsseAt<uint32_t>(s->headSlots);
  const uint32_t a = Visitor(), b = Visitor(), c = Visitor();
  const uint32_t gate = Make(CThing::MODEL_WEATHER)->GetThingId();
  RsseAddHead(s, static_cast<int32_t>(gate));  // not a visitor
  RsseAddHead(s, 9999);                         // no thing at all
  EXPECT_EQ(heads[0] + heads[1], 0u);
  RsseAddHead(s, static_cast<int32_t>(a));
  RsseAddHead(s, static_cast<int32_t>(b));
  RsseAddHead(s, static_cast<int32_t>(c));  // full
  EXPECT_EQ(heads[0] + heads[1], a + b);
  RsseDelHead(s, static_cast<int32_t>(a));
  EXPECT_EQ(heads[0] + heads[1], b);
}

TEST_F(Riders, LimboAndBounceReleaseOnTime) {
  const uint32_t id = OnRide(".limbo 1\n.bounce 2\nNOP");
  RSSE_SCRIPT* s = S(id);
  const uint32_t a = Visitor(), b = Visitor();
  EXPECT_EQ(LIMBO_Put(s, 4242, 0), 0u);  // not a visitor
  EXPECT_EQ(LIMBO_Put(s, static_cast<int32_t>(a), 0), 1u);
  EXPECT_EQ(LIMBO_Put(s, static_cast<int32_t>(b), 0), 0u);  // full
  EXPECT_EQ(LIMBO_Get(s), 0u) << "never in the clock unit it was put";
  ++now_;
  EXPECT_EQ(LIMBO_Get(s), a);
  EXPECT_EQ(s->limboCount, 0u);

  now_ = 5000;
  EXPECT_EQ(BOUNCE_Put(s, static_cast<int32_t>(a), 0), 1u);
  EXPECT_EQ(RsseAt<RSSE_BOUNCE>(s->bounceTable)[0].nodeId, 1u);
  now_ = 5500;  // released, but at the top of the bounce
  EXPECT_EQ(BOUNCE_Get(s), 0u);
  EXPECT_EQ(BOUNCE_ForceGet(s), 0u);
  now_ = 6150;
  EXPECT_EQ(BOUNCE_Get(s), a);
  EXPECT_EQ(s->bouncingCount, 0u);
}

TEST_F(Riders, WalkersWalkOnArriveAndWalkOff) {
  EXPECT_EQ(RsseLegTime(std::array<float, 3>{0, 0, 0}.data(), std::array<float, 3>{0.4f, 0, 0}.data()), 100u);
  EXPECT_EQ(RsseLegTime(std::array<float, 3>{0, 0, 0}.data(), std::array<float, 3>{0, 3.9f, 0}.data()), 300u);
  struct Facing {
    float dx, dz;
    uint16_t facing;
  };
  for (const Facing f : {Facing{0, 1, 0}, Facing{1, 0, 2}, Facing{0, -1, 4}, Facing{-1, 0, 6}, Facing{1, 1, 1}})
    EXPECT_EQ(RsseFacing(f.dx, f.dz), f.facing) << f.dx << "," << f.dz;

  sScripts.clear();
  auto* const draw = gRsseDrawPeep;
  auto* const hide = gRsseHidePeep;
  gRsseDrawPeep = [](uint32_t, float, float, float, int32_t, int32_t script) { sScripts.push_back(script); };
  gRsseHidePeep = [](uint32_t) { sScripts.push_back(-1); };
  Place(5, 0, 0, 0);
  Place(6, 3, 0, 0);
  const uint32_t id = OnRide(".walk 3\nNOP");
  RSSE_SCRIPT* s = S(id);
  const uint32_t peep = Visitor();
  WALKNODE_Release(s, static_cast<int32_t>(peep));  // not here: nothing
  WALKNODE_Trigger(s, static_cast<int32_t>(peep), 1, 2, 2, 1, 1, 0);
  RSSE_WALK& w = RsseAt<RSSE_WALK>(s->walkTable)[0];
  EXPECT_EQ(w.walkState, 1);
  EXPECT_EQ(w.arriveTime, now_ + 300);
  EXPECT_EQ(w.facing, 2);
  now_ += 300;
  RSSE_RenderTick();
  EXPECT_EQ(w.walkState, 2);
  RSSE_RenderTick();
  WALKNODE_Release(s, static_cast<int32_t>(peep));
  EXPECT_EQ(w.walkState, 3);
  EXPECT_EQ(w.facing, 6);
  EXPECT_EQ(WALKNODE_Get(s), 0u);
  now_ += 300;
  RSSE_RenderTick();
  EXPECT_EQ(WALKNODE_Get(s), peep);
  EXPECT_EQ(w.walkState, 0);
  EXPECT_EQ(sScripts, (std::vector<int32_t>{1, -1, 1}));  // walking, hidden while arrived (mode 1), walking
  gRsseDrawPeep = draw;
  gRsseHidePeep = hide;
}

// A walker stands on the ride's surface under it unless its walk asks for the nodes' own heights
// (flag bit 0). The ride's box has no walkable faces, so its surface is the ride's base: its root,
// raised here to 5, while the walk nodes stand at 3.
TEST_F(Riders, WalkersStandOnTheRidesSurfaceUnlessTheWalkKeepsTheNodesHeights) {
  static std::vector<float> heights;
  auto* const draw = gRsseDrawPeep;
  gRsseDrawPeep = [](uint32_t, float, float y, float, int32_t, int32_t) { heights.push_back(y); };
  auto* root = V3E2At<tag_sMiniNode>(mesh_->model->p_Root);
  ASSERT_NE(root, nullptr);
  root->s_Matrix.m[13] = 5;
  Place(5, 0, 3, 0);
  Place(6, 3, 3, 0);
  for (const auto& [flags, expected] : std::vector<std::pair<int32_t, float>>{{0, 5.0f}, {1, 3.0f}, {2, 5.0f}}) {
    heights.clear();
    const uint32_t id = OnRide(".walk 1\nNOP");
    WALKNODE_Trigger(S(id), static_cast<int32_t>(Visitor()), 1, 2, 2, 1, 3, flags);
    now_ += 150;
    RSSE_RenderTick();  // half way there
    now_ += 150;
    RSSE_RenderTick();  // arrived: mode 3 stands the walker at its node
    RSSE_RenderTick();
    ASSERT_EQ(heights.size(), 3u) << flags;
    for (float y : heights) EXPECT_FLOAT_EQ(y, expected) << flags;
    RSSE_KillScript(id, 0);
  }
  EXPECT_EQ(gRideCtxRef, nullptr);  // the height context is let go after the pass
  gRsseDrawPeep = draw;
}

TEST_F(Riders, ScreamsPickTheirEventByCrowdAndLoudness) {
  SCREAM_Single(5, 30, 50, 0, 0, 0);
  SCREAM_Single(1, 150, 60, 0, 0, 0);
  SCREAM_Single(9, -50, 0, 0, 0, 0);  // too quiet
  SCREAM_Single(0, 30, 50, 0, 0, 0);
  const uint32_t id = OnRide("SINGLESCREAM 2, -1\nSTARTSCREAM 3, 10\nWAITABS 1000");
  RSSE_SetRideSpeed(S(id), 60);
  RSSE_Tick();
  std::vector<int32_t> events;
  for (const auto& c : Calls())
    if (c.kind == Call::Event) {
      events.push_back(c.code);
      EXPECT_EQ(c.category, 2);
    }
  EXPECT_EQ(events, (std::vector<int32_t>{84, 78, 106, 72}));
  EXPECT_EQ(Calls().back().value, 35);  // the scream's volume: (10 + 60) / 2
  EXPECT_NE(S(id)->screamHandle, 0u);
  EXPECT_EQ(SCREAM_Start(static_cast<int32_t>(S(id)->screamHandle), 3, 10, 60, 0, 0, 0), 0) << "already screaming";
  for (const auto& [s, v] : std::vector<std::pair<int32_t, int32_t>>{{202, 100}, {201, 100}, {-1, 0}, {-2, 0}, {51, 25}})
    EXPECT_EQ(ScreamVolume(s), v) << s;
  // A second STARTSCREAM while the first scream loops starts nothing, and STOPSCREAM still stops
  // the first.
  RSSE_KillScript(id, 0);
  ClearSounds();
  const uint32_t twice = OnRide("STARTSCREAM 3, 10\nSTARTSCREAM 8, 10\nSTOPSCREAM\nWAITABS 1000");
  RSSE_Tick();
  std::vector<uint32_t> started, stopped;
  for (const auto& c : Calls()) {
    if (c.kind == Call::Event) started.push_back(c.handle);
    if (c.kind == Call::Stop) stopped.push_back(c.handle);
  }
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(stopped, started);
  EXPECT_EQ(S(twice)->screamHandle, 0u);
}

// The animation instructions on a ride of its own animations: slot 5 a loop of a second, slot 6 one
// frame long, and no slot 5 of its own when the channel has nothing to play, as a built ride.
class AnimatedRide : public RsseTest {
 protected:
  void SetUp() override {
    RsseTest::SetUp();
    BuildGeometryTables(4096);
    SetAnimationDetail(0);
    SetRideAnimTime(0);
    const kit::Mesh mesh = RideMesh();
    models_.Add("ride.md2", mesh.Bytes());
    models_.Add("rideM1.md2", kit::AnimationFile(mesh, Move(kArm, 30, {0, 0, 0}, {0, 0, 30})));
    models_.Add("rideE1.md2", kit::AnimationFile(mesh, Move(kArm, 1, {0, 0, 0}, {0, 0, 3})));
    ASSERT_EQ(LoadRideAnimSet("ride.md2", 0x202, &set_, nullptr, 1), 1);
    set_->flags |= RSET_NO_AUTOSTART;
    gRideAnimSets[kInstance] = set_;
  }
  void TearDown() override {
    RSSE_Close();
    gRideAnimSets[kInstance] = nullptr;
    if (set_) DestroyRideAnimSet(set_, 0);
    SetRideAnimTime(0);
    RsseTest::TearDown();
  }
  // The ride's clock moved on and its model animated, as a drawn frame does.
  void Frame(uint32_t ms) {
    SetRideAnimTime(ms);
    AnimateRideSet(set_, 1, 0);
  }

  MemoryModels models_;
  tag_sRideAnimSet* set_ = nullptr;
};

// TRIGWAITANIM queued behind a loop goes on once its animation has come: also when that one played
// out between two slices of the script and holds its last frame (GETANIM then answers -1).
TEST_F(AnimatedRide, TrigWaitAnimGoesOnOnceItsAnimationHasComeAlsoWhenItHasPlayedOut) {
  const uint32_t id =
      Start(".budget 20\nLOOPANIM 5, 0\nTRIGWAITANIM 6, 0, v1\nADD v0, 1\nGETANIM v2\ntop:\nENDSLICE\nBRANCH @top");
  S(id)->animSetIndex = kInstance;
  S(id)->turbo = 1;
  RSSE_Tick();
  EXPECT_EQ(set_->channels[0].slot, 5u);
  EXPECT_EQ(set_->channels[0].deferredSlot, 6u) << "queued behind the loop";
  EXPECT_EQ(Var(id, 0), 0);
  Frame(500);
  RSSE_Tick();
  EXPECT_EQ(Var(id, 0), 0) << "still the loop";
  Frame(1100);  // the loop has ended: slot 6 begins, carried by the overrun
  Frame(1200);  // and has played out
  EXPECT_EQ(set_->channels[0].slot, 6u);
  EXPECT_EQ(set_->channels[0].flags & CHAN_HOLD_END, CHAN_HOLD_END);
  RSSE_Tick();
  EXPECT_EQ(Var(id, 0), 1) << "the awaited animation came and went";
  EXPECT_EQ(S(id)->awaitedAnim, 0u);
  EXPECT_EQ(Var(id, 2), -1) << "GETANIM: no animation";
}

}  // namespace
}  // namespace kvl::test
