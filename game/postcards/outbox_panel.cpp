/*
 * Runs the outbox panel: the queued postcards with their send and delete ticks, and the selected
 * mail's recipients and picture. A list row carries one number that packs the mail's place in the
 * queue with its mark bits; clicks change that number, and the outbox's mark lists are rewritten
 * from the rows when the player confirms. Confirming closes the panel, deletes the marked mails
 * and then starts the send behind a message box. The send reports through OutboxCallback into
 * gOutboxStatus, and the box closes itself when it sees a change there.
 */
#include "game/postcards/outbox_panel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/game_text.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceDrawObjectSprite.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_screens.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/error_queue.h"
#include "game/panels/panel_rows.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/postcards/outbox.h"
#include "game/postcards/postcard_panel.h"
#include "game/postcards/postcard_picture.h"
#include "game/save/user_info.h"
#include "game/shell/korvoland.h"
#include "host/arena.h"
#include "host/game_paths.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"
#include "studio/draw/jpeg_bridge.h"

InterfaceWindow* gOutboxPanel = nullptr;
InterfaceWindow* gOutboxSendingBox = nullptr;
// Element 0 is the completion code and element 1 the error code. The second pair is what the
// sending box last acted on, so a difference between the two means news; both start at -1.
int32_t gOutboxStatus[2] = {-1, -1}, gOutboxStatusSeen[2] = {-1, -1};

namespace {

// kMsgShow takes 1 to show and 0 to hide as its first argument. kFirstHeaderRow is the first of
// four text rows in a run, one for each list column.
enum : int32_t {
  kMsgClose = 4,
  kMsgShow = 6,
  kMsgDestroyed = 20,
  kMsgCreated = 21,
  kMsgFrame = 30,
  kMsgCommand = 256,
  kMsgSelected = 1025,
  kMsgColumn = 1028,
  kMsgScrolled = 2048,
  kTitleRow = 309,
  kFirstHeaderRow = 310,
  kSendingRow = 314,
  kDateRow = 448,
  kAdvice = 597,
  kErrorNotSent = 57,
  kErrorNoMail = 78,
  kListFont = 7,
  kRecipientsFont = 6,
  kHeaderFont = 8,
};

const char kDefaultMailHost[] = "localhost";

// In layout units; 0 means not worked out yet.
int16_t gOutboxRowHeight = 0;
// The picture of the selected mail, 640 x 240 at 4 bytes a pixel (alpha, red, green, blue).
PostcardBitmap* gOutboxPreview = nullptr;

struct HeaderButton {
  UIScriptWords::Rect rect;
  int32_t help;
};
// Indexed by list column: subject, date, send tick, delete tick. The same order holds for the
// cells that FillOutboxList fills.
const HeaderButton kHeaders[4] = {{{816, 169, 1189, 275}, 391},
                                  {{1194, 169, 1486, 275}, 392},
                                  {{1491, 169, 1603, 275}, 393},
                                  {{1608, 169, 1721, 275}, 394}};

// The words are built on the first call and live as long as the program, so the pointer handed to
// Dialog stays valid. Windows nest: a child is written before the End of its parent, so a
// misplaced End would move what follows it to another parent.
const std::vector<int16_t>& OutboxScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kOutboxPanelId, {186, 30, 2018, 1007}).Frame("!frame");
    s.Window(1, 0x1, kOutboxTitleId, {809, 66, 1281, 146}).End();
    s.Window(1, 0x1, kOutboxPictureId, {246, 154, 777, 404}).Frame("!f_plain").ClientRect({266, 165, 761, 387}).End();
    s.Window(1, 0x1, kOutboxRecipientsId, {246, 425, 772, 782}).Frame("!f_plain").ClientRect({269, 447, 666, 753});
    s.Window(3, 0x10, kOutboxRecipientsBarId, {688, 443, 747, 756}).Client("!slider").ClientRect({688, 503, 747, 696});
    s.ScrollUp({688, 443, 748, 503}).Help(-1).Help2(-1).FrameHash(0x1bf11a8a).End();
    s.ScrollDown({688, 696, 748, 756}).Help(-1).Help2(-1).FrameHash(0x17d4fb0f).End();
    s.Thumb({680, 560, 747, 627}).Help(-1).Help2(-1).FrameHash(0x86cb3e31).End();
    s.End();  // the scroll bar
    s.End();  // the recipients
    s.Create(2, 0x1, kOutboxSendAllId, {265, 792, 419, 945}).Help(397).Help2(-1).Frame("b_sendall").End();
    s.Create(2, 0x1, kOutboxDeleteAllId, {438, 792, 591, 945}).Help(398).Help2(-1).Frame("b_delall").End();
    s.Create(2, 0x1, kOutboxClearAllId, {610, 792, 764, 945}).Help(399).Help2(-1).Frame("b_clrall").End();
    s.Window(7, 0x81, kOutboxListId, {793, 151, 1823, 944}).Frame("!f_plain");
    s.Columns({{826, 1184}, {1198, 1481}, {1524, 1569}, {1642, 1687}}).ListRect({826, 294, 1704, 904});
    s.ClientRect({826, 294, 1704, 904});
    for (int16_t c = 0; c < 4; ++c) s.Header(c, kHeaders[c].rect).Help(kHeaders[c].help).Help2(-1).End();
    s.End();  // the list
    s.Create(2, 0x1, -1, {1889, 820, 1972, 903}).Help(400).Help2(-1).Frame("b_okay").End();
    s.End();
    s.End();  // the script
    return s.words;
  }();
  return words;
}

