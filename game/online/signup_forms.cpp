/*
 * Runs the account forms and the notices between them as one state machine driven by window
 * messages. A button press reaches FormMsg, which has Submit check the boxes and start gJob; frame
 * messages then call Poll until the job is done. Poll and Refuse set gAfter and raise a notice,
 * and when that closes NoticeMsg calls AfterNotice, which picks the next step from gAfter. The
 * shared variables carry the state between these calls, so OpenForm lets one form be open at a
 * time.
 */
#include "game/online/signup_forms.h"

#include "game/game_text.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/online/online_login_panel.h"
#include "game/panels/dialogs.h"
#include "game/panels/progress_bar.h"
#include "game/panels/ui_text.h"
#include "game/shell/korvoland.h"
#include "online/loom_lines.h"

namespace kvl::online::signup {

InterfaceWindow* gForm = nullptr;
InterfaceWindow* gNotice = nullptr;
Kind gKind = Signup;
bool gWaiting = false;
std::unique_ptr<Job> gJob;
bool gAdult = false;
int32_t gAfter = 0;
int32_t gAfterBox = kNameBox;
int16_t gFormDepth = 0;

char16_t gName[17];
char16_t gPassword[17];
char16_t gConfirm[17];
char16_t gEmail[101];
char16_t gCode[7];
char16_t gDoneName[32];

namespace {

char16_t gEmpty[1] = {0};
// The login panel's own labels, copied out of the shared row buffer so the label keeps its text.
char16_t gNameLabel[64];
char16_t gPasswordLabel[64];

enum : int32_t {
  kMsgClose = 4,
  kMsgDestroyed = 20,
  kMsgFrame = 30,
  kMsgButton = 256,
  kMsgReturn = 2050,
  kMsgTab = 2051,
  kMsgEscape = 2052,
  kMsgPointerDown = 65541,
};

void WipeAll() {
  Wipe(gPassword, 17);
  Wipe(gConfirm, 17);
  Wipe(gEmail, 101);
  Wipe(gCode, 7);
  Wipe(gDoneName, 32);
}

// Copies at most capacity - 1 units and always terminates, so a 64-unit label takes 63 units of a
// longer row. A row without text gives an empty label.
const char16_t* Row(uint32_t row, char16_t* out, size_t capacity) {
  out[0] = 0;
  if (const char16_t* text = UIMain_GetString(row)) {
    size_t n = 0;
    while (n + 1 < capacity && text[n]) {
      out[n] = text[n];
      ++n;
    }
    out[n] = 0;
  }
  return out;
}

// The script functions return a bare pointer but Dialog also takes a length, so the length is
// found again by matching the pointer against the kept scripts. An unknown script gives 0.
int32_t ScriptLength(const int16_t* script) {
  for (Slot slot : {kSlotPanel, kSlotSignup, kSlotReset, kSlotCode})
    if (!Kept(slot).empty() && Kept(slot).data() == script) return static_cast<int32_t>(Kept(slot).size());
  return 0;
}

bool Differ(const char16_t* a, const char16_t* b) {
  for (size_t i = 0;; ++i) {
    if (a[i] != b[i]) return true;
    if (a[i] == 0) return false;
  }
}

Text ProgressWords(Kind kind) {
  switch (kind) {
    case Reset: return TextAsking;
    case Set: return TextSetting;
    default: return TextCreating;
  }
}

// Callers set gAfter, and for a refusal gAfterBox, before this call: if no box can be made,
// AfterNotice runs at once from here, as no close message would come to run it.
void ShowNotice(const char16_t* text, int32_t button) {
  dlgboxparams params;
  params.text = text;
  params.red = params.green = params.blue = 255;
  params.font = 4;
  gNotice = UI_DialogBox(params, button, nullptr, kDlgHidden, nullptr, kDlgHidden, nullptr, false);
  if (gNotice) {
    gNotice->SetCallbackFunction(NoticeMsg);
  } else {
    AfterNotice();
  }
}

void Submit() {
  Request request;
  request.kind = gKind;
  request.name = gName;
  request.adult = gAdult;
  if (gKind != Set) request.email = gEmail;
  if (gKind != Reset) request.password = gPassword;
  if (gKind == Set) request.code = gCode;
  Outcome outcome = Check(request);
  // A mismatch replaces Ok, EmailInvalid and TooYoung, while other outcomes of Check stand. A
  // sign-up with a differing confirm box and a bad email is told about the passwords first, as the
  // confirm box comes before the email box; a weak password is still reported as weak.
  if (gKind != Reset && Differ(gPassword, gConfirm) &&
      (outcome == Ok || outcome == EmailInvalid || outcome == TooYoung))
    outcome = PasswordsDiffer;
  if (outcome == Ok && !loom::Active()) outcome = Unreachable;
  if (outcome != Ok) {
    // The request is a local that WipeAll does not reach, so it is wiped on both ways out of this
    // function.
    Wipe(request);
    Refuse(outcome);
    return;
  }
  gJob.reset();
  gJob = std::make_unique<Job>();
  gJob->Start(loom::Server(), gOnlineConfig.loginPort, request, static_cast<uint16_t>(gText.GetLanguageId()));
  Wipe(request);
  gWaiting = true;
  CreateUIProgressBar(GetText(ProgressWords(gKind)));
  if (gUIProgressBar) gUIProgressBar->setZ(static_cast<int16_t>(UI_GetHighestZ(gUIRootWindow, nullptr) + 1));
}

void Poll() {
  if (!gWaiting || !gJob || !gJob->Done()) return;
  // Waiting ends here, before any notice is raised, because FormMsg ignores buttons and keys while
  // gWaiting is set and the player must be able to submit again after a refusal.
  gWaiting = false;
  CloseUIProgressBar();
  Result result = gJob->Take();
  gJob.reset();
  if (result.outcome != Ok) {
    Refuse(result.outcome);
    return;
  }
  InterfaceWindow* form = gForm;
  if (gKind == Reset) {
    Wipe(gEmail, 101);
    gAfter = 1;
    ShowNotice(GetText(TextCodeSent), kDlgOkay);
  } else {
    Wipe(gDoneName, 32);
    // Copies at most 31 units and writes no terminator, so it relies on the wipe above having
    // cleared all 32.
    for (size_t i = 0; i < 31 && i < result.name.size(); ++i) gDoneName[i] = result.name[i];
    gAfter = 2;
    ShowNotice(GetText(gKind == Signup ? TextCreated : TextPasswordSet), kDlgOkay);
  }
  // Posted, not sent: Poll runs inside FormMsg's frame message, which still passes the window to
  // DefaultDialogCallback afterwards, so the form must not be destroyed during this call.
  if (form) UI_PostMessage(form, kMsgClose, 0, 0);
}

// Runs when the form window is destroyed. If an exchange is still running, dropping the job
// abandons it, and the progress bar is closed here because Poll will get no more frames from this
// form.
void Closing() {
  gForm = nullptr;
  gJob.reset();
  if (gWaiting) {
    CloseUIProgressBar();
    gWaiting = false;
  }
}

}  // namespace

std::vector<int32_t> Order(Kind kind) {
  switch (kind) {
    case Signup: return {kNameBox, kPasswordBox, kConfirmBox, kEmailBox};
    case Reset: return {kNameBox, kEmailBox};
    case Set: return {kCodeBox, kPasswordBox, kConfirmBox};
  }
  return {kNameBox};
}

// The label is a child of its box in the script, so it is looked up there and not on the form. The
// edit box types straight into buffer, which Submit reads later, so the buffer must outlive the
// form.
void Box(InterfaceWindow* form, int32_t boxId, int32_t labelId, char16_t* buffer, int32_t limit, bool masked,
         const char16_t* label) {
  InterfaceWindow* box = form ? form->GetWindow(boxId) : nullptr;
  if (!box) return;
  if (InterfaceWindow* words = box->GetWindow(labelId)) {
    words->SetClientDrawObject(new InterfaceTextObjectSprite());
    words->SetFont(GetFontTableEntry(7));
    words->SetClientDrawText(label);
  }
  if (box->WhatAmI() != 5) return;
  auto* edit = static_cast<InterfaceEditBox*>(box);
  edit->SetStaticTextArea(buffer, limit);
  if (masked) {
    edit->SetClientDrawObject(new InterfacePasswordTextObject());
  } else {
    edit->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite());
  }
  edit->SetFont(GetFontTableEntry(7));
  edit->SetFontColour(255, 255, 255, 255);
  edit->SetFontJust(0, 0);
  edit->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
  edit->SetText(gEmpty);
}

