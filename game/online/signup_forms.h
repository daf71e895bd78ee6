// The account forms opened from the online login panel: sign-up, reset-code request and new
// password. A form checks its boxes, runs the exchange on a job while a progress bar shows, polls
// the job once a frame and tells the outcome in a notice; when the notice closes the player goes
// back to the box at fault, on to the code form, or to the login panel with the account filled in.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/online/signup_scripts.h"
#include "online/signup_job.h"
#include "online/signup_requests.h"

class InterfaceWindow;

namespace kvl::online::signup {

// Open the sign-up or reset form; the click is always taken as handled.
bool OpenPopup(InterfaceWindow* loginPanel);
bool OpenResetPopup(InterfaceWindow* loginPanel);
void OpenSet();
InterfaceWindow* OpenForm(Kind kind, const int16_t* script);
int32_t FormMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t TickMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t NoticeMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void AfterNotice();
void Refuse(Outcome outcome);
std::vector<int32_t> Order(Kind kind);
void Box(InterfaceWindow* form, int32_t boxId, int32_t labelId, char16_t* buffer, int32_t limit, bool masked,
         const char16_t* label);
void Title(InterfaceWindow* window, Text text);
void Words(InterfaceWindow* window, Text text, uint8_t horizontal);

// The forms' state, one set for the program.
extern InterfaceWindow* gForm;    // the open form's panel (window 72), null when none is open
extern InterfaceWindow* gNotice;  // the open notice box
extern Kind gKind;
extern bool gWaiting;  // the form's exchange runs
// The form's exchange; one still held at exit is destroyed then, which cancels it.
extern std::unique_ptr<Job> gJob;
extern bool gAdult;
extern int32_t gAfter;     // when the notice closes: 0 back to the form, 1 the code form, 2 the login panel
extern int32_t gAfterBox;  // the box a refusal sends the keyboard to
extern int16_t gFormDepth;

// The boxes' own buffers, each one unit longer than its box's limit.
extern char16_t gName[17];
extern char16_t gPassword[17];
extern char16_t gConfirm[17];
extern char16_t gEmail[101];
extern char16_t gCode[7];
extern char16_t gDoneName[32];

}  // namespace kvl::online::signup