Outbox& PlayerOutbox() { return UserInfo()->mOutbox; }

// The loop goes through unsigned char so that a byte above 0x7F is not sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9. This undoes OutboxNarrow for characters up to 0xFF.
std::u16string Wide(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out.push_back(c);
  return out;
}

// Null while the panel is down, so the functions that draw into a child do nothing then.
InterfaceWindow* Child(int32_t id) { return gOutboxPanel ? gOutboxPanel->GetWindow(id) : nullptr; }

InterfaceWindow* OutboxRowFormat(InterfaceListControl2* list) {
  if (gOutboxRowHeight == 0) {
    const InterfaceFontWrapper* font = GetFontTableEntry(kListFont);
    const int32_t height = font ? font->GetHeight() : 0;
    const int32_t screen = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 768;
    // Font pixels become layout units, 1536 to the screen's height, plus 6 units of room. A
    // 16-pixel font on a 768-line screen gives 16 * 1536 / 768 + 6 = 38. The result is kept for
    // later rows until __sinit_ui_onlineOutbox_cpp sets it back to 0.
    gOutboxRowHeight = static_cast<int16_t>(height * 1536 / screen + 6);
  }
  auto* row = new InterfaceWindow(list, UIATTR_SHOWN, 0, 0, 0, 100, gOutboxRowHeight);
  row->CreateObject(1, UIATTR_SHOWN, 1, 0, 0, 100, gOutboxRowHeight);
  row->CreateObject(6, UIATTR_SHOWN, 2, 0, 0, 100, gOutboxRowHeight);
  row->CreateObject(6, UIATTR_SHOWN, 3, 0, 0, 100, gOutboxRowHeight);
  return row;
}

// Columns 0 and 1 become text cells, columns 2 and 3 tick cells that start unticked; ShowMarks
// later changes just the ticks.
void OutboxRowPost(InterfaceListControl2* list, InterfaceWindow* row) {
  if (!row) return;
  for (int32_t c = 0; c < 2; ++c)
    if (InterfaceWindow* w = list->RowCell(row, c)) {
      w->SetClientDrawObject(new InterfaceTextObjectSprite);
      w->SetFont(GetFontTableEntry(kListFont));
      w->SetFontColour(255, 255, 255, 255);
    }
  if (InterfaceWindow* date = list->RowCell(row, 1)) {
    date->SetFontJust(1, 1);
    date->SetFontWrap(1, 0);
  }
  for (int32_t c = 2; c < 4; ++c)
    if (InterfaceWindow* mark = list->RowCell(row, c)) {
      mark->SetDrawObject(DrawObjectLibrary::FindDrawObject("i_boxtick"));
      mark->SetValue(0);
    }
}