void Title(InterfaceWindow* window, Text text) {
  if (!window) return;
  window->SetClientDrawObject(new InterfaceTitleTextObject());
  window->SetFont(GetFontTableEntry(5));
  window->SetFontJust(1, 1);
  window->SetText(GetText(text));
  UI_TITLE_COLOUR(window);
}

void Words(InterfaceWindow* window, Text text, uint8_t horizontal) {
  if (!window) return;
  window->SetClientDrawObject(new InterfaceTextObjectSprite());
  window->SetFont(GetFontTableEntry(7));
  window->SetFontColour(255, 255, 255, 255);
  window->SetFontJust(horizontal, 1);
  window->SetFontWrap(1, 1);
  window->SetClientDrawText(GetText(text));
}

// Refuses while a form or a notice is still up. gKind changes only once the new dialog exists, so
// a refused call leaves the kind of the form already open as it was.
InterfaceWindow* OpenForm(Kind kind, const int16_t* script) {
  if (gForm || gNotice || Original().empty() || !script) return nullptr;
  gForm = Dialog(script, ScriptLength(script), FormMsg, true);
  if (!gForm) return nullptr;
  if (InterfaceWindow* backdrop = gForm->GetParent()) {
    if (kind == Set) {
      backdrop->setZ(gFormDepth);
    } else {
      gFormDepth = backdrop->mDepth;
    }
  }
  gKind = kind;
  gWaiting = false;
  return gForm;
}

