#include "game/panels/error_queue.h"

#include <deque>
#include <string>

#include "base/log.h"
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

// What outside replies can queue is bounded: an error already shown or waiting is not queued
// again (a server refusing a hundred times in one breath is told once), and at most this many
// different errors wait, each ready-made text cut to this many bytes.
constexpr size_t kMaxWaitingErrors = 64;
constexpr size_t kMaxErrorTextBytes = 1024;

struct QueuedError {
  const XnITable* table;
  int32_t row;
  std::string text;  // a ready-made text instead of a row

  bool operator==(const QueuedError& other) const {
    return table == other.table && row == other.row && text == other.text;
  }
};
std::deque<QueuedError> gUIErrorQueue;
// The error the box shows now (meaningful while gUIErrorDialog is set).
QueuedError gUIErrorShown{nullptr, 0, {}};

enum class Queued { Added, AlreadyThere, Full };

// Under gUIErrorMutex.
Queued Enqueue(QueuedError error) {
  if (gUIErrorDialog && error == gUIErrorShown) return Queued::AlreadyThere;
  for (const QueuedError& waiting : gUIErrorQueue)
    if (waiting == error) return Queued::AlreadyThere;
  if (gUIErrorQueue.size() >= kMaxWaitingErrors) return Queued::Full;
  gUIErrorQueue.push_back(std::move(error));
  return Queued::Added;
}

void ReportNotQueued(Queued result, int32_t row) {
  if (result == Queued::AlreadyThere)
    kvl::LogRawF("interface: error %d is already shown or waiting; it is not queued again", row);
  else if (result == Queued::Full)
    kvl::LogRawF("interface: %zu errors are waiting to be shown; error %d is dropped", kMaxWaitingErrors, row);
}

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

InterfaceWindow* MakeErrorBox(const dlgboxparams& params) {
  return UI_DialogBox(params, kDlgExit, ErrorDlgCancel, kDlgHidden, nullptr, kDlgHidden, nullptr, false);
}
ErrorBoxMaker gErrorBoxMaker = MakeErrorBox;

}  // namespace

void AddUIError(int32_t row, const XnITable* table) {
  if (!table && row == kUnreachableRow && kvl::online::loom::TakeUnreachable()) {
    table = kvl::online::UnreachableTable();
    row = 0;
  }
  if (!table) table = gText.mErrorMsgs();
  Queued result;
  {
    std::lock_guard<std::mutex> lock(gUIErrorMutex);
    result = Enqueue(QueuedError{table, row, {}});
  }
  ReportNotQueued(result, row);
}

std::vector<int32_t> UI_QueuedErrorRows() {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  std::vector<int32_t> rows;
  for (const QueuedError& error : gUIErrorQueue) rows.push_back(error.row);
  return rows;
}

void AddUIErrorText(const char* text) {
  std::string bounded = text ? text : "";
  if (bounded.size() > kMaxErrorTextBytes) bounded.resize(kMaxErrorTextBytes);
  Queued result;
  {
    std::lock_guard<std::mutex> lock(gUIErrorMutex);
    result = Enqueue(QueuedError{nullptr, 0, std::move(bounded)});
  }
  ReportNotQueued(result, 0);
}

void TickUIErrors() {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  if (gUIErrorQueue.empty() || gUIErrorDialog || !gUIRootWindow) return;
  if (UI_GetHighestZ(gUIRootWindow, nullptr) > kModalDepth) return;
  std::u16string text;
  ErrorText(gUIErrorQueue.front(), text);
  dlgboxparams params;
  params.text = text.c_str();
  params.font = 4;
  // The error leaves the queue only once its box stands: a box that cannot be made now leaves it
  // first in line for the next frame, so no error is lost unseen.
  InterfaceWindow* box = gErrorBoxMaker(params);
  if (!box) return;
  gUIErrorDialog = box;
  gUIErrorShown = std::move(gUIErrorQueue.front());
  gUIErrorQueue.pop_front();
  box->SetCallbackFunction(ErrorMessageCallback);
}

void UI_SetErrorBoxMaker(ErrorBoxMaker maker) {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  gErrorBoxMaker = maker ? maker : MakeErrorBox;
}

int32_t ErrorDlgCancel(void*) {
  std::lock_guard<std::mutex> lock(gUIErrorMutex);
  if (gUIErrorQueue.empty()) return 1;
  std::u16string text;
  ErrorText(gUIErrorQueue.front(), text);
  gUIErrorShown = std::move(gUIErrorQueue.front());
  gUIErrorQueue.pop_front();
  if (gUIErrorDialog) gUIErrorDialog->SetClientDrawText(text.c_str());
  return 0;
}

int32_t ErrorMessageCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20) {
    // Other threads look at the box when they queue an error.
    std::lock_guard<std::mutex> lock(gUIErrorMutex);
    if (gUIErrorDialog == window) gUIErrorDialog = nullptr;
  }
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