// A row's tick cells follow its data.
void ShowMarks(InterfaceListControl2* list, int32_t row, int32_t data) {
  LCWord cells[4];
  for (LCWord& cell : cells) cell.whole = 0;
  cells[2].number = (data & kOutboxSendBit) ? 1 : 0;
  cells[3].number = (data & kOutboxDeleteBit) ? 1 : 0;
  list->SetData(row, data);
  // 0xC has bits 2 and 3 set, for the two tick columns filled above; the subject and date cells
  // are left empty here and must not be written over the row's texts.
  list->ChangeItem(row, cells, 0xC, 1);
}

// A missing list or a row out of range gives 0, which reads as the first mail with no marks.
int32_t RowData(InterfaceListControl2* list, int32_t row) {
  int32_t data = 0;
  if (list && row >= 0 && row < list->GetCount()) list->GetData(row, &data);
  return data;
}

std::u16string DateText(int32_t day, int32_t month, int32_t year) {
  char16_t out[32] = {};
  if (XnITable* table = gText.mUIText()) {
    XnIntegerVTag d(16, day), m(17, month), y(18, year);
    table->FormatString(out, 32, kDateRow, static_cast<XnVTag*>(&d), static_cast<XnVTag*>(&m), static_cast<XnVTag*>(&y),
                        static_cast<XnVTag*>(nullptr));
  }
  // Without a text table, or when it yields nothing, the date is written day first: day 5, month
  // 3, year 2001 gives 05/03/2001.
  if (!out[0]) {
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "%02d/%02d/%04d", day, month, year);
    return Wide(narrow);
  }
  return out;
}

CLBScreenComponentAdvisor* LobbyAdvisor() { return gLobbyScreens ? gLobbyScreens->mAdvisor : nullptr; }

InterfaceWindow* MailIcon() {
  return gLobby && gLobby->mWindow ? gLobby->mWindow->GetWindow(kLobbyMailIconId) : nullptr;
}

void HideMailIcon() {
  if (InterfaceWindow* icon = MailIcon()) UI_SendMessage(icon, kMsgShow, 0, 0);
}

// The libjpeg error of the decoding under way: the routine notes it before it returns into the call.
bool gJpegFailed = false;
// True from the first refusal shown to the player until the send's end is reported or a new send
// starts.
bool gOutboxErrorShown = false;

}  // namespace

// The game's libjpeg error routine: prints libjpeg's message and abandons the decoding (the bridge
// returns from the call that failed).
void my_error_exit(game_jpeg::jpeg_common_struct* cinfo) {
  // Set ahead of the early return, so that read_JPEG_fileChecked learns of the failure even when
  // there is no error manager. cinfo->err is an offset from the arena's base, with 0 for none.
  gJpegFailed = true;
  if (!cinfo || cinfo->err == 0) return;
  uint8_t* record = reinterpret_cast<uint8_t*>(kvl::ArenaBase() + cinfo->err);
  game_jpeg::Word message = 0;
  std::memcpy(&message, record + offsetof(game_jpeg::jpeg_error_mgr, output_message), sizeof message);
  outbox_callee::ErrorOutput(message, cinfo);
  outbox_callee::JpegLongJmp(record + game_jpeg::kErrorManagerSize, 1);
}

void InstallJpegErrorRoutine() { game_jpeg::SetGameErrorRoutine(my_error_exit); }

