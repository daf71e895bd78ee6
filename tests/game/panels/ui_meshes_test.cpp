// The interface models of "data:ui" loaded into the draw-object library by the general set-up and
// taken by the main panel's windows, over the kit's models; the panel text helpers beside them.
#include "tests/kit/ui_meshes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/light.h"
#include "engine/terrain/map_who.h"
#include "game/game_text.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/panels/main_panel.h"
#include "game/panels/ui_text.h"
#include "game/resource_manager.h"
#include "game/shell/game_object.h"
#include "game/view/mesh_instancing.h"
#include "studio/XnITable.h"
#include "tests/game/panels/park_screen_fixture.h"
#include "tests/kit/research_pictures.h"

namespace kvl::test {
namespace {

class InterfaceModels : public ParkScreen {
 protected:
  void AddInterfaceData(kit::GameData& data) override {
    kit::AddParkScreenMeshes(data);
    kit::AddLoginPanelMeshes(data);
    kit::AddResearchPanelPictures(data);
    // The language's own models: a new one, and one holding a general model's name.
    data.Model("data:language:English:lflag.md2", kit::FlatUiModel("lflag", 1));
    data.Put("data:ui:textures:lflag_0.tga", kit::Tga(4, 4, 24, false, std::vector<kit::Rgba>(16, kit::Rgba{9, 9, 9, 255})));
    data.Model("data:language:English:body.md2", kit::FlatUiModel("bvftabth", 1));
  }
  // The game's "UI" resource over the written folder, in a resource manager of the test's own.
  void InterfaceDataWritten() override {
    savedManager_ = gGame.resourceManager;
    gGame.resourceManager = &manager_;
    auto* ui = new CKVUIResource("UI", "data:ui");
    ui->AddDiscStorage("data:ui");
    manager_.RegisterResource(ui);
    auto* language = new CKVLanguageResource("Langauge", "data:language");
    language->AddDiscStorage("data:language");
    manager_.RegisterResource(language);
  }
  void TearDown() override {
    ParkScreen::TearDown();
    gGame.resourceManager = savedManager_;
  }
  CKVResourceManager manager_;
  CKVResourceManager* savedManager_ = nullptr;
};

// The library's master of a name hash, without taking a copy of it.
InterfaceDrawObject* Master(uint32_t hash) {
  for (DrawObjectLibrary::Entry* e = DrawObjectLibrary::sHead; e; e = e->next)
    if (e->hash == hash) return e->object;
  return nullptr;
}
InterfaceDrawObject* Master(const char* name) { return Master(UI_HashName(name, DrawObjectLibrary::kMultiplier)); }

std::string ModelName(const InterfaceDrawObject* object) {
  const auto* mesh = dynamic_cast<const InterfaceDrawEngineMesh*>(object);
  if (!mesh || !mesh->Mesh() || !mesh->Mesh()->model) return "";
  return std::string(mesh->Mesh()->model->ac_Name, strnlen(mesh->Mesh()->model->ac_Name, 20));
}

// Plain models go in under the name they hold (the kit's names hash to the panel script's looks);
// the frames and the slider under their file names, always copied so each window stretches its own.
TEST_F(InterfaceModels, TheGeneralSetUpLoadsThemAndThePanelTakesThem) {
  for (const auto* models :
       {&kit::MainPanelModels(), &kit::StatusPanelModels(), &kit::RideListModels(), &kit::CoasterPanelModels(),
        &kit::OptionsPanelModels(), &kit::LoginPanelModels(), &kit::ResearchPanelModels()})
    for (const kit::UiModel& m : *models) EXPECT_EQ(ModelName(Master(m.hash)), m.name);
  for (const char* frame : {"!frame", "!f_plain", "!cbut", "!slider"}) {
    InterfaceDrawObject* master = Master(frame);
    ASSERT_NE(master, nullptr) << frame;
    InterfaceDrawObject* copy = DrawObjectLibrary::FindDrawObject(frame);
    ASSERT_NE(copy, nullptr) << frame;
    EXPECT_NE(copy, master) << frame;
    EXPECT_EQ(static_cast<InterfaceDrawEngineMesh*>(copy)->Mesh()->master,
              static_cast<InterfaceDrawEngineMesh*>(master)->Mesh());
    delete copy;
  }
  // The language's own models come after the general ones and lie flat; a name the library holds
  // already stays the general model's.
  auto* local = dynamic_cast<InterfaceDrawEngineMesh*>(Master("lflag"));
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->mFlatDepth, 1);
  auto* general = dynamic_cast<InterfaceDrawEngineMesh*>(Master(kit::kMainPanelBodyHash));
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->mFlatDepth, 0);
  // The main panel's body window shows the body model, drawn through the interface's front list.
  InterfaceWindow* body = gGameWindow ? gGameWindow->GetWindow(29) : nullptr;
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(ModelName(body->GetDrawObject()), "bvftabth");
  const auto* mesh = static_cast<const InterfaceDrawEngineMesh*>(body->GetDrawObject());
  EXPECT_NE(mesh->Mesh()->engineMesh, nullptr);
  EXPECT_NE(mesh->mCurrentNode, nullptr);
}

