// Ride types' animation slots and the channel machine over kit models served from memory.
#include <cstring>

#include "engine/core/system.h"
#include "game/file_names.h"
#include "tests/game/rides/ride_support.h"
#include "tests/kit/tour_ride_items.h"

namespace kvl::test {
namespace {

using kit::AnimationFile;

std::vector<uint8_t> MoveFile(uint32_t last, uint16_t target = kArm) {
  return AnimationFile(RideMesh(), Move(target, last, {0, 0, 0}, {0, 0, 30}));
}

class RideAnim : public RideModels {};

TEST_F(RideAnim, SlotsTakeNumberedFilesWhileTheyLast) {
  // M1, M2 and M4: two 'Main' animations; C and C1: only the numbered; M3 missing ends the run.
  tag_sRideAnimSet* set = Load("ride", {{"M1", MoveFile(30)}, {"M2", MoveFile(40)}, {"M4", MoveFile(50)},
                                        {"C", MoveFile(10)}, {"C1", MoveFile(20)}, {"S", MoveFile(5)}});
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->slots[5].count, 2u);
  EXPECT_EQ(set->slots[5].flags, 0x2u);
  EXPECT_EQ(set->slots[0].count, 1u);
  EXPECT_EQ(AnimLastFrame(set->slots[0].entries[0].header), 20u) << "C1, not C";
  EXPECT_EQ(set->slots[4].flags, 0x1u) << "the single unnumbered form";
  EXPECT_EQ(set->numAnims, 4u);
  uint32_t slot = 0, index = 0, count = 0;
  EXPECT_STREQ(GetAnimStatsName(set, set->slots[5].entries[1].index, &slot, &index, &count), "Main");
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(GetAnimStatsName(set, 99, &slot, &index, &count), "Failure");
  EXPECT_EQ(set->master, set) << "bound at load";

  // A file without an animation header ends its slot's run and is freed; a slot left empty is cleared.
  tag_sRideAnimSet* gap = Load("gap", {{"M1", MoveFile(30)}, {"M2", RideMesh().Bytes()}, {"M3", MoveFile(30)},
                                       {"E1", RideMesh().Bytes()}});
  EXPECT_EQ(gap->slots[5].count, 1u);
  EXPECT_EQ(gap->slots[6].flags, 0u);
  EXPECT_EQ(gap->numAnims, 1u);
}

TEST_F(RideAnim, AFileNameKeepsItsExtension) {
  models_.Add("odd.bin", RideMesh().Bytes());
  tag_sRideAnimSet* set = nullptr;
  char path[kRideModelPathSize];
  ASSERT_EQ(LoadRideAnimSet("odd.bin", 0x200, &set, path, 1), 1);
  sets_.push_back(set);
  EXPECT_STREQ(path, "odd.bin");
  EXPECT_EQ(LoadRideAnimSet("missing", 0x200, &set, path, 1), 0);
}

TEST_F(RideAnim, EverySetHasItsDataNodesAnimatedOrNot) {
  // A park ride is loaded without the animation flags, yet its script asks where its data nodes
  // stand: the tour base's landing point (walk node 99) keeps a world matrix either way.
  for (const uint32_t setFlags : {0x200u, 0x202u}) {
    SCOPED_TRACE(setFlags);
    const std::string name = "pad" + std::to_string(setFlags);
    tag_sRideAnimSet* set = Load(name, {}, 1, setFlags, kit::TourBaseMesh(name, {2, 1, 3}));
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->mesh->dataNodes, nullptr);
    EXPECT_NE(set->mesh->dataNodes->entries[0].world, nullptr);
    EXPECT_EQ(set->master == set, setFlags == 0x202u) << "only an animated set is bound at load";
  }
}

TEST_F(RideAnim, LengthsAndRemainingTimeIgnoreSpeed) {
  tag_sRideAnimSet* set = Load("ride", {{"M1", MoveFile(60)}, {"E1", MoveFile(45)}});
  EXPECT_EQ(GetAnimLength(set, 6, 0), 1500u);
  EXPECT_EQ(GetAnimLength(set, 6, 1), 0u);
  EXPECT_EQ(GetAnimLength(set, 12, 0), 0u);
  EXPECT_EQ(SetCurRideAnimDuration(set, 5, 0, 0, 2.0f, 0), 2000u);
  EXPECT_NEAR(GetAnimRemainingMilliseconds(&set->channels[0]), 2000.0f, 0.01f);
  SetRideAnimTime(500);  // at speed 2 half of it has played
  AnimateRideSet(set, 1, 0);
  EXPECT_NEAR(set->channels[0].frame, 30.0f, 0.01f);
  EXPECT_NEAR(Position(set, kArm)[2], 15.0f, 0.01f);
}