// Decodes a postcard into rgb, which must hold 640 * 240 * 3 = 460800 bytes. A false answer can
// leave some rows already written, so the caller must not use the buffer then.
bool read_JPEG_fileChecked(const char* path, uint8_t* rgb) {
  const std::string host = kvl::GamePathForReading(path ? path : "");
  std::FILE* file = path ? std::fopen(host.c_str(), "rb") : nullptr;
  if (!file) {
    kvl::LogRawF("can't open %s\n", path ? path : "");
    return false;
  }
  using namespace game_jpeg;
  jpeg_error_mgr errors{};
  jpeg_decompress_struct cinfo{};
  gJpegFailed = false;
  // The error manager goes in before jpeg_CreateDecompress, since libjpeg reports errors through
  // it from that call on.
  cinfo.err = LowWord(jpeg_std_error(&errors));
  errors.error_exit = RoutineWord(my_error_exit);
  jpeg_CreateDecompress(&cinfo, kVersion, kDecompressSize);
  jpeg_stdio_src(&cinfo, file);
  // A call that fails comes back here through my_error_exit, so its return value alone does not
  // tell; gJpegFailed is checked after each step, and the chain stops at the first failure.
  bool ok = !gJpegFailed && jpeg_read_header(&cinfo, 1) != 0 && !gJpegFailed &&
            jpeg_start_decompress(&cinfo) != 0 && !gJpegFailed;
  // Checked before a row is decoded: a wider or taller picture, or one with more bytes a pixel,
  // would run past the end of rgb.
  if (ok && (cinfo.output_width != kOutboxPreviewWidth || cinfo.output_height != kOutboxPreviewHeight ||
             cinfo.output_components != 3)) {
    // The preview holds one card's size; a picture of any other is not drawn.
    kvl::LogRawF("outbox: %s is %ux%u with %d components, not a 640x240 postcard; not drawn\n", path,
                 cinfo.output_width, cinfo.output_height, cinfo.output_components);
    ok = false;
  }
  const size_t stride = static_cast<size_t>(kOutboxPreviewWidth) * 3;
  // libjpeg advances output_scanline as it delivers rows, so the row pointer follows it: with a
  // stride of 1920 bytes, row 2 starts at byte 3840. A call that delivers no row ends the loop,
  // which would otherwise never finish.
  while (ok && cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row[1] = {rgb + stride * cinfo.output_scanline};
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1 || gJpegFailed) ok = false;
  }
  // Finishing is for a picture read to its last row; the destroy and the close below it run after
  // a failure too.
  if (ok) ok = jpeg_finish_decompress(&cinfo) != 0 && !gJpegFailed;
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return ok;
}

// ---- Opening ----

int32_t OutboxMailCount() { return gUserInfo ? static_cast<int32_t>(gUserInfo->mOutbox.QueueCount()) : 0; }

// Type 7 is the kind the layout script gives the list; it is checked before the cast to the list
// class.
InterfaceListControl2* OutboxList() {
  InterfaceWindow* w = Child(kOutboxListId);
  return w && w->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(w) : nullptr;
}

