/*
 * Cuts a picture strip into square frames and hands them to the platform as an animated cursor,
 * keeps cursors in an indexed table that owns them, and tracks which window the pointer is over
 * for help text. A cursor must be loaded before Show, Hide or Use has any effect. The help-text
 * base only records the window and entry tick; showing and hiding go through virtual methods.
 */
#include "game/interface/InterfaceCursor.h"

#include <vector>

#include "game/interface/UI_Base.h"
#include "platform/cursor.h"
#include "platform/upixels.h"
#include "studio/FileSystem.h"
#include "studio/draw/BromGLL.h"
#include "studio/draw/XnPixFormat.h"

using KellsUtilities::UCursor;
using KellsUtilities::UCursorOpenGL;
using KellsUtilities::UPixels;
using KellsUtilities::UPoint;

namespace {
constexpr int kFrameSide = 32;
// Compared with the low 24 bits only, so the file's alpha plays no part in the match.
constexpr uint32_t kTransparent = 0xFF00FF;
constexpr int64_t kFramePeriod = 300000;  // microseconds a frame
}  // namespace

// ---- InterfaceWMCursor ----

InterfaceWMCursor::~InterfaceWMCursor() {
  delete mCursor;
  mCursor = nullptr;
}

// Asks the platform, whose visibility is not tied to one cursor object, instead of returning
// mVisible.
int32_t InterfaceWMCursor::GetVisible() { return UCursor::IsVisible() ? 1 : 0; }

int32_t InterfaceWMCursor::Show() {
  if (!mCursor) return 0;
  mVisible = static_cast<uint8_t>(UCursor::Show());
  return mVisible;
}

int32_t InterfaceWMCursor::Hide() {
  if (!mCursor) return 0;
  mVisible = static_cast<uint8_t>(UCursor::Hide());
  return mVisible;
}

void InterfaceWMCursor::Use(int16_t flag) {
  if (!mCursor) return;
  if (flag == 0) {
    mCursor->Reset();
    return;
  }
  UPoint hot{mHotX, mHotY};
  // LoadData creates the cursor with its hotspot at 0,0, so the real one is applied at each use
  // and SetHot may come before or after loading.
  mCursor->SetHotspot(hot);
  mCursor->Set();
}