TEST_F(RideAnim, RequestsQueueReplaceAndEmpty) {
  tag_sRideAnimSet* set = Load("ride", {{"M1", MoveFile(30)}, {"E1", MoveFile(60)}, {"S1", MoveFile(15)}});
  SetCurRideAnim(set, 5, 0, 0, 1.0f, 0);
  SetRideAnimTime(100);  // 3 frames in
  AnimateRideSet(set, 1, 0);
  // Queued while running: the remaining time plus the requested length (1000 when none).
  const uint32_t queued = SetCurRideAnimDuration(set, 6, 0, 0, 1.0f, 0);
  EXPECT_NEAR(static_cast<double>(queued), 900 + 2000, 1.0);
  EXPECT_NEAR(static_cast<double>(SetCurRideAnimDuration(set, 6, 7, 0, 1.0f, 0)), 900 + 1000, 1.0);
  SetCurRideAnim(set, 4, 0, 0, 1.0f, 0);
  uint32_t slot = 0, index = 0;
  GetDeferredAnim(set, &slot, &index, 0);
  EXPECT_EQ(slot, 4u) << "a second queued request replaces the first";
  GetCurrentAnim(set, &slot, &index, 0);
  EXPECT_EQ(slot, 5u);

  // Immediate: replaces what plays and empties the queue.
  SetCurRideAnim(set, 6, 0, ANIMMODE_IMMEDIATE, 1.0f, 0);
  GetCurrentAnim(set, &slot, nullptr, 0);
  EXPECT_EQ(slot, 6u);
  GetDeferredAnim(set, &slot, nullptr, 0);
  EXPECT_EQ(slot, ANIM_NONE);

  // Numbers that name nothing stop the channel; a channel number past the set's is ignored.
  SetCurRideAnim(set, 40, 0, ANIMMODE_IMMEDIATE, 1.0f, 0);
  EXPECT_EQ(set->channels[0].slot, ANIM_NONE);
  SetCurRideAnim(set, 5, 9, ANIMMODE_IMMEDIATE, 1.0f, 0);
  EXPECT_EQ(set->channels[0].slot, ANIM_NONE);
  EXPECT_EQ(SetCurRideAnimDuration(set, 5, 0, 0, 1.0f, 1), 0u);
  EXPECT_EQ(set->activeChannels, 0u);
}

TEST_F(RideAnim, OverrunsCarryIntoLoopsAndQueuedAnimations) {
  const struct {
    uint32_t time;  // ms after the start of a 30-frame loop
    float frame;    // where the restarted loop stands
  } cases[] = {{1167, 5.01f}, {2500, 30.0f}};
  for (const auto& c : cases) {
    tag_sRideAnimSet* set = Load("loop" + std::to_string(c.time), {{"M1", MoveFile(30)}});
    set->flags |= RSET_NO_AUTOSTART;  // channel 0 would otherwise restart slot 5 itself
    SetRideAnimTime(0);
    SetCurRideAnim(set, 5, 0, ANIMMODE_LOOP, 1.0f, 0);
    SetRideAnimTime(c.time);
    AnimateRideSet(set, 1, 0);
    EXPECT_EQ(set->channels[0].slot, 5u);
    EXPECT_EQ(set->channels[0].flags & CHAN_LOOP, CHAN_LOOP);
    // Whole milliseconds: the carried start may lose up to one.
    EXPECT_NEAR(set->channels[0].frame, c.frame, 0.04f) << c.time << ": min(overrun, length)";
  }
  tag_sRideAnimSet* set = Load("queue", {{"M1", MoveFile(30)}, {"E1", MoveFile(60)}});
  set->flags |= RSET_NO_AUTOSTART;
  SetRideAnimTime(0);
  SetCurRideAnim(set, 5, 0, 0, 1.0f, 0);
  SetCurRideAnim(set, 6, 0, 0, 1.0f, 0);
  SetRideAnimTime(1167);
  AnimateRideSet(set, 1, 0);
  EXPECT_EQ(set->channels[0].slot, 6u);
  EXPECT_NEAR(set->channels[0].frame, 5.01f, 0.04f);
}