// Answers 1 when the panel is up, also when it already was, and 0 when the queue is empty or the
// dialog could not be made.
int32_t CreateOnlineOutboxPanel() {
  if (gOutboxPanel) return 1;
  if (OutboxMailCount() == 0) return 0;
  const std::vector<int16_t>& script = OutboxScript();
  InterfaceWindow* panel = Dialog(script.data(), static_cast<int32_t>(script.size()), OutboxPanelMsg, false);
  if (!panel) return 0;
  // Set before the children are dressed, because Child and OutboxList look them up through this
  // pointer.
  gOutboxPanel = panel;
  if (InterfaceWindow* text = Child(kOutboxRecipientsId)) {
    text->SetClientDrawObject(new InterfaceTextObjectSprite);
    text->SetFont(GetFontTableEntry(kRecipientsFont));
    text->SetFontWrap(1, 0);
    text->SetFontJust(0, 0);
    text->SetFontColour(255, 255, 255, 255);
    text->SetClientDrawText(u"");
    text->SetCallbackFunction(AdressesTextPanelMsg);
  }
  if (InterfaceWindow* picture = Child(kOutboxPictureId)) picture->SetClientDrawObject(new InterfaceDrawObjectSprite);
  if (InterfaceListControl2* list = OutboxList()) {
    list->SetColumnFormatsAll(OutboxRowFormat, OutboxRowPost);
    list->SetColumnType(0, LCTYPE_TEXT);
    list->SetColumnType(1, LCTYPE_TEXT);
    list->SetColumnType(2, LCTYPE_NUMBER);
    list->SetColumnType(3, LCTYPE_NUMBER);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
    for (int32_t c = 0; c < 4; ++c)
      if (InterfaceWindow* header = list->GetWindow(16 + c)) {
        header->SetClientDrawObject(new InterfaceTextObjectSprite);
        header->SetFont(GetFontTableEntry(kHeaderFont));
        header->SetFontJust(1, 1);
        header->SetFontColour(255, 239, 0, 255);
        header->SetClientDrawText(PanelText(kFirstHeaderRow + c));
      }
  }
  UIMain_SetTitleText(panel, kOutboxTitleId, PanelText(kTitleRow));
  FillOutboxList();
  if (CLBScreenComponentAdvisor* advisor = LobbyAdvisor()) advisor->Add(kAdvice, 1);
  panel->CaptureKb(0);
  kvl::LogRawF("interface: outbox panel up (%d mails)\n", OutboxMailCount());
  return 1;
}

// Rebuilds the rows by walking the queue, so row order is queue order. The walk leaves the
// outbox's current-mail fields on the last mail it read, which is why SetCurrentEmailInfo and
// MarkOutboxEmail start again from First.
void FillOutboxList() {
  InterfaceListControl2* list = OutboxList();
  if (!list) return;
  list->RemoveAllItems();
  Outbox& box = PlayerOutbox();
  int32_t position = 0;
  for (bool more = box.First(); more; more = box.Next(), ++position) {
    const std::u16string subject = Wide(box.subject);
    const std::u16string date = DateText(box.mDay, box.mMonth, box.mYear).substr(0, 31);
    LCWord cells[4];
    for (LCWord& cell : cells) cell.whole = 0;
    cells[0].text = subject.c_str();
    cells[1].text = date.c_str();
    // A new row starts ticked for sending, whatever the outbox's mark lists hold; Done later
    // replaces those marks with the rows'. The third mail's data is 2 | kOutboxSendBit.
    cells[2].number = 1;
    list->AddItem(cells, position | kOutboxSendBit, -1, 0);
  }
  list->UpdateDisplay();
}

void SetCurrentEmailInfo(int32_t rowData) {
  Outbox& box = PlayerOutbox();
  box.First();
  // First stands on position 0 and each Next moves one mail on, so position 2 takes two steps. The
  // mail must stay current until UpdatePreview below has read its picture path.
  for (int32_t step = rowData & kOutboxPositionMask; step > 0; --step) box.Next();
  std::u16string text;
  for (const std::string& to : box.recipients) text += Wide(to) + u"\n";
  // One unit is held back for the closing zero; a longer recipient list is cut.
  text = text.substr(0, kPostcardAddressUnits - 1);
  std::copy(text.begin(), text.end(), gPostcardAddressText);
  gPostcardAddressText[text.size()] = 0;
  CalcEmailAddressScrollBar();
  UpdatePreview();
}

