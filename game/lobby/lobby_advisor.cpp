/*
 * Speaks queued advisor lines one at a time: Tick passes the head of the queue to ADV_Call once
 * ADV_Stat reports silence. With nothing queued, an armed timeout adds its reminder after enough
 * idle time.
 */
#include "game/lobby/lobby_advisor.h"

#include "game/economy/advisor_speech.h"
#include "studio/QdTime.h"

namespace {

bool AdvisorSpeaking() { return ADV_Stat() != 0; }

void SilenceAdvisor() {
  if (AdvisorSpeaking()) ADV_Slap();
}

}  // namespace

CLBScreenComponentAdvisor::~CLBScreenComponentAdvisor() { EmptyQueue(); }

void CLBScreenComponentAdvisor::EmptyQueue() {
  while (mQueue.GetCount() > 0) delete mQueue.RemoveHead();
}

void CLBScreenComponentAdvisor::Init() {
  mTimeoutOn = 0;
  mTimeoutInterval = 0;
  mTimeoutStart = 0;
  mBusy = 0;
}

void CLBScreenComponentAdvisor::Show() {
  if (!mVisible) mVisible = 1;
}

void CLBScreenComponentAdvisor::Hide() {
  if (mVisible) mVisible = 0;
}

void CLBScreenComponentAdvisor::Add(AdvisorResponse response, int clear) {
  if (clear) ClearAll();
  // The queue owns this copy; Tick deletes it once spoken, EmptyQueue if it never is.
  mQueue.AddTail(new AdvisorResponse(response));
}

void CLBScreenComponentAdvisor::ClearAll() {
  SilenceAdvisor();
  EmptyQueue();
}

void CLBScreenComponentAdvisor::SetTimeoutResponse(AdvisorResponse response, uint32_t interval) {
  mTimeoutOn = 1;
  mTimeoutInterval = interval;
  mTimeoutResponse = response;
}

void CLBScreenComponentAdvisor::Tick() {
  if (AdvisorSpeaking()) {
    mBusy = 1;
    return;
  }
  if (mQueue.GetCount() > 0) {
    AdvisorResponse* next = mQueue.RemoveHead();
    ADV_Call(*next);
    delete next;
    mBusy = 1;
    return;
  }
  if (mTimeoutOn) {
    const uint32_t now = QdTime_GetClock();
    // mBusy still holds the previous tick's state, so the idle count restarts when speech ends.
    // From 1000 with interval 500, 1500 still waits and 1501 queues the reminder, which the next
    // Tick speaks.
    if (mBusy) {
      mTimeoutStart = now;
    } else if (mTimeoutStart + mTimeoutInterval < now) {
      mTimeoutStart = now;
      mQueue.AddTail(new AdvisorResponse(mTimeoutResponse));
    }
  }
  mBusy = 0;
}

void CLBScreenComponentAdvisor::Close() { ClearAll(); }
