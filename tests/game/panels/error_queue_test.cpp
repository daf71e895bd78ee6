// The error queue: errors queued from producer threads are shown one at a time in a message box whose
// button steps through them; the box waits for modal windows and resumes only a game it paused.
#include "game/panels/error_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/panels/dialogs.h"
#include "game/shell/game_object.h"
#include "online/loom_pump.h"
#include "studio/FileSystem.h"
#include "studio/XnITable.h"
#include "studio/draw/XnFontRenderParams.h"
#include "tests/game/interface/kit_test_font.h"
#include "tests/kit/text_resources.h"

namespace {

class ErrorQueueClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return now; }
  uint32_t now = 100000;
};

// A kit table of rows "<prefix> <row>" read back through the program's table reader.
XnITable* ErrorKitTable(uint32_t id, const std::string& prefix, int rows, XnIMBToUnicode* converter) {
  std::vector<std::string> texts;
  for (int r = 0; r < rows; ++r) texts.push_back(prefix + " " + std::to_string(r));
  const std::string bytes = kvl::kit::StringTable(id, texts);
  wml::FileSystem::CMemFile file;
  if (file.Open(static_cast<int32_t>(bytes.size()) + 64) != 0) return nullptr;
  file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  file.Seek(0, 0);
  TableFactory factory;
  XnResource* made = nullptr;
  if (factory.CreateInterface(file, &made, id, nullptr) != 0) return nullptr;
  auto* table = static_cast<XnITable*>(made);
  table->m_mbToUnicode = converter;
  return table;
}

class ErrorQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    UI_SetClockTickFunction(&clock_);
    UI_SetRealScreenRez(1024, 768);
    UI_InitSystem(128, 2048, 0);
    params_ = XnFontRenderParams{};  // the text system's shared settings, fresh for each test
    for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(&font_);
    errors_ = ErrorKitTable(1000, "error", 80, &font_.converter);
    ASSERT_NE(errors_, nullptr);
    savedErrors_ = gText.mTables[1];
    gText.mTables[1] = errors_;
    gGame.paused = 0;
    UI_ClearErrors();
  }
  void TearDown() override {
    UI_ClearErrors();
    UI_CloseSystem();
    gUIErrorDialog = nullptr;
    gText.mTables[1] = savedErrors_;
    kvl::online::loom::Unreachable() = 0;
    errors_->m_mbToUnicode = nullptr;
    errors_->Release();
    params_.SetFont(nullptr);
    for (InterfaceFontWrapper& wrapper : gUIFontTable) wrapper.SetStudioFont(nullptr);
    if (gGame.paused) gGame.Unpause();
    UI_SetClockTickFunction(nullptr);
    UI_SetRealScreenRez(0, 0);
  }
  // The text the error box shows now, as its text object laid it out.
  static std::u16string BoxText() {
    if (!gUIErrorDialog) return u"";
    auto* text = static_cast<InterfaceTextObjectSprite*>(gUIErrorDialog->GetClientDrawObject());
    std::u16string s;
    for (const CCharacterInfo& c : text->mFormatter.Characters()) s += c.character;
    return s;
  }
  // The box's exit button pressed, as the button reports it, and the messages delivered.
  static void PressExit() {
    ASSERT_NE(gUIErrorDialog, nullptr);
    UI_SendMessage(gUIErrorDialog, 256, kDialogButtonId, 0);
    UI_DispatchMessages(4096);
  }
  ErrorQueueClock clock_;
  KitTestFont font_{8, 12};
  XnFontRenderParams& params_ = gText.mRenderParams;
  XnITable* errors_ = nullptr;
  XnITable* savedErrors_ = nullptr;
};

TEST_F(ErrorQueue, ErrorsFromThreadsAreSteppedThroughOneBox) {
  // Three producers queue together; each keeps its own order.
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p) producers.emplace_back([p] { AddUIError(10 + p); });
  for (std::thread& t : producers) t.join();
  EXPECT_EQ(UI_ErrorsQueued(), 3u);

  TickUIErrors();
  ASSERT_NE(gUIErrorDialog, nullptr);
  InterfaceWindow* box = gUIErrorDialog;
  EXPECT_EQ(UI_ErrorsQueued(), 2u);
  EXPECT_EQ(gGame.paused, 1);  // a running game pauses under the box
  std::vector<std::u16string> shown = {BoxText()};
  TickUIErrors();  // one box at a time
  EXPECT_EQ(gUIErrorDialog, box);
  PressExit();
  EXPECT_EQ(gUIErrorDialog, box);
  shown.push_back(BoxText());
  // An error arriving while the box is up joins the steps.
  std::thread late([] { AddUIError(20); });
  late.join();
  PressExit();
  shown.push_back(BoxText());
  PressExit();
  shown.push_back(BoxText());
  std::sort(shown.begin(), shown.begin() + 3);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"error 10", u"error 11", u"error 12", u"error 20"}));
  PressExit();
  EXPECT_EQ(gUIErrorDialog, nullptr);
  EXPECT_EQ(UI_ErrorsQueued(), 0u);
  EXPECT_EQ(gGame.paused, 0);
}

