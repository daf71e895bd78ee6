// A coaster being built on an empty 128 x 128 map: the default pylon types, a station of three
// braces along row 20 heading +x (cells 20, 21, 22) on fixed pylons, the coaster's attraction the
// one selected (so the cell tools edit it), the editor's state cleared and a recording open.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/hfield_record.h"
#include "engine/models/v3e2.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_pylons.h"
#include "game/economy/object.h"
#include "game/input/mouse.h"
#include "game/interface/MessageCentre.h"
#include "game/panels/ui_all_kids.h"
#include "game/save/action_recorder.h"
#include "game/view/camera.h"
#include "game/world/height_field.h"
#include "game/world/world.h"
#include "host/arena.h"
#include "tests/game/coasters/coaster_support.h"

namespace coaster_test {

inline void ClearEditorState() {
  gCoasterEditDown = gCoasterEditEnabled = gCoasterWord16E0 = gCoasterWord16DC = gCoasterWord1790 = 0;
  gCoasterInputFlags = 0;
  gCoasterDragBrace = nullptr;
  gCoasterCostBefore = 0;
  gPylonMoveBrace = nullptr;
  gPylonMoveOrigData = nullptr;
  gPylonMoveMark1 = gPylonMoveMark2 = gCoasterStartBrace = nullptr;
  gCoasterWord1788 = 0;
  gExtrudeTextureKind = 0;
  gCoasterWord16BC = 0;
  gPointerScreenXY[0] = gPointerScreenXY[1] = 0;
  gCameraYaw = 0;
}

class EditedCoaster : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoasters();
    ClearEditorState();
    quads_.assign(128 * 128, 0);
    gHeightfieldWidth = gHeightfieldHeight = 128;
    gHeightfieldXStart = gHeightfieldYStart = 0;
    gHeightfieldQuads = quads_.data();
    // The ground as the level was loaded, which says where nothing may be built.
    auto* copy = static_cast<sHField*>(kvl::ArenaAllocZeroed(sizeof(sHField) + 4 * 128 * 128));
    copy->across = copy->down = 128;
    copy->cells = kvl::ArenaOffset(reinterpret_cast<uint8_t*>(copy) + sizeof(sHField));
    gHeightfieldCopy = copy;
    SetCoasterTypeDefaults(&type_);
    type_.uiFlags |= CTYPE_SPECIAL_PYLON | CTYPE_ALWAYS;
    for (sPylonControl* c : {&type_.sNormalControl, &type_.sSpecialControl}) {
      c->uiFlags |= PCTRL_ANIM_LOFT | PCTRL_ANIM_ROTATE | PCTRL_ANIM_INCLINE | PCTRL_ANIM_BANK | PCTRL_ANIM_LOOP;
      c->fBaseLoftHeight = 0, c->fFullLoftHeight = 20;
      c->fMinHeight = 4, c->fMaxHeight = 16;
      c->uiMaxStackedPylons = 3;
      c->fCostPerHeight = 10, c->fCostPer2DLength = 1, c->fCostPerUnit = 5;
    }
    coaster_.psType = &type_;
    coaster_.uiState = STATE_EDITING | MODE_WORKING;
    coaster_.sTrack.fLoftHeight = 10;
    coaster_.uiInstanceID = 7;
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
    world_->mMap.Init();
    coaster_.pObject = MakeThing<CObject>(CMap::IdOf(21, 21), ObjectId{0}, int32_t{0}, int32_t{0});
    coaster_.uiEntranceID = 30;  // the attraction's ride instance names its coaster
    coaster_.pObject->MeshInstanceID = coaster_.uiEntranceID;
    UI_SetSelectedObject(coaster_.pObject);
    gCoasterInstances = &coaster_;
    gCoasterEditInstance = &coaster_;
    for (uint32_t x = 20; x <= 22; ++x) {
      sPylonRecord* p = NewPylon(x, 20, PYLON_SYSTEM | PYLON_STATION, 0, &type_.sNormalControl, nullptr);
      station_.push_back(NewTrackBrace(p, 10.0f * x + 5, 205, 10, 0, &type_.sNormalControl, 2, 0, 0));
    }
    gActionRecorder.ResetActionRecording();
    gSelectedObject = 0;
  }
  void TearDown() override {
    CMouse::Destroy();
    DestroyCoasterPylons(&coaster_);
    gCoasterInstances = nullptr;
    gCoasterEditInstance = nullptr;
    gHeightfieldQuads = nullptr;
    kvl::ArenaFree(gHeightfieldCopy);
    gHeightfieldCopy = nullptr;
    gHeightfieldWidth = gHeightfieldHeight = 0;
    gActionRecorder.mReplaying = 0;
    ClearEditorState();
    UI_SetSelectedObject(nullptr);
    world_->DeleteAllThings();
    world_.reset();
    gWorld = nullptr;
    gWorldMap = nullptr;
    CMessageCentre::Destroy();
  }

  // Places a pylon as the cell tools do; the new brace, or null.
  tag_sTrackBrace* Place(uint32_t x, uint32_t y) {
    tag_sTrackBrace* b = nullptr;
    return PlacePylon(x, y, 0, nullptr, &b, 255, 0) ? b : nullptr;
  }
  int Valid(uint32_t x, uint32_t y) { return IsValidPylonPosition(x, y, nullptr, 0, 0, 0, 0); }
  // The recorded actions after the recording's placeholder.
  static std::string Recorded() {
    std::string bytes(gActionRecorder.RecordingSize(), '\0');
    gActionRecorder.CopyRecording(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return bytes.substr(kPlaceholderRecordSize);
  }
  // An action record: its code, then each value's bytes.
  template <typename... T>
  static std::string Action(int code, T... values) {
    std::string out(1, static_cast<char>(code));
    (out.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
    return out;
  }
  uint32_t BraceCount() const {
    uint32_t n = 0;
    for (const tag_sTrackBrace* b = coaster_.sTrack.psFirstBrace; b; b = b->psNext) ++n;
    return n;
  }

  std::unique_ptr<CWorld> world_;
  std::vector<uint32_t> quads_;
  uint32_t* LoadedGround() { return V3E2At<uint32_t>(gHeightfieldCopy->cells); }
  tag_sCoasterType type_{};
  tag_sCoasterInstance coaster_{};
  std::vector<tag_sTrackBrace*> station_;
};

}  // namespace coaster_test
