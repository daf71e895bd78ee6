// The error queue: any thread queues a row of a text table; the interface frame shows one error at a
// time in a message box whose button steps through the errors that arrived meanwhile.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class InterfaceWindow;
class XnITable;
struct dlgboxparams;

extern std::mutex gUIErrorMutex;
extern InterfaceWindow* gUIErrorDialog;

// A null table means the language's error table. Callable from any thread.
void AddUIError(int32_t row, const XnITable* table = nullptr);
// A ready-made text (the missing-rides message), shown as an error row would be.
void AddUIErrorText(const char* text);
void TickUIErrors();
int32_t ErrorDlgCancel(void* userData);
int32_t ErrorMessageCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// How many errors wait (tests and the frame's callers).
size_t UI_ErrorsQueued();
// The rows waiting, oldest first (a ready-made text shows as 0).
std::vector<int32_t> UI_QueuedErrorRows();
// Empties the queue (when the interface closes).
void UI_ClearErrors();
// What makes the error box; null puts back the message box. Tests stand in a maker that fails, to
// see that an error whose box cannot be made waits for the next frame.
using ErrorBoxMaker = InterfaceWindow* (*)(const dlgboxparams& params);
void UI_SetErrorBoxMaker(ErrorBoxMaker maker);
