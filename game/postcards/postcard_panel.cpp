#include "game/postcards/postcard_panel.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "engine/core/display.h"
#include "engine/draw/direct_draw.h"
#include "game/economy/advisor_speech.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceDrawObjectSprite.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/error_queue.h"
#include "game/panels/panel_rows.h"
#include "game/panels/pause_window.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/postcards/outbox.h"
#include "game/postcards/postcard_address_book.h"
#include "game/postcards/postcard_mail.h"
#include "game/postcards/postcard_picture.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/shell/korvoland.h"
#include "game/visits/chat_panel.h"
#include "host/tessel_system.h"

int32_t gPostcardDelay = 0;
bool gPostcardWanted = false;
Postcard* gPostcard = nullptr;
InterfaceWindow* gPostcardPanel = nullptr;
char16_t gPostcardAddressText[kPostcardAddressUnits] = {};
char16_t gPostcardSubjectText[kPostcardSubjectUnits] = {};
char16_t gPostcardMessageText[kPostcardMessageUnits] = {};
bool gPostcardMessageEdited = false, gPostcardSubjectEdited = false;
std::string gPostcardTempFolder;
uint32_t gPostcardCounter = 0;

namespace {

enum : int32_t {
  kMsgClose = 4,
  kMsgCloseAsked = 5,
  kMsgDestroyed = 20,
  kMsgCreated = 21,
  kMsgCommand = 256,
  kMsgTextChanged = 2049,
  kAdviceOpen = 307,
  kErrorNotSent = 57,
  kErrorNoMail = 78,
  kEventSent = 7,
  kEventToOutbox = 8,
  kEventFailed = 9,
  kEditFont = 11,
};

// Whether an error has been shown for the mail dialogue under way: one failure shows one error, even
// when the dialogue reports the refusal and then the end of the connection.
bool gPostcardErrorShown = false;
// Whether the mail being sent reported a failure: the card is then kept in the outbox.
bool gPostcardFailed = false;
// While the card is being handed over, the error row the mail reports waits here (-1: none): only
// once it is known whether the outbox kept the card can the player be told which.
bool gPostcardHolding = false;
int32_t gPostcardHeldRow = -1;

const char kDefaultMailHost[] = "localhost";

// A card that neither went nor could be kept (the outbox's disk is full): the game's "postcard
// failed" notice, and a message box that says the card is lost rather than only that it did not go.
void ReportNotKept() {
  kvl::LogRawF("postcard: the outbox could not keep it; the card is lost\n");
  AddUIErrorText(kPostcardLostText);
  CMsgEvent event(kEventFailed);
  CMessageCentre::Get()->PostMessage(&event);
}

// Shows the row held while the card was handed over. A lost card's box says so in place of the
// plain "not sent"; a row that says more (an address refused, no answer) is still shown before it.
void ShowHeldRow(bool lost) {
  const int32_t row = gPostcardHeldRow;
  gPostcardHolding = false;
  gPostcardHeldRow = -1;
  if (row > 0 && !(lost && row == kErrorNotSent)) AddUIError(row);
}

bool OnlineGame() { return CGameType::Instance().GetGameType() == kGameTypeOnline; }

const std::vector<int16_t>& PostcardScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kPostcardPanelId, {186, 30, 2018, 1007}).Frame("!frame");
    s.Window(1, 0x1, kPostcardTitleId, {809, 66, 1281, 146}).End();
    s.Window(1, 0x1, kPostcardPreviewId, {336, 144, 1671, 675}).Frame("!f_plain").ClientRect({366, 168, 1646, 648}).End();
    s.Create(2, 0x1, kPostcardRefreshButtonId, {1688, 311, 1842, 465}).Help(322).Help2(-1).Frame("b_refresh").End();
    s.Create(2, 0x1, kPostcardClearButtonId, {1688, 475, 1842, 629}).Help(323).Help2(-1).Frame("b_clear").End();
    s.Create(2, 0x1, kPostcardAddressBookButtonId, {1688, 794, 1842, 948}).Help(324).Help2(-1).Frame("b_addrbk").End();
    s.Create(5, 0x1 | UIATTR_EDIT_MULTILINE, kPostcardMessageId, {341, 691, 970, 952}).Help(319).Help2(-1);
    s.Frame("!frame").ClientRect({364, 709, 951, 928}).End();
    s.Create(5, 0x1, kPostcardSubjectId, {981, 689, 1670, 781}).Help(320).Help2(-1);
    s.Frame("!frame").ClientRect({1004, 713, 1654, 757}).End();
    s.Create(5, 0x1 | UIATTR_EDIT_MULTILINE, kPostcardAddressId, {983, 788, 1672, 953}).Help(321).Help2(-1);
    s.Frame("!frame").ClientRect({1004, 806, 1654, 932}).End();
    s.Create(2, 0x1, -1, {1878, 731, 1961, 815}).Help(325).Help2(-1).Frame("b_okay").End();
    s.Create(2, 0x1, -2, {1889, 820, 1972, 903}).Help(2).Help2(-1).Frame("b_exit").End();
    s.End();
    s.End();  // the script
    return s.words;
  }();
  return words;
}