TEST_F(RideAnim, WithoutAQueueAnAnimationHoldsItsLastFrameAndRestartsSlot5) {
  tag_sRideAnimSet* set = Load("ride", {{"M1", MoveFile(30)}, {"E1", MoveFile(30)}});
  SetCurRideAnim(set, 6, 0, 0, 1.0f, 0);
  SetRideAnimTime(1100);
  AnimateRideSet(set, 1, 0);
  // The end animation holds at its end, and channel 0 with nothing running starts slot 5 itself.
  EXPECT_EQ(set->channels[0].slot, 5u);
  set->flags |= RSET_NO_AUTOSTART;
  SetCurRideAnim(set, 6, 0, ANIMMODE_IMMEDIATE, 1.0f, 0);
  SetRideAnimTime(2300);
  AnimateRideSet(set, 1, 0);
  EXPECT_EQ(set->channels[0].slot, 6u);
  EXPECT_EQ(set->channels[0].flags & CHAN_HOLD_END, CHAN_HOLD_END);
  EXPECT_EQ(set->channels[0].frame, 30.0f);
  EXPECT_NEAR(Position(set, kArm)[2], 30.0f, 0.01f);
  // Rewind and finish are never queued; a stop restores the model from the master.
  SetCurRideAnim(set, ANIM_REWIND, 0, 0, 1.0f, 0);
  EXPECT_EQ(set->channels[0].frame, 0.0f);
  EXPECT_EQ(set->channels[0].flags & CHAN_HOLD_START, CHAN_HOLD_START);
}

TEST_F(RideAnim, StoppingRestoresFromTheMaster) {
  tag_sRideAnimSet* type = Load("ride", {{"M1", MoveFile(30)}});
  tag_sRideAnimSet* instance = Load("ride", {{"M1", MoveFile(30)}});
  instance->master = type;
  instance->flags |= RSET_NO_AUTOSTART;
  const float rest = Position(instance, kArm)[2];
  SetCurRideAnim(instance, 5, 0, 0, 1.0f, 0);
  SetRideAnimTime(500);
  AnimateRideSet(instance, 1, 0);
  EXPECT_NEAR(Position(instance, kArm)[2], 15.0f, 0.02f);
  EXPECT_NE(Node(instance, kArm)->ul_Flags & NODE_TRANSFORM_DRIVEN, 0u);
  SetCurRideAnim(instance, ANIM_NONE, 0, 0, 1.0f, 0);
  EXPECT_EQ(instance->channels[0].slot, 5u);
  SetCurRideAnim(instance, ANIM_NONE, 0, ANIMMODE_IMMEDIATE, 1.0f, 0);
  EXPECT_EQ(Position(instance, kArm)[2], rest);
  EXPECT_EQ(Node(instance, kArm)->ul_Flags & NODE_TRANSFORM_DRIVEN, 0u);
  EXPECT_EQ(instance->mesh->model->ul_Flags & MODEL_ACTIVE_CHANNELS, 0u);
}

// A set that keeps its animated pose (as rides set in place by their own offsets do) still puts its
// animated textures back on their first frame when the animation that switched them stops.
TEST_F(RideAnim, StoppingResetsAnimatedTexturesAlsoWhereThePoseIsKept) {
  kit::Mesh mesh = RideMesh();
  mesh.Texture({"light1.tga", "light2.tga"});  // texture 1, shown in turn
  kit::Animation switching = Move(kArm, 30, {0, 0, 0}, {0, 0, 30});
  switching.flags = 0x2;  // the animation switches texture frames
  switching.textures = {{{0, 1}}};
  tag_sRideAnimSet* set = Load("lamp", {{"M1", AnimationFile(mesh, switching)}}, 1, 0x202 | 0x1000, mesh);
  ASSERT_NE(set->flags & RSET_NO_RESTORE, 0u);
  set->flags |= RSET_NO_AUTOSTART;
  sTexture* textures = ModelTextures(set->mesh->model);
  ASSERT_NE(textures, nullptr);
  textures[0].us_TextureFlags |= 0x40;  // animated, as loading the ride type marks it
  SetCurRideAnim(set, 5, 0, 0, 1.0f, 0);
  SetRideAnimTime(500);
  AnimateRideSet(set, 1, 0);
  EXPECT_EQ(textures[0].us_Frame, 1u);
  textures[0].us_TextureFlags &= ~0x400;
  SetCurRideAnim(set, ANIM_NONE, 0, ANIMMODE_IMMEDIATE, 1.0f, 0);
  EXPECT_NEAR(Position(set, kArm)[2], 15.0f, 0.02f) << "the pose is kept";
  EXPECT_EQ(textures[0].us_Frame, 0u);
  EXPECT_NE(textures[0].us_TextureFlags & 0x400, 0u);
}

