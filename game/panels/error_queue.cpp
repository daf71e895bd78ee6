#include "game/panels/error_queue.h"

#include <deque>
#include <string>

#include "game/game_text.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/online/online_unreachable.h"
#include "game/panels/dialogs.h"
#include "online/loom_pump.h"
#include "studio/XnITable.h"

std::mutex gUIErrorMutex;
InterfaceWindow* gUIErrorDialog = nullptr;

namespace {

// The row that says the online server cannot be reached.
constexpr int32_t kUnreachableRow = 76;
// Another modal window (a menu, a dialog) stands above this depth.
constexpr int32_t kModalDepth = 34;

struct QueuedError {
  const XnITable* table;
  int32_t row;
  std::string text;  // a ready-made text instead of a row
};
std::deque<QueuedError> gUIErrorQueue;

void ErrorText(const QueuedError& error, std::u16string& out) {
  out.clear();
  if (!error.table) {
    for (unsigned char c : error.text) out.push_back(static_cast<char16_t>(c));
    return;
  }
  char16_t buffer[1024] = {};
  const_cast<XnITable*>(error.table)
      ->FormatString(buffer, 1024, static_cast<uint32_t>(error.row), static_cast<XnVTag*>(nullptr));
  out = buffer;
}

}  // namespace

void AddUIError(int32_t row, const XnITable* table) {
  if (!table && row == kUnreachableRow && kvl::online::loom::TakeUnreachable()) {
    table = kvl::online::UnreachableTable();
    row = 0;
  }
  if (!table) table = gText.mErrorMsgs();
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  gUIErrorQueue.push_back(QueuedError{table, row, {}});
}

std::vector<int32_t> UI_QueuedErrorRows() {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  std::vector<int32_t> rows;
  for (const QueuedError& error : gUIErrorQueue) rows.push_back(error.row);
  return rows;
}

void AddUIErrorText(const char* text) {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  gUIErrorQueue.push_back(QueuedError{nullptr, 0, text ? text : ""});
}

void TickUIErrors() {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  if (gUIErrorQueue.empty() || gUIErrorDialog || !gUIRootWindow) return;
  if (UI_GetHighestZ(gUIRootWindow, nullptr) > kModalDepth) return;
  std::u16string text;
  ErrorText(gUIErrorQueue.front(), text);
  gUIErrorQueue.pop_front();
  dlgboxparams params;
  params.text = text.c_str();
  params.font = 4;
  InterfaceWindow* box = UI_DialogBox(params, kDlgExit, ErrorDlgCancel, kDlgHidden, nullptr, kDlgHidden, nullptr, false);
  if (!box) return;
  gUIErrorDialog = box;
  box->SetCallbackFunction(ErrorMessageCallback);
}

int32_t ErrorDlgCancel(void*) {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  if (gUIErrorQueue.empty()) return 1;
  std::u16string text;
  ErrorText(gUIErrorQueue.front(), text);
  gUIErrorQueue.pop_front();
  if (gUIErrorDialog) gUIErrorDialog->SetClientDrawText(text.c_str());
  return 0;
}

int32_t ErrorMessageCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20 && gUIErrorDialog == window) gUIErrorDialog = nullptr;
  return DialogBoxCallback(window, message, first, second);
}

size_t UI_ErrorsQueued() {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  return gUIErrorQueue.size();
}

void UI_ClearErrors() {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  gUIErrorQueue.clear();
}