// Copies at most `most` units of the text into the buffer, terminated.
void CopyUnits(char16_t* buffer, const char16_t* text, size_t most) {
  size_t n = 0;
  for (; text && text[n] && n < most; ++n) buffer[n] = text[n];
  buffer[n] = 0;
}

void DressEdit(InterfaceWindow* window, char16_t* buffer, int32_t units, int32_t row, bool wrap) {
  if (!window || window->WhatAmI() != 5) return;
  auto* box = static_cast<InterfaceEditBox*>(window);
  box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
  box->SetFont(GetFontTableEntry(kEditFont));
  box->SetFontColour(255, 255, 255, 255);
  box->SetFontJust(0, 0);
  box->SetFontWrap(wrap ? 1 : 0, 0);
  box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
  std::memset(buffer, 0, sizeof(char16_t) * static_cast<size_t>(units));
  box->SetStaticTextArea(buffer, units - 1);
  box->_SetText(PanelText(row), 0);
}

void DrawPreview() {
  InterfaceWindow* preview = gPostcardPanel ? gPostcardPanel->GetWindow(kPostcardPreviewId) : nullptr;
  const int32_t mode = PostcardPreviewMode();
  if (!preview || !gPostcard || mode == 0) return;
  int32_t width = 0, height = 0;
  auto* surface = static_cast<uint8_t*>(preview->GetClientObjectSurface(&width, &height));
  if (!surface) return;
  gPostcard->generate_preview_into_buffer(surface, width, height, mode);
  preview->FinishWithClientObjectSurface();
}

bool IsSeparator(char16_t c) { return c == u';' || c == u',' || c == u' ' || c == u'\n'; }

// The 8-bit subject: control characters and units beyond 8 bits become "?".
std::string NarrowSubject(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(*text < 32 || *text == 127 || *text > 255 ? '?' : static_cast<char>(*text));
  return out;
}

// A file made afresh in the private folder: an old one goes first, and the new one is never opened
// through a link.
int CreateFresh(const std::string& path) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool CopyPicture(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  const int out = CreateFresh(to);
  bool ok = out >= 0;
  char buffer[8192];
  for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    ok = ::write(out, buffer, n) == static_cast<ssize_t>(n);
  std::fclose(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  return ok;
}

std::string NarrowWhole(const char16_t* text) { return OutboxNarrow(text); }

}  // namespace

// ---- Asking and taking ----

void UI_DoPostcard() {
  UIMain_UISound(149);
  if (OnlineGame()) {
    ChatPrePostCard();
  } else {
    gGame.Pause(0, 0);
  }
  if (gUIRootWindow) gUIRootWindow->Show(0);
  UI_HideCursor();
  ADV_Kill(1);
  gPostcardDelay = 3;
  gPostcardWanted = true;
}

bool UI_PostcardPending() {
  if (gPostcardDelay > 0) --gPostcardDelay;
  return gPostcardDelay == 0 && gPostcardWanted;
}

void UI_ActuallyDoPostcard() {
  if (!OnlineGame()) gGame.Unpause();
  delete gPostcard;
  gPostcard = new Postcard;
  gPostcard->load_sources();
  if (gei_DDraw) {
    DDSURFACEDESC2 surface = gei_DDraw->LockBackbuffer();
    gPostcard->grab(&surface);
    gei_DDraw->UnlockBackbuffer();
  } else {
    gPostcard->grab(nullptr);
  }
  gPostcard->generate();
  if (gUIRootWindow) gUIRootWindow->Show(1);
  UI_ShowCursor();
  UIMain_GetFullyOutOfFirstPerson();
  if (OnlineGame())
    ChatGoFullScreen();
  else if (GameWindowToggle_Hidden())
    ToggleGameWindow();
  PostcardTempFolder();
  CreatePostcardPanel();
  if (!gPostcardPanel) {  // refused: nothing holds the card
    delete gPostcard;
    gPostcard = nullptr;
  }
  gPostcardWanted = false;
}