bool OpenPopup(InterfaceWindow*) {
  const int16_t* script = Original().empty() ? nullptr : SignupScript();
  if (!script) return true;
  if (!OpenForm(Signup, script)) return true;
  // Wiped only after OpenForm has accepted, so a click refused because a form is already open does
  // not clear what the player typed there.
  WipeAll();
  Title(gForm->GetWindow(kTitleId), TextCreateAnAccount);
  Box(gForm, kNameBox, kNameLabel, gName, 16, false, Row(237, gNameLabel, 64));
  Box(gForm, kPasswordBox, kPasswordLabel, gPassword, 16, true, Row(238, gPasswordLabel, 64));
  Box(gForm, kConfirmBox, kConfirmLabel, gConfirm, 16, true, GetText(TextConfirm));
  Box(gForm, kEmailBox, kEmailLabel, gEmail, 100, false, GetText(TextEmailLabel));
  Words(gForm->GetWindow(kWarningWords), TextWarning, 1);
  if (InterfaceWindow* tick = gForm->GetWindow(kTickBox)) {
    tick->SetDrawObject(DrawObjectLibrary::FindDrawObject("i_boxtick"));
    tick->SetCallbackFunction(TickMsg);
  }
  if (InterfaceWindow* words = gForm->GetWindow(kTickWords)) {
    Words(words, TextAdult, 0);
    words->SetCallbackFunction(TickMsg);
  }
  gAdult = false;
  if (InterfaceWindow* tick = gForm->GetWindow(kTickBox)) tick->SetValue(0);
  if (InterfaceWindow* name = gForm->GetWindow(kNameBox)) name->CaptureKb(0);
  return true;
}

bool OpenResetPopup(InterfaceWindow*) {
  const int16_t* script = Original().empty() ? nullptr : ResetScript();
  if (!script || !OpenForm(Reset, script)) return true;
  WipeAll();
  Title(gForm->GetWindow(kTitleId), TextForgotYour);
  Box(gForm, kNameBox, kNameLabel, gName, 16, false, Row(237, gNameLabel, 64));
  Box(gForm, kEmailBox, kEmailLabel, gEmail, 100, false, GetText(TextEmailLabel));
  Decorate(gForm->GetWindow(kActionButton), TextSendCode);
  if (InterfaceWindow* name = gForm->GetWindow(kNameBox)) name->CaptureKb(0);
  return true;
}

void OpenSet() {
  // The name stays as typed in the reset form: the code form has no name box and asks for it.
  Wipe(gPassword, 17);
  Wipe(gConfirm, 17);
  Wipe(gCode, 7);
  const int16_t* script = CodeScript();
  if (!script || !OpenForm(Set, script)) return;
  Title(gForm->GetWindow(kTitleId), TextSetNew);
  Box(gForm, kCodeBox, kCodeLabel, gCode, 6, false, GetText(TextCode));
  Box(gForm, kPasswordBox, kPasswordLabel, gPassword, 16, true, GetText(TextNewPassword));
  Box(gForm, kConfirmBox, kConfirmLabel, gConfirm, 16, true, GetText(TextConfirm));
  Words(gForm->GetWindow(kWarningWords), TextWarning, 1);
  Decorate(gForm->GetWindow(kActionButton), TextSetPassword);
  if (InterfaceWindow* code = gForm->GetWindow(kCodeBox)) code->CaptureKb(0);
}