// Panel titles: the first title widens its window by half its width each side and takes the shared
// title object; a second title on the same window changes only the text.
TEST_F(InterfaceModels, TitlesWidenOnceAndColumnButtonsTakeTheirFrame) {
  ASSERT_NE(gTitleText, nullptr);
  InterfaceWindow* panel = gUIRootWindow->CreateObject(1, 1, 4242, 100, 100, 700, 500);
  InterfaceWindow* title = panel->CreateObject(1, 1, 7, 200, 120, 300, 160);
  UIMain_SetTitleText(panel, 7, u"First");
  EXPECT_EQ(title->mPosition.left, 150);
  EXPECT_EQ(title->mPosition.right, 350);
  EXPECT_EQ(title->GetDrawObject(), static_cast<InterfaceDrawObject*>(gTitleText));
  UIMain_SetTitleText(panel, 7, u"Second");
  EXPECT_EQ(title->mPosition.left, 150);
  EXPECT_EQ(title->mPosition.right, 350);
  UIMain_SetTitleText(panel, 99, u"nobody");  // no such child: nothing happens

  InterfaceWindow* button = panel->CreateObject(2, 1, 8, 200, 200, 300, 240);
  EXPECT_EQ(MAKECOLUMNBUTTON(button, u"Name", 13, 10, 20, 30, 512), 512);
  EXPECT_EQ(button->mHelpId, 512);
  EXPECT_EQ(ModelName(button->GetDrawObject()), "!cbut");
  EXPECT_NE(dynamic_cast<InterfaceTextObjectSprite*>(button->GetClientDrawObject()), nullptr);
  if (auto* b = dynamic_cast<InterfaceButton*>(button)) {
    EXPECT_EQ(b->mTextUpColour, 0xFF1E140Au);
  }
  UI_SendMessage(panel, 4, 0, 0);
  UI_DispatchMessages(4096);
}

// The general set-up's shared parts: the debug font, the string pool, the interface heap and the
// title object (kept by the library, centred); the interface light links into the engine's second
// front list pointing (-0.3, -0.5, 0.8) and leaves it again.
TEST_F(InterfaceModels, TheSharedPartsAndTheLight) {
  EXPECT_NE(gInGameFont, nullptr);
  EXPECT_NE(InterfaceStringHeap::sTableA, nullptr);
  EXPECT_EQ(InterfaceStringHeap::sWidthA, 64);
  EXPECT_EQ(InterfaceStringHeap::sRowsB, 128);
  EXPECT_NE(gUIHeap, nullptr);
  ASSERT_NE(gTitleText, nullptr);
  EXPECT_EQ(gTitleText->mInLibrary, 1);
  EXPECT_EQ(gTitleText->mJustH, 1);
  EXPECT_EQ(gTitleText->mJustV, 1);

  CMapWho who;
  std::vector<SMapLinkType> pool(8);
  for (size_t i = 0; i < pool.size(); ++i) pool[i].mps_Next = i ? &pool[i - 1] : nullptr;
  who.mps_FreeLinks = &pool.back();
  CMapWho* const engineGrid = gei_MapWho;
  gei_MapWho = &who;
  UI_LinkLight();
  ASSERT_NE(who.FrontList(2), nullptr);
  EXPECT_EQ(who.FrontList(2)->mp_Object, static_cast<CMapLinkBase*>(&gUILight));
  EXPECT_FLOAT_EQ(gUILight.mDirection[0], -0.3f);
  EXPECT_FLOAT_EQ(gUILight.mDirection[2], 0.8f);
  EXPECT_EQ(gUILight.mFlags & LIGHT_KINDMASK, LIGHT_PARALLEL);
  UI_UnlinkLight();
  EXPECT_EQ(who.FrontList(2), nullptr);
  gei_MapWho = engineGrid;
}

// Rows of the interface text table, and 8-bit text widened through the language's converter.
TEST_F(InterfaceModels, StringsComeFromTheTableAndTheConverter) {
  ASSERT_NE(gText.mUIText(), nullptr);
  const uint32_t rows = gText.mUIText()->GetRowCount();
  ASSERT_GT(rows, 0u);
  EXPECT_NE(UIMain_GetString(0), nullptr);
  EXPECT_EQ(UIMain_GetString(rows), nullptr);
  EXPECT_EQ(UIMain_ConvertMulti(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(std::u16string(UIMain_ConvertMulti("Park 12")), u"Park 12");
  EXPECT_STREQ(UIMain_ConvertString(u"Park 12"), "Park 12");
}

}  // namespace
}  // namespace kvl::test