bool PostcardTempFolder() {
  if (!gPostcardTempFolder.empty()) return true;
  char host[512] = {};
  NS_Tessel::GetTempPath(sizeof host, host);
  std::string pattern = std::string(host[0] ? host : "/tmp/") + "kvl-postcards-XXXXXX";
  // mkdtemp makes the folder with mode 0700: nobody else can put a file or a link into it.
  if (!::mkdtemp(pattern.data())) {
    kvl::LogRawF("postcard: no private folder for the pictures under %s (%s)\n", host, std::strerror(errno));
    return false;
  }
  gPostcardTempFolder = pattern + "/";
  return true;
}

int32_t PostcardPreviewMode() {
  switch (gei_TextureSettings.mTexelFormat) {
    case 2:
    case 4: return 2;
    case 3:
    case 5: return 1;
    default: return 0;
  }
}

// ---- The panel ----

void CreatePostcardPanel() {
  if (gPostcardPanel) return;
  if (!CFSOnlineSystem::Instance()->CanWeSendEmail()) {
    AddUIError(kErrorNoMail);
    return;
  }
  const std::vector<int16_t>& script = PostcardScript();
  InterfaceWindow* parent = nullptr;
  if (OnlineGame()) {
    parent = gOnlineWindow;
  } else {
    UIMain_CheckPanel();
    parent = gGameWindow;
  }
  InterfaceWindow* panel =
      parent ? parent->Build(script.data(), static_cast<int32_t>(script.size()), PostcardPanelMsg) : nullptr;
  if (!panel) return;
  gPostcardPanel = panel;
  if (!OnlineGame()) UIMain_SetPanel(panel);
  UIMain_SetTitleText(panel, kPostcardTitleId, PanelText(kPostcardTitleRow));
  DressEdit(panel->GetWindow(kPostcardMessageId), gPostcardMessageText, kPostcardMessageUnits, kPostcardMessageRow,
            true);
  DressEdit(panel->GetWindow(kPostcardSubjectId), gPostcardSubjectText, kPostcardSubjectUnits, kPostcardSubjectRow,
            false);
  DressEdit(panel->GetWindow(kPostcardAddressId), gPostcardAddressText, kPostcardAddressUnits, kPostcardAddressRow,
            true);
  if (InterfaceWindow* preview = panel->GetWindow(kPostcardPreviewId)) {
    preview->SetClientDrawObject(new InterfaceDrawObjectSprite);
    DrawPreview();
  }
  gPostcardMessageEdited = gPostcardSubjectEdited = false;
  if (!OnlineGame()) UIMain_AdvisorMessage(kAdviceOpen);
  kvl::LogRawF("interface: postcard panel up\n");
}

void RefreshPreviewWindow() {
  if (!gPostcard) return;
  gPostcard->generate();
  PostcardBitmap& card = gPostcard->slots[Postcard::kCard];
  if (card.pixels && card.bytesPerPixel == 4)
    UI_DrawPostcardText(gPostcardMessageText, reinterpret_cast<uint32_t*>(card.pixels), static_cast<int32_t>(card.width),
                        static_cast<int32_t>(card.height), XnRect{322, 94, 636, 215}, 0xFF000000u);
  DrawPreview();
}

namespace {

void SetBoxText(int32_t id, const char16_t* text) {
  InterfaceWindow* w = gPostcardPanel ? gPostcardPanel->GetWindow(id) : nullptr;
  if (w && w->WhatAmI() == 5) static_cast<InterfaceEditBox*>(w)->SetText(text);
}

void SendPressed(InterfaceWindow* window) {
  if (!gPostcardMessageEdited) CopyUnits(gPostcardMessageText, PanelText(kPostcardDefaultMessageRow), kPostcardMessageUnits - 1);
  if (!gPostcardSubjectEdited) CopyUnits(gPostcardSubjectText, PanelText(kPostcardDefaultSubjectRow), kPostcardSubjectUnits - 1);
  RefreshPreviewWindow();
  if (!AddressesValid(gPostcardAddressText)) {
    dlgboxparams params;
    params.text = PanelText(kPostcardBadAddressRow);
    params.font = 4;
    UI_DialogBox(params, kDlgExit, nullptr, kDlgHidden, nullptr, kDlgHidden, nullptr, false);
    return;
  }
  SendPostcard();
  UI_SendMessage(window, kMsgClose, 0, 0);
}

}  // namespace