// Everything is read and converted before mCursor is touched, so a failed load leaves an earlier
// cursor in place.
bool InterfaceWMCursor::LoadData(const char* path) {
  wml::FileSystem::CDiscFile file;
  if (!path || file.Open(path, wml::FileSystem::kModeRead) < 0) return false;  // "Cursor Failed on ReadHeader\n"
  XnGraphicFileLoader loader;
  XnRenderArea described;
  if (loader.ReadHeader(file, &described) < 0) return false;  // "Cursor Failed on ReadHeader\n"
  // Game data and asset packs are outside input: a strip shorter than one frame is unreadable.
  if (described.Height() < static_cast<uint32_t>(kFrameSide) || described.Width() < static_cast<uint32_t>(kFrameSide))
    return false;
  // Every depth is read as 32-bit ARGB, so one frame format serves all pictures. A 32-bit picture
  // is copied as the file keeps it (blue first); other depths are converted, and a converted pixel
  // is stored most significant byte (alpha) first.
  const bool hasAlpha = described.m_format.bitsPerPixel == 32;
  XnRenderArea whole({described.Width(), described.Height()}, gColourFormatARGB8888, nullptr, 0);
  if (whole.AllocMemory() != 0) return false;
  if (loader.Load(whole, file, nullptr) < 0) {  // "Failed on Load\n"
    // The area's memory is released by hand, so every exit after a successful AllocMemory needs
    // this call.
    whole.FreeMemory();
    return false;
  }
  // Leftover columns are dropped: a strip 100 wide gives 3 frames and ignores the last 4 columns.
  const int frames = static_cast<int>(whole.Width()) / kFrameSide;
  std::vector<uint32_t> pixels(static_cast<size_t>(frames) * kFrameSide * kFrameSide);
  for (int k = 0; k < frames; ++k)
    for (int y = 0; y < kFrameSide; ++y)
      for (int x = 0; x < kFrameSide; ++x) {
        const uint8_t* p = whole.PixelAt(k * kFrameSide + x, y);
        const uint32_t argb = hasAlpha ? static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24
                                       : XnLoadPixel(p, 4);
        const uint32_t c = argb & 0xFFFFFF;
        // The key colour becomes fully transparent whatever alpha the file holds: 0x80FF00FF turns
        // into 0x00FF00FF. Other pixels keep their alpha, or become opaque if the picture had
        // none.
        const uint32_t alpha = c == kTransparent ? 0 : hasAlpha ? argb >> 24 : 0xFF;
        // Frames lie side by side in the strip but one after another here, so that each is a
        // contiguous block. Frame 1, row 2, column 3 lands at (32 + 2) * 32 + 3 = 1091.
        pixels[(static_cast<size_t>(k) * kFrameSide + y) * kFrameSide + x] = c | alpha << 24;
      }
  whole.FreeMemory();
  std::vector<UPixels> strip(static_cast<size_t>(frames));
  for (int k = 0; k < frames; ++k)
    strip[k].SetData(UPixels::k32BGRA, pixels.data() + static_cast<size_t>(k) * kFrameSide * kFrameSide, kFrameSide,
                     kFrameSide, kFrameSide * 4, nullptr);
  UPoint hot{0, 0};
  delete mCursor;
  mCursor = new UCursorOpenGL(hot, strip.data(), frames, nullptr);
  mCursor->SetRate(kFramePeriod);
  mFrames = frames;
  return true;
}

// ---- CursorTable ----

int32_t CursorTable::Allocate(uint16_t count) {
  DeAllocate();
  // The trailing parentheses null every slot, which SetEntry relies on to tell free slots from
  // taken ones.
  mEntries = new InterfaceCursor*[count]();
  mCount = count;
  return 1;
}

int32_t CursorTable::SetEntry(uint16_t index, InterfaceCursor* cursor) {
  if (index >= mCount || !cursor || mEntries[index]) return 0;
  // From here the table owns the cursor and deletes it in DeAllocate.
  mEntries[index] = cursor;
  return 1;
}

InterfaceCursor* CursorTable::GetEntry(uint16_t index) { return index < mCount ? mEntries[index] : nullptr; }

void CursorTable::DeAllocate() {
  for (uint16_t i = 0; i < mCount; ++i) delete mEntries[i];
  delete[] mEntries;
  // Resetting both fields lets a repeated call do nothing and makes GetEntry return null.
  mEntries = nullptr;
  mCount = 0;
}

// Nothing adds to the cursor library, so there is nothing to free.
void CursorLibrary::RemoveAll() {}

// ---- InterfaceHelpText ----

void InterfaceHelpText::Disable() {
  mEnabled = 0;
  if (mShown) HideHelpText();
}

void InterfaceHelpText::OnMouseMovedIn(InterfaceWindow* window) {
  // The window is remembered even while help is disabled; only the entry tick needs help enabled
  // and initialised.
  mCurrentWindow = window;
  if (mEnabled && mInitialised) mEntryTick = IveGotTicks();
}

void InterfaceHelpText::OnMouseMovedOut() {
  mCurrentWindow = nullptr;
  if (mEnabled && mInitialised) HideHelpText();
}

void InterfaceHelpText::OnHideOrDelete(InterfaceWindow* window) {
  // Other windows may go without disturbing the help. For the current one the pointer is cleared,
  // so it cannot outlast a deleted window, and the text is hidden even when help is disabled.
  if (window != mCurrentWindow) return;
  mCurrentWindow = nullptr;
  HideHelpText();
}