void CalcEmailAddressScrollBar() {
  InterfaceWindow* text = Child(kOutboxRecipientsId);
  if (!text) return;
  CoolRect client;
  text->GetClientRect(&client);
  // At least 1, since the text height is divided by it further down.
  const int32_t screenH = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1;
  const XnRect pixels{0, 0, (client.right - client.left) * gUIRealScreenWidth / 2048,
                      screenH * (client.bottom - client.top) / 1536};
  XnRect measured{0, 0, 0, 0};
  UI_MeasureText(gPostcardAddressText, pixels, kRecipientsFont, 0, 0, 1, &measured);
  // The text is measured in pixels but scrolled in layout units. On a 768-line screen 200 pixels
  // make 200 * 1536 / 768 = 400 units; in a window 306 units high that leaves a scroll range of
  // 94.
  const int32_t textUnits = (measured.bottom - measured.top) * 1536 / screenH;
  const int32_t windowUnits = client.bottom - client.top;
  auto* bar = static_cast<InterfaceScrollBar*>(text->GetWindow(kOutboxRecipientsBarId));
  if (bar && bar->WhatAmI() == 3) {
    if (textUnits > windowUnits) {
      bar->Show(1);
      // A vertical bar has its max end at the top: max 0 there shows the first recipients.
      bar->SetMinMax(textUnits - windowUnits, 0);
    } else {
      bar->Show(0);
    }
    // Bar and text both go back to the top, so a newly selected mail does not open at the last
    // one's scroll position.
    bar->SetValue(0);
  }
  text->SetTextOffset(0, 0);
  text->SetClientDrawText(gPostcardAddressText);
}

