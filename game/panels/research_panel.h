// The research panel: five category tanks with their projects, progress bars and pumps, an effort
// slider per category, the lab's work-load slider held under the researchers' ability gauge, and
// the lab's looping sounds.
#pragma once

#include <cstdint>

class InterfaceWindow;
class InterfaceScrollBar;

extern InterfaceWindow* gResearchPanel;
extern int32_t gResearchPanelMade;
extern InterfaceScrollBar* gResearchEffortBar;
extern uint32_t gResearchSoundA, gResearchSoundB, gResearchScrollSound;
extern int32_t gResearchMaxAbility, gResearchCurrentAbility;
extern int32_t gResearchGaugeValue;

inline constexpr int32_t kResearchPanelId = 863487, kResearchWorkLoadId = 863504, kResearchLoadPictureId = 863505,
                         kResearchGaugeId = 863506, kResearchPumpId = 863494, kResearchBarId = 863493,
                         kResearchPreviousId = 863491, kResearchNextId = 863492;
// Pump states, kept in a tank window's fourth extra parameter.
enum : int32_t { kPumpIdle = 0, kPumpPumping = 1, kPumpStopping = 2, kPumpStarting = 3 };

void CreateResearchPanel();
void RemoveResearchPanel();
void ResearchPanelCategoryComplete(int32_t category);
// The tank and effort-slider windows of a lab category (0 to 4), null when closed.
InterfaceWindow* ResearchTank(int32_t category);
InterfaceWindow* ResearchEffortSlider(int32_t category);
// The gauge: the highest work-load slider value the researchers' abilities allow.
int32_t ResearchGaugeValue(int32_t current, int32_t maximum);
// The work-load slider's value for a gauge and a work load of 70 to 100.
int32_t ResearchSliderForLoad(int32_t gauge, int32_t workLoad);
// The work load a slider value sets under a gauge.
int32_t ResearchLoadForSlider(int32_t value, int32_t gauge);
void ResearchSpeed(int32_t category);
// A tank's pump follows a speed: started or stopped through its runs.
void SpeedTimerFudge(InterfaceWindow* tank, uint32_t speed);
int32_t ResearchPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t AnimatingPumpMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