int32_t PostcardPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case kMsgCloseAsked:
      UI_SendMessage(window, kMsgClose, 0, 0);
      return 1;
    case kMsgDestroyed:
      if (window == gPostcardPanel) {
        gPostcardPanel = nullptr;
        delete gPostcard;
        gPostcard = nullptr;
        if (OnlineGame())
          ChatReinstateAfterPostcard();
        else
          UIMain_CancelAdvisorMessage(kAdviceOpen);
        UIMain_DecideKbCapture();
        UIMain_EnableAllKeyTables();
      }
      break;
    case kMsgCreated:
      UIMain_DisableAllKeyTables();
      break;
    case kMsgTextChanged:
      if (first == kPostcardMessageId) gPostcardMessageEdited = true;
      if (first == kPostcardSubjectId) gPostcardSubjectEdited = true;
      break;
    case kMsgCommand:
      switch (first) {
        case kPostcardAddressBookButtonId: CreateAddressBook(); break;
        case kPostcardClearButtonId:
          SetBoxText(kPostcardMessageId, u"");
          SetBoxText(kPostcardSubjectId, u"");
          SetBoxText(kPostcardAddressId, u"");
          break;
        case kPostcardRefreshButtonId: RefreshPreviewWindow(); break;
        case -2: UI_SendMessage(window, kMsgClose, 0, 0); return 0;
        case -1: SendPressed(window); return 0;
        default: break;
      }
      break;
    default:
      break;
  }
  return OnlineGame() ? window->CallDefaultWindowHandler(message, first, second)
                      : UIMain_DefaultPanelMsg(window, message, first, second);
}

// ---- Addresses ----

bool AddressShapeValid(const char16_t* address, size_t length) {
  size_t at = 0;
  while (at < length && address[at] != u'@') ++at;
  if (at == 0 || at >= length) return false;
  for (size_t dot = at + 2; dot < length; ++dot)
    if (address[dot] == u'.') return true;
  return false;
}

bool AddressesValid(const char16_t* text) {
  if (!text || !*text) return false;
  size_t addresses = 0;
  for (const char16_t* c = text; *c;) {
    while (*c && IsSeparator(*c)) ++c;
    const char16_t* start = c;
    while (*c && !IsSeparator(*c)) ++c;
    if (c == start) break;
    // Narrowed to 8 bits an address keeps each unit's low byte: only plain ASCII survives that whole.
    for (const char16_t* u = start; u < c; ++u)
      if (*u < 32 || *u > 126) return false;
    if (!AddressShapeValid(start, static_cast<size_t>(c - start))) return false;
    ++addresses;
  }
  return addresses > 0;
}