int32_t AdressesTextPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgScrolled) {
    // The bar's value is how far down the reader is, so the text moves up by as much: value 94
    // gives offset -94.
    window->SetTextOffset(0, static_cast<int16_t>(-second));
    window->SetClientDrawText(gPostcardAddressText);
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

void UpdatePreview() {
  InterfaceWindow* picture = Child(kOutboxPictureId);
  const int32_t mode = PostcardPreviewMode();
  if (!picture || mode == 0) return;
  std::vector<uint8_t> rgb(static_cast<size_t>(kOutboxPreviewWidth) * kOutboxPreviewHeight * 3);
  // The picture is decoded before the window's surface is asked for, so one that cannot be read
  // leaves the surface untouched.
  if (!read_JPEG_fileChecked(PlayerOutbox().picturePath.c_str(), rgb.data())) return;
  // Made at the first picture and used again for later selections; OutboxPanelMsg frees it when
  // the panel goes.
  if (!gOutboxPreview) gOutboxPreview = new PostcardBitmap(kOutboxPreviewWidth, kOutboxPreviewHeight, 4);
  if (!gOutboxPreview->pixels) return;
  for (size_t i = 0, n = static_cast<size_t>(kOutboxPreviewWidth) * kOutboxPreviewHeight; i < n; ++i) {
    uint8_t* p = gOutboxPreview->pixels + 4 * i;
    // Three bytes a pixel become four with full alpha in front: pixel 1 takes rgb bytes 3 to 5
    // into bytes 5 to 7, and byte 4 is 255.
    p[0] = 255;
    p[1] = rgb[3 * i];
    p[2] = rgb[3 * i + 1];
    p[3] = rgb[3 * i + 2];
  }
  int32_t width = 0, height = 0;
  auto* surface = static_cast<uint8_t*>(picture->GetClientObjectSurface(&width, &height));
  if (!surface) return;
  gOutboxPreview->resize_into_buffer(surface, width, height, mode);
  picture->FinishWithClientObjectSurface();
}

// ---- Marks ----

bool MarkOutboxEmail(int32_t rowData) {
  Outbox& box = PlayerOutbox();
  box.First();
  for (int32_t step = rowData & kOutboxPositionMask; step > 0; --step) box.Next();
  box.UnmarkToSend();
  box.UnmarkToDelete();
  if (rowData & kOutboxSendBit) {
    box.MarkToSend();
    return true;
  }
  if (rowData & kOutboxDeleteBit) box.MarkToDelete();
  return false;
}

// Replaces the marks of all rows but keeps their queue positions; 0 clears both ticks. The
// outbox's lists stay as they are until Done.
void MarkAll(int32_t markBits) {
  InterfaceListControl2* list = OutboxList();
  if (!list) return;
  for (int32_t row = 0; row < list->GetCount(); ++row)
    ShowMarks(list, row, (RowData(list, row) & kOutboxPositionMask) | markBits);
  list->UpdateDisplay();
}

// Toggles the clicked tick on the selected row. A row at position 3 marked for sending becomes 3 |
// kOutboxDeleteBit after a click in the delete column, and plain 3 after a second click there.
void ColumnClick(int32_t column) {
  InterfaceListControl2* list = OutboxList();
  if (!list || list->GetCurrent() < 0 || (column != 2 && column != 3)) return;
  const int32_t row = list->GetCurrent();
  const int32_t data = RowData(list, row);
  const int32_t bit = column == 2 ? kOutboxSendBit : kOutboxDeleteBit;
  // Setting one mark clears the other.
  const int32_t marks = (data & bit) ? 0 : bit;
  ShowMarks(list, row, (data & kOutboxPositionMask) | marks);
  list->UpdateDisplay();
}

// ---- Done, sending ----

namespace {

void Done(InterfaceWindow* window) {
  InterfaceListControl2* list = OutboxList();
  int32_t sends = 0;
  // The rows' marks go into the outbox before the check for mail service. If that check fails, the
  // panel stays open with its ticks, and confirming again writes the marks anew.
  for (int32_t row = 0; list && row < list->GetCount(); ++row) sends += MarkOutboxEmail(RowData(list, row)) ? 1 : 0;
  if (sends > 0 && !CFSOnlineSystem::Instance()->CanWeSendEmail()) {
    AddUIError(kErrorNoMail);
    return;
  }
  UI_SendMessage(window, kMsgClose, 0, 0);
  SendAndDeleteOutbox(sends > 0);
  CFSOnlineSystem::Instance()->LoggedInGetNews();
}

}  // namespace

void OutboxCallback(int32_t completion, int32_t error) {
  gOutboxStatus[0] = completion;
  gOutboxStatus[1] = error;
  // A send that failed leaves its mails queued; the player hears once that they did not go, even
  // when the dialogue reports a refusal and then the end of the connection.
  const bool end = error == -1;
  const int32_t row = PostcardErrorRow(completion, error);
  if (row != 0 && !(end && gOutboxErrorShown)) AddUIError(row);
  // A refusal that showed an error sets the flag, the end report (error -1) after it stays silent,
  // and that same report puts the flag back to false.
  gOutboxErrorShown = !end && (gOutboxErrorShown || row != 0);
}

void SendAndDeleteOutbox(bool send) {
  Outbox& box = PlayerOutbox();
  box.mCallback = OutboxCallback;
  // Deleting comes before sending, so that a mail on its way out is off the send list when the
  // send begins. It also writes the index, even with nothing marked.
  box.Delete();
  // The index could not be written: the marked mails stay whole in the outbox, and the player hears
  // that they were not deleted.
  if (const size_t kept = box.DeleteList().size(); kept > 0) {
    kvl::LogRawF("outbox: %zu mails could not be deleted and stay queued\n", kept);
    AddUIErrorText(kPostcardNotDeletedText);
  }
  if (!send) return;
  const bool configured = !gOnlineConfig.mailServer.empty();
  const char* host = configured ? gOnlineConfig.mailServer.c_str() : kDefaultMailHost;
  const uint16_t port = configured ? gOnlineConfig.mailPort : 25;
  // Reset before Send, so that a report made while it is still starting counts as a change and is
  // not wiped out afterwards.
  gOutboxStatus[0] = gOutboxStatus[1] = gOutboxStatusSeen[0] = gOutboxStatusSeen[1] = -1;
  gOutboxErrorShown = false;
  if (box.Send(host, port, nullptr)) {
    dlgboxparams params;
    params.text = PanelText(kSendingRow);
    params.font = 4;
    gOutboxSendingBox = UI_DialogBox(params, kDlgHidden, nullptr, kDlgHidden, nullptr, kDlgHidden, nullptr, false);
    // The box's own handler is replaced by OutboxSendingMsg, which passes the messages on to
    // DialogBoxCallback.
    if (gOutboxSendingBox) gOutboxSendingBox->SetCallbackFunction(OutboxSendingMsg);
    return;
  }
  // Send also answers false when no mail is marked. Mails still in the queue then mean an error
  // for the player; an empty queue just takes the lobby's mail icon away.
  if (OutboxMailCount() > 0) {
    kvl::LogRawF("outbox: sending could not start; %d mails stay queued\n", OutboxMailCount());
    AddUIError(kErrorNotSent);
  }
  else
    HideMailIcon();
}

int32_t OutboxSendingMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgFrame) {
    // The callback just stores its codes and the box picks them up at its next frame message. The
    // seen pair is updated first, so one report asks for one close.
    if (gOutboxStatus[0] != gOutboxStatusSeen[0] || gOutboxStatus[1] != gOutboxStatusSeen[1]) {
      gOutboxStatusSeen[0] = gOutboxStatus[0];
      gOutboxStatusSeen[1] = gOutboxStatus[1];
      UI_SendMessage(window, kMsgClose, 0, 0);
    }
  } else if (message == kMsgDestroyed) {
    if (window == gOutboxSendingBox) gOutboxSendingBox = nullptr;
    // The queue may have emptied while the box was up, so the icon is decided when the box goes.
    if (OutboxMailCount() == 0) HideMailIcon();
  }
  return DialogBoxCallback(window, message, first, second);
}