TEST_F(ErrorQueue, RowSeventySixSaysTheServerCannotBeReachedOncePerNotice) {
  // The online client's table is made once, with the language's converter of the moment: a Latin-1
  // one that lives as long as the table.
  static KitTestFont latin1{8, 12};
  XnIMBToUnicode* const savedConverter = gText.mToUnicode;
  gText.mToUnicode = &latin1.converter;
  struct Case {
    int32_t count;
    const char16_t* text;
  };
  const Case cases[] = {{2, u"Can't reach the online server. Please check your internet connection and try again."},
                        {1, u"Can't reach the online server. Please check your internet connection and try again."},
                        {0, u"error 76"}};
  kvl::online::loom::Unreachable() = 2;
  for (const Case& c : cases) {
    EXPECT_EQ(kvl::online::loom::Unreachable().load(), c.count);
    std::thread producer([] { AddUIError(76); });
    producer.join();
    TickUIErrors();
    EXPECT_EQ(BoxText(), c.text) << c.count;
    PressExit();
    EXPECT_EQ(gUIErrorDialog, nullptr);
  }
  EXPECT_EQ(kvl::online::loom::Unreachable().load(), 0);
  gText.mToUnicode = savedConverter;
}

TEST_F(ErrorQueue, AnErrorWaitsForAModalWindowAndResumesOnlyAGameItPaused) {
  InterfaceWindow* modal = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 77, 0, 0, 100, 100);
  modal->setZ(40);
  AddUIError(3);
  TickUIErrors();
  EXPECT_EQ(gUIErrorDialog, nullptr);
  UI_SendMessage(modal, 4, 0, 0);
  TickUIErrors();
  ASSERT_NE(gUIErrorDialog, nullptr);
  PressExit();

  // Shown over a paused game, the box leaves it paused.
  gGame.Pause(0, 0);
  AddUIError(4);
  TickUIErrors();
  ASSERT_NE(gUIErrorDialog, nullptr);
  PressExit();
  EXPECT_EQ(gGame.paused, 1);
}

// A box that cannot be made this frame: the error waits, first in line, and shows on the next.
int gFailedBoxes = 0;
InterfaceWindow* NoBox(const dlgboxparams&) {
  ++gFailedBoxes;
  return nullptr;
}

TEST_F(ErrorQueue, AnErrorWhoseBoxCannotBeMadeWaitsForTheNextFrame) {
  AddUIError(7);
  AddUIError(8);
  gFailedBoxes = 0;
  UI_SetErrorBoxMaker(NoBox);
  TickUIErrors();
  TickUIErrors();
  UI_SetErrorBoxMaker(nullptr);
  EXPECT_EQ(gFailedBoxes, 2);
  EXPECT_EQ(gUIErrorDialog, nullptr);
  EXPECT_EQ(UI_QueuedErrorRows(), (std::vector<int32_t>{7, 8}));
  TickUIErrors();
  EXPECT_EQ(BoxText(), u"error 7");
  PressExit();
  EXPECT_EQ(BoxText(), u"error 8");
  PressExit();
  EXPECT_EQ(gUIErrorDialog, nullptr);
}

// A button whose answer is 0 keeps its box; the box's key-table state comes back when it goes.
int32_t KeepBox(void*) { return 0; }

TEST_F(ErrorQueue, AButtonAnsweringZeroKeepsTheBox) {
  dlgboxparams params;
  params.text = u"question";
  InterfaceWindow* box = UI_DialogBox(params, kDlgOkay, KeepBox, kDlgHidden, nullptr, kDlgHidden, nullptr, true);
  ASSERT_NE(box, nullptr);
  UI_SendMessage(box, 256, kDialogButtonId, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(gUIRootWindow->GetChild() ? gUIRootWindow->GetChild()->GetWindow(kDialogBoxId) : nullptr, box);
  EXPECT_FALSE(box->GetWindow(kDialogButtonId + 1)->GetAttr() & UIATTR_SHOWN);
}

// What replies from outside can queue stays bounded: an error already shown or waiting is not
// queued again, at most 64 different ones wait, and a ready-made text keeps at most 1024 bytes.
TEST_F(ErrorQueue, TheSameErrorWaitsOnceAndAtMostSixtyFourWait) {
  for (int i = 0; i < 500; ++i) AddUIError(45);
  AddUIError(46);
  AddUIError(45);
  EXPECT_EQ(UI_QueuedErrorRows(), (std::vector<int32_t>{45, 46}));
  TickUIErrors();
  UI_DispatchMessages(4096);
  EXPECT_EQ(BoxText(), u"error 45");
  AddUIError(45);  // the one on show
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{46});
  PressExit();
  EXPECT_EQ(BoxText(), u"error 46");
  PressExit();
  EXPECT_EQ(gUIErrorDialog, nullptr);
  AddUIError(45);  // no box shows it any more
  EXPECT_EQ(UI_QueuedErrorRows(), std::vector<int32_t>{45});

  UI_ClearErrors();
  for (int i = 0; i < 70; ++i) AddUIError(i);
  const std::vector<int32_t> waiting = UI_QueuedErrorRows();
  ASSERT_EQ(waiting.size(), 64u);
  EXPECT_EQ(waiting.front(), 0);
  EXPECT_EQ(waiting.back(), 63);

  UI_ClearErrors();
  AddUIErrorText(std::string(5000, 'x').c_str());
  AddUIErrorText(std::string(1024, 'x').c_str());  // the same text as the first, once cut
  TickUIErrors();
  UI_DispatchMessages(4096);
  EXPECT_EQ(UI_ErrorsQueued(), 0u);
  EXPECT_EQ(BoxText().size(), 1024u);
}

}  // namespace