TEST_F(RideAnim, PlayOnceKeepsThePoseThenCreateOnlyNodesGoStatic) {
  tag_sRideAnimSet* set = Load("once", {{"C1", MoveFile(30)}});
  set->flags |= RSET_NO_AUTOSTART;  // as rides are instanced: slot 5 would stop it first
  EXPECT_NE(set->flags & RSET_PLAY_ONCE, 0u) << "only slot 0 has animations";
  EXPECT_NE(Node(set, kArm)->ul_Flags & NODE_ANIMATED, 0u);
  EXPECT_NE(Node(set, kArm)->ul_Flags & NODE_CREATE_ONLY, 0u);
  SetCurRideAnim(set, 0, 0, 0, 1.0f, 0);
  SetRideAnimTime(5000);
  gei_System.ms_Flags &= ~0x80000000u;
  AnimateRideSet(set, 0, 0x8);  // not drawn: the end is applied all the same
  EXPECT_EQ(set->channels[0].slot, ANIM_NONE);
  EXPECT_NE(set->channels[0].flags & CHAN_KEEP_POSE, 0u);
  EXPECT_NEAR(Position(set, kArm)[2], 30.0f, 0.01f) << "the last pose stays";
  EXPECT_EQ(Node(set, kArm)->ul_Flags & NODE_ANIMATED, 0u);
  EXPECT_NE(gei_System.ms_Flags & 0x80000000u, 0u);
  EXPECT_EQ(set->flags & (RSET_STATICIFY | RSET_APPLY_UNDRAWN), 0u);
}

TEST_F(RideAnim, FrozenSetsNeverEndAndAutoStartGivesUp) {
  tag_sRideAnimSet* set = Load("ride", {{"M1", MoveFile(30)}});
  SetCurRideAnim(set, 5, 0, 0, 1.0f, 0);
  SetRideAnimTime(300);
  AnimateRideSet(set, 1, 0);
  const float frame = set->channels[0].frame;
  set->flags |= RSET_FROZEN;
  SetRideAnimTime(90000);
  for (int i = 0; i < 3; ++i) AnimateRideSet(set, 1, 0);
  EXPECT_EQ(set->channels[0].slot, 5u);
  EXPECT_EQ(set->channels[0].frame, frame);

  // Slot 5 without animations: the automatic start is tried a few times and the channel stays idle.
  tag_sRideAnimSet* idle = Load("idle", {{"E1", MoveFile(30)}});
  AnimateRideSet(idle, 1, 0);
  EXPECT_EQ(idle->channels[0].slot, ANIM_NONE);
  // A set without animations is left alone.
  tag_sRideAnimSet* bare = Load("bare", {});
  AnimateRideSet(bare, 1, 0);
  EXPECT_EQ(bare->channels[0].slot, ANIM_NONE);
}

TEST_F(RideAnim, TheClockTicksFromTheGameClocks) {
  static uint32_t variable = 0, fixed = 0;
  auto savedVariable = gRideAnimClockVariable, savedFixed = gRideAnimClockFixed;
  gRideAnimClockVariable = [] { return variable; };
  gRideAnimClockFixed = [] { return fixed; };
  variable = 1000;
  fixed = 992;
  TickRideAnims();
  variable = 1250;
  TickRideAnims();
  EXPECT_EQ(GetRideAnimTime(0), 1250u);
  EXPECT_EQ(GetRideAnimTime(1), 992u);
  EXPECT_FLOAT_EQ(gKVGlobals.mAnimationSeconds, 0.25f);
  gRideAnimClockVariable = savedVariable;
  gRideAnimClockFixed = savedFixed;
}

}  // namespace
}  // namespace kvl::test