int32_t OutboxPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case kMsgDestroyed:
      // Compared first, so that the end of another window does not clear the pointer to the panel
      // now up.
      if (window == gOutboxPanel) gOutboxPanel = nullptr;
      delete gOutboxPreview;
      gOutboxPreview = nullptr;
      // Undoes the hiding of the lobby window done at kMsgCreated.
      if (InterfaceWindow* lobby = UI_LobbyWindow()) UI_SendMessage(lobby, kMsgShow, 1, 0);
      UIMain_DecideKbCapture();
      break;
    case kMsgCreated:
      if (InterfaceWindow* lobby = UI_LobbyWindow()) UI_SendMessage(lobby, kMsgShow, 0, 0);
      break;
    case kMsgCommand:
      switch (first) {
        case kOutboxSendAllId: MarkAll(kOutboxSendBit); break;
        case kOutboxDeleteAllId: MarkAll(kOutboxDeleteBit); break;
        case kOutboxClearAllId: MarkAll(0); break;
        // The confirm button has id -1. Done may already have asked this window to close, so the
        // command is not passed on to the default handler.
        case -1: Done(window); return 0;
        default: break;
      }
      break;
    case kMsgSelected:
      // second is the row; a negative one means no selection and leaves the recipients and picture
      // as they are.
      if (second >= 0) SetCurrentEmailInfo(RowData(OutboxList(), second));
      break;
    case kMsgColumn: ColumnClick(second); break;
    default: break;
  }
  return DefaultDialogCallback(window, message, first, second);
}

void UpdateOutboxMailIcon() {
  if (InterfaceWindow* icon = MailIcon()) UI_SendMessage(icon, kMsgShow, OutboxMailCount() > 0 ? 1 : 0, 0);
}

// Puts the panel's globals back to their starting values. The window pointers are dropped without
// closing the windows, while the preview is owned here and is freed.
void __sinit_ui_onlineOutbox_cpp() {
  gOutboxPanel = gOutboxSendingBox = nullptr;
  gOutboxStatus[0] = gOutboxStatus[1] = gOutboxStatusSeen[0] = gOutboxStatusSeen[1] = -1;
  gOutboxRowHeight = 0;
  delete gOutboxPreview;
  gOutboxPreview = nullptr;
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kOutboxLayoutNote{"outbox", [] {
  return std::vector<std::vector<int16_t>>{
      OutboxScript()};
}};