std::vector<std::string> PostcardAddresses(const char16_t* text) {
  std::vector<std::string> out;
  std::string piece;
  for (const char16_t* c = text; c && *c; ++c) {
    if (IsSeparator(*c)) {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(static_cast<char>(*c & 0xFF));
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

// ---- Sending ----

int32_t PostcardErrorRow(int32_t completion, int32_t error) {
  if (completion == 0) return 0;
  switch (error) {
    case 0: return 52;
    case 1: return 57;
    case 2: return 58;
    case 3:
    case 4: return 59;
    default: return kErrorNotSent;  // every failure tells the player the postcard did not go
  }
}

void PostcardSentBack(int32_t completion, int32_t error) {
  // A refusal is followed by the end of the connection (error -1): the player hears of it once.
  const bool end = error == -1;
  const int32_t row = PostcardErrorRow(completion, error);
  if (row != 0 && !(end && gPostcardErrorShown)) {
    if (gPostcardHolding)
      gPostcardHeldRow = row;
    else
      AddUIError(row);
  }
  gPostcardErrorShown = !end && (gPostcardErrorShown || row != 0);
  // A refused recipient (6) does not stop the others getting the card; queuing it would send it to
  // them again.
  gPostcardFailed = gPostcardFailed || (completion != 0 && error != 0 && error != 6);
  // The mail's dialogue ended with every part taken: the card is on its way, and the park's notice
  // says so.
  if (completion == 0 && !gPostcardFailed) {
    kvl::LogRawF("postcard: sent\n");
    CMsgEvent event(kEventSent);
    CMessageCentre::Get()->PostMessage(&event);
  }
}

bool SendPostcard() {
  gPostcardErrorShown = false;
  gPostcardFailed = false;
  gPostcardHolding = false;
  gPostcardHeldRow = -1;
  // The card went nowhere and is kept nowhere.
  if (!gPostcard || !PostcardTempFolder()) {
    AddUIErrorText(kPostcardLostText);
    return false;
  }
  const std::string picture = gPostcardTempFolder + "postcard.jpg";
  ::unlink(picture.c_str());
  if (!sendpostcard_callee::PostcardSave(gPostcard, picture.c_str())) {
    AddUIErrorText(kPostcardLostText);
    return false;
  }
  char copy[600] = {};
  sendpostcard_callee::Sprintf(copy, sizeof copy, "%s%08d.jpg", gPostcardTempFolder.c_str(), gPostcardCounter++);
  if (!CopyPicture(picture, copy)) kvl::LogRawF("postcard: the picture could not be copied to %s\n", copy);

  Email* mail = sendpostcard_callee::EmailCtor(sendpostcard_callee::New(sizeof(Email)));
  const std::string subject = NarrowSubject(gPostcardSubjectText);
  sendpostcard_callee::StringAssign(&mail->subject, subject.c_str(), static_cast<uint32_t>(subject.size()));
  for (const std::string& address : PostcardAddresses(gPostcardAddressText)) {
    uint32_t holder = 0;
    sendpostcard_callee::StringCtor(&holder, address.c_str());
    sendpostcard_callee::ListInsert(&mail->recipients, kvl::online::postcard::HeadOf(&mail->recipients), &holder);
    sendpostcard_callee::StringDtor(&holder, 0);
  }
  sendpostcard_callee::StringAssign(&mail->picturePath, copy, static_cast<uint32_t>(std::strlen(copy)));
  mail->AttachData(copy);
  mail->completionTag = kvl::online::postcard::PostcardSentBackTag();

  bool went = true;
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  if (online->AreWeLoggedIn()) {
    // The login's address is kept whole, however long.
    const std::string sender = NarrowWhole(online->GetLoginEmailAddress());
    sendpostcard_callee::StringAssign(&mail->sender, sender.c_str(), static_cast<uint32_t>(sender.size()));
    mail->playerId = online->GetLoginPlayerID();
    mail->customerId = online->GetLoginCustomerID();
    const std::u16string name = online->GetLoginCustomerName();
    const std::u16string password = online->GetLoginPassword();
    outbox_callee::WStringAssign(&mail->playerName, name.c_str(), static_cast<uint32_t>(name.size()));
    outbox_callee::WStringAssign(&mail->password, password.c_str(), static_cast<uint32_t>(password.size()));
    mail->languageId = 9;
    const bool configured = !gOnlineConfig.mailServer.empty();
    const char* host = configured ? gOnlineConfig.mailServer.c_str() : kDefaultMailHost;
    const int16_t port = static_cast<int16_t>(configured ? gOnlineConfig.mailPort : 25);
    gPostcardHolding = true;
    if (mail->Send(host, port, nullptr, nullptr)) PostcardSentBack(1, 1);
    // A card the mail did not take (no mail service, a refusal) is kept in the outbox, as one
    // written logged out is; the player is told why it did not go, and whether it was kept.
    if (gPostcardFailed) {
      went = mail->SendToOutbox(&UserInfo()->mOutbox);
      ShowHeldRow(!went);
      if (went) {
        kvl::LogRawF("postcard: not sent; kept in the outbox\n");
        CMsgEvent event(kEventToOutbox);
        CMessageCentre::Get()->PostMessage(&event);
      } else {
        ReportNotKept();
      }
    } else {
      ShowHeldRow(false);
    }
  } else {
    went = mail->SendToOutbox(&UserInfo()->mOutbox);
    if (went) {
      CMsgEvent event(kEventToOutbox);
      CMessageCentre::Get()->PostMessage(&event);
    } else {
      ReportNotKept();
    }
  }
  Email::Destruct(mail, 1);
  return went;
}

void __sinit_ui_Postcard_cpp() {
  gPostcardDelay = 0;
  gPostcardWanted = false;
  gPostcardPanel = nullptr;
  gPostcardAddressText[0] = gPostcardSubjectText[0] = gPostcardMessageText[0] = 0;
  gPostcardMessageEdited = gPostcardSubjectEdited = false;
  gPostcardCounter = 0;
  gPostcardErrorShown = false;
  gPostcardFailed = false;
  gPostcardHolding = false;
  gPostcardHeldRow = -1;
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kPostcardLayoutNote{"postcard", [] {
  return std::vector<std::vector<int16_t>>{
      PostcardScript()};
}};