int32_t FormMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case kMsgDestroyed: {
      Closing();
      const int32_t result = DefaultDialogCallback(window, message, first, second);
      // With a notice up the flow goes on and the buffers must last: after a sign-up AfterNotice
      // still copies gPassword into the login panel. Without one the form was simply closed, so
      // the texts are wiped and the keyboard goes back to the login panel.
      if (!gNotice) {
        WipeAll();
        if (gPortOnlineLoginPanel)
          if (InterfaceWindow* name = gPortOnlineLoginPanel->GetWindow(kNameBox)) name->CaptureKb(0);
      }
      return result;
    }
    case kMsgFrame:
      Poll();
      return DefaultDialogCallback(window, message, first, second);
    case kMsgButton:
      // While an exchange runs the buttons are swallowed, cancel included, so a second job cannot
      // be started over the first.
      if (gWaiting) return 0;
      if (first == kLoginButton || first == kActionButton) {
        Submit();
        return 0;
      }
      if (first == kCancelButton) {
        UI_SendMessage(window, kMsgClose, 0, 0);
        return 0;
      }
      return DefaultDialogCallback(window, message, first, second);
    case kMsgReturn:
    case kMsgTab: {
      if (gWaiting) return 0;
      const std::vector<int32_t> order = Order(gKind);
      // Stays at order.size() when the sender is not in the list, which leads to the first box. In
      // the sign-up form Tab from the confirm box, index 2, goes to the email box, index 3; from
      // there 3 + 1 is not below 4, so Tab wraps to the name box, while Return submits.
      size_t at = order.size();
      for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == first) at = i;
      if (message == kMsgReturn && at + 1 == order.size()) {
        // This id serves for all three kinds, because the button case treats it the same as
        // kActionButton.
        UI_PostMessage(window, kMsgButton, kLoginButton, 0);
        return 0;
      }
      const int32_t next = at + 1 < order.size() ? order[at + 1] : order.front();
      if (InterfaceWindow* box = window->GetWindow(next)) box->CaptureKb(0);
      return 0;
    }
    case kMsgEscape:
      if (!gWaiting) UI_SendMessage(window, kMsgClose, 0, 0);
      return 0;
    default: return DefaultDialogCallback(window, message, first, second);
  }
}

// Installed on both the tick box and its words, so a click on either flips gAdult. Clicks do
// nothing during an exchange, whose request already carries the value.
int32_t TickMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgPointerDown && first == 0 && !gWaiting) {
    gAdult = !gAdult;
    if (gForm)
      if (InterfaceWindow* tick = gForm->GetWindow(kTickBox)) tick->SetValue(gAdult ? 1 : 0);
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t NoticeMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  const int32_t result = DialogBoxCallback(window, message, first, second);
  if (message == kMsgDestroyed && window == gNotice) AfterNotice();
  return result;
}

void AfterNotice() {
  // Cleared first, because OpenForm refuses to open the code form while gNotice is set.
  gNotice = nullptr;
  switch (gAfter) {
    case 1: OpenSet(); break;
    case 2:
      if (gPortOnlineLoginPanel) {
        InterfaceWindow* name = gPortOnlineLoginPanel->GetWindow(kNameBox);
        InterfaceWindow* password = gPortOnlineLoginPanel->GetWindow(kPasswordBox);
        if (name) name->SetText(gDoneName);
        if (password) {
          password->SetText(gPassword);
          password->CaptureKb(0);
        }
      }
      WipeAll();
      break;
    default:
      if (gForm)
        if (InterfaceWindow* box = gForm->GetWindow(gAfterBox)) {
          box->CaptureKb(1);
          if (box->WhatAmI() == 5) static_cast<InterfaceEditBox*>(box)->MoveCursor(-5, 1, -1);
        }
      break;
  }
}

// Picks the box the keyboard returns to. Outcomes tied to no single box, such as Unreachable or
// TooYoung, go to the form's first box: the code box for Set, the name box otherwise.
void Refuse(Outcome outcome) {
  switch (outcome) {
    case EmailInvalid:
    case EmailFull: gAfterBox = kEmailBox; break;
    case PasswordInvalid:
    case PasswordWeak: gAfterBox = kPasswordBox; break;
    case CodeWrong:
    case TooManyTries: gAfterBox = kCodeBox; break;
    case PasswordsDiffer: gAfterBox = kConfirmBox; break;
    default: gAfterBox = Order(gKind).front(); break;
  }
  // Replaces the value left by an earlier notice, which would otherwise make AfterNotice repeat
  // that step.
  gAfter = 0;
  ShowNotice(RefusalText(outcome), kDlgExit);
}

}  // namespace kvl::online::signup
