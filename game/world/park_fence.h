// The park fence: drawn when a level starts, enlarged when the player buys land, locked and filled to
// mark the land inside, its purchase rules and price, patrol areas, and the fence written back as a
// hoardings balance file.
#pragma once

#include <cstdint>
#include <string>

class CHoardingsBalance;
class CTrackCell;

// Track flag 32: the fence block was reached by the walk from the start point.
inline constexpr uint16_t TRACKFLAG_LOCKED = 0x0020;

// The answer of the last fence walk of a revision; 0 while a cut fence is being laid again.
extern int32_t gLLCCReviseAnswer;

// The fence pictures, 67 x 67 bytes each, cell (column i, row j) at 67 i + j: ' ' outside, '#' inside, '@' fence.
inline constexpr int kHoardingImageSide = 67;
enum { HOARDING_IMAGE_WORKING = 0, HOARDING_IMAGE_CURRENT = 1 };
extern uint8_t gLLCCHoardingImages[2][kHoardingImageSide * kHoardingImageSide];

void LLCC_DrawInitialHoarding();
void LLCC_DrawHoardingsFromBalanceFile(CHoardingsBalance* table);
bool LLCC_IsHoardingEditLegal(int ax, int ay, int bx, int by, bool charge);
void LLCC_ReviseHoarding(int ax, int ay, int bx, int by);
void LLCC_LockHoarding(bool lock);
void LLCC_FillInsideOfPark();

void LLCC_CreateCurrentHoardingImage();
void LLCC_CopyCurrentToNewImage();
void LLCC_AddNewAreaToImage(int minx, int miny, int maxx, int maxy);
void LLCC_FloodFill(int column, int row, uint8_t from, uint8_t to);
bool LLCC_SoIsItLegal();

bool LLCC_IsPatrolAreaLegal(int minx, int miny, int maxx, int maxy);
bool LLCC_IsClearLandLegal(int minx, int miny, int maxx, int maxy);

// Written into the current theme's folder through a temporary name; false when nothing was written.
bool LLCC_WriteHoardingsToBalanceFile();
bool LLCC_WriteCompleteHoardingsToBalanceFile();
// The text those write for the fence's click stack (start point first).
std::string LLCC_HoardingsBalanceText();

namespace kvl::land {
void UnboughtBefore(int minx, int miny, int maxx, int maxy);
void UnboughtPrepare();
bool UnboughtKeepsFence(const CTrackCell* cell);
void UnboughtAfter();
bool UnboughtArmed();
}  // namespace kvl::land

// Shared by the fence files: the fence walked from its start point, and its blocks' fence test.
namespace park_fence {
bool IsFenceBlock(const CTrackCell* c);
bool ConvertedWorld();
}  // namespace park_fence
