/*
 * Implements a small set of GDI-style calls for drawing text into bitmaps in memory. Each device
 * context, font and bitmap is a reference-counted object whose address serves as the handle and is
 * listed in a live table, which the calls check before using it. GetDC makes a context with
 * default objects, SelectObject swaps in others, and TextOut draws with the selected font into the
 * pixels that CreateDIBSection handed to the caller. Nothing here locks the table or the counts,
 * so the calls must not overlap on several threads.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/game_paths.h"
#include "platform/gdi_text_stb.h"

namespace {

using NS_Tessel::InternalHandle;
using kvl::gdi_text::LogOnce;

enum Kind : uint32_t { kDC = 0, kFont = 1, kBitmap = 2 };

// The count starts at 1 for whoever created the object, and each selection into a context adds
// one. The kind must match the real class, because it decides the casts; the virtual destructor
// lets Release delete through this base.
struct Handle {
  explicit Handle(uint32_t k) : kind(k) {}
  virtual ~Handle() = default;
  uint32_t kind;
  int32_t refs = 1;
};

// The font proper stays null until text is first measured or drawn with it.
struct FontHandle : Handle {
  FontHandle() : Handle(kFont) {}
  NS_Tessel::tagLOGFONTA logFont{};
  std::shared_ptr<const kvl::gdi_text::Font> font;
};

struct BitmapHandle : Handle {
  BitmapHandle() : Handle(kBitmap) {}
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 8;
  int32_t stride = 0;
  bool topDown = true;
  // CreateDIBSection gives out the address of this storage, so it must not be resized while the
  // bitmap lives.
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> colours;  // blue, green, red, reserved per entry
};

// The selected objects and the default ones are held by separate references. Colours have red in
// the lowest byte, then green, then blue: 0x000000FF is pure red.
struct DCHandle : Handle {
  DCHandle() : Handle(kDC) {}
  GrafPort* port = nullptr;
  Handle* font = nullptr;
  Handle* bitmap = nullptr;
  Handle* stockFont = nullptr;
  Handle* stockBitmap = nullptr;
  uint32_t textColour = 0x00FFFFFF;
  uint32_t backColour = 0x00FFFFFF;
  int32_t mapMode = 1;
};

std::unordered_set<const void*>& Live() {
  // Allocated once and never freed, so that it is still there for calls made while static objects
  // are being destroyed at exit.
  static auto* live = new std::unordered_set<const void*>;
  return *live;
}

InternalHandle* AsHandle(Handle* h) { return reinterpret_cast<InternalHandle*>(h); }

// Only addresses in the live table are ever turned back into objects.
Handle* Find(InternalHandle* h) {
  if (!h || !Live().count(h)) return nullptr;
  return reinterpret_cast<Handle*>(h);
}

template <typename T>
T* Enter(T* object) {
  // The address goes in as a Handle pointer, the same form that Find casts back to.
  Live().insert(AsHandle(object));
  return object;
}

DCHandle* LookUpDC(InternalHandle* h, const char* call) {
  Handle* found = Find(h);
  if (!found || found->kind != kDC) {
    LogOnce(std::string("baddc:") + call, std::string(call) + ": not a device context, refused");
    return nullptr;
  }
  return static_cast<DCHandle*>(found);
}

void Release(Handle* h) {
  if (h->refs > 1) {
    --h->refs;
    return;
  }
  h->refs = 0;
  // Taken off the table before the fields are released, so the context no longer counts as live
  // while it is taken apart.
  Live().erase(AsHandle(h));
  if (h->kind == kDC) {
    auto* dc = static_cast<DCHandle*>(h);
    // A default font that is still selected has two references and appears in two fields: the
    // first Release takes it from 2 to 1, the second deletes it. The table check skips an object
    // that has already gone.
    for (Handle* field : {dc->font, dc->bitmap, dc->stockFont, dc->stockBitmap}) {
      if (field && Live().count(AsHandle(field))) Release(field);
    }
  }
  delete h;
}

Handle* Select(DCHandle* dc, Handle* object) {
  // Counted up before the previous object is released, so selecting the object that is already
  // selected cannot drop it to zero: 2 becomes 3, then 2 again.
  ++object->refs;
  Handle*& slot = object->kind == kFont ? dc->font : dc->bitmap;
  Handle* previous = slot;
  slot = object;
  if (previous && Live().count(AsHandle(previous))) Release(previous);
  // The previous object normally keeps its creator's reference, so the caller can select it again
  // later.
  return previous;
}

const kvl::gdi_text::Font* FontInUse(DCHandle* dc) {
  if (!dc->font || !Live().count(AsHandle(dc->font))) return nullptr;
  auto* f = static_cast<FontHandle*>(dc->font);
  // Looked up on first use and kept in the handle, so later calls with the same font skip this.
  if (!f->font) {
    kvl::gdi_text::Style style;
    style.name = f->logFont.lfFaceName;
    style.height = f->logFont.lfHeight;
    style.weight = f->logFont.lfWeight;
    style.italic = f->logFont.lfItalic != 0;
    style.underline = f->logFont.lfUnderline != 0;
    style.charSet = f->logFont.lfCharSet;
    f->font = kvl::gdi_text::Font::Shared(style);
  }
  return f->font.get();
}

const NS_Tessel::tagLOGFONTA* LogFontOf(DCHandle* dc) {
  if (!dc->font || !Live().count(AsHandle(dc->font))) return nullptr;
  return &static_cast<FontHandle*>(dc->font)->logFont;
}

// Stretches the glyphs so that their average width becomes lfWidth: 12 asked for with an average
// of 8 gives 1.5. An average of 0 would divide by zero, so lfWidth itself is then the factor.
double HorizontalScale(const NS_Tessel::tagLOGFONTA& lf, const kvl::gdi_text::Font& font) {
  if (lf.lfWidth == 0) {
    LogOnce("lfWidth0", "a font with lfWidth 0 is drawn unscaled");
    return 1;
  }
  const int average = font.AverageWidth();
  return average == 0 ? static_cast<double>(lf.lfWidth) : static_cast<double>(lf.lfWidth) / average;
}

// Nearest colour-table entry by squared distance; the lowest index wins a tie.
uint8_t NearestIndex(const std::vector<uint8_t>& colours, uint32_t colour) {
  const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  int best = 0;
  // Negative means that no entry has been compared yet. An empty table leaves the answer at index
  // 0.
  long bestDistance = -1;
  for (size_t i = 0; i + 3 < colours.size(); i += 4) {
    const long db = colours[i] - blue, dg = colours[i + 1] - green, dr = colours[i + 2] - red;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i / 4);
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace

namespace NS_Tessel {

// Makes a new context on every call, even for the same port. It starts with a one-pixel, 8-bit
// bitmap and a grey ramp as colour table, so text can be drawn before anything is selected.
InternalHandle* GetDC(GrafPort* port) {
  auto* dc = Enter(new DCHandle);
  dc->port = port;
  auto* font = Enter(new FontHandle);
  font->logFont.lfWeight = 400;
  font->logFont.lfCharSet = 1;
  font->logFont.lfOutPrecision = 4;
  font->logFont.lfClipPrecision = 1;
  font->logFont.lfQuality = 4;
  std::strcpy(font->logFont.lfFaceName, "Arial Black");
  auto* bitmap = Enter(new BitmapHandle);
  bitmap->width = bitmap->height = 1;
  bitmap->stride = 1;
  bitmap->pixels.assign(1, 0);
  bitmap->colours.resize(1024);
  for (int i = 0; i < 256; ++i) {
    bitmap->colours[i * 4] = bitmap->colours[i * 4 + 1] = bitmap->colours[i * 4 + 2] = static_cast<uint8_t>(i);
  }
  dc->stockFont = font;
  dc->stockBitmap = bitmap;
  // Selecting adds a second reference, so the default objects survive being replaced and are freed
  // with the context.
  Select(dc, font);
  Select(dc, bitmap);
  return AsHandle(dc);
}

int ReleaseDC(GrafPort*, InternalHandle* h) {
  Handle* found = Find(h);
  if (!found || found->kind != kDC) {
    LogOnce("ReleaseDC", "ReleaseDC: not a device context, refused");
    return 0;
  }
  Release(found);
  return 1;
}

// Returns the same context with one more reference, not a copy. Colours and selected objects are
// therefore shared, and each call needs its own DeleteDC.
InternalHandle* CreateCompatibleDC(InternalHandle* h) {
  DCHandle* dc = LookUpDC(h, "CreateCompatibleDC");
  if (!dc) return nullptr;
  ++dc->refs;
  return h;
}

BOOL DeleteDC(InternalHandle* h) {
  DCHandle* dc = LookUpDC(h, "DeleteDC");
  if (!dc) return 0;
  Release(dc);
  return 1;
}

int SetMapMode(InternalHandle* h, int mode) {
  DCHandle* dc = LookUpDC(h, "SetMapMode");
  if (!dc) return 0;
  return std::exchange(dc->mapMode, mode);
}

DWORD SetBkColor(InternalHandle* h, DWORD colour) {
  DCHandle* dc = LookUpDC(h, "SetBkColor");
  if (!dc) return 0;
  return std::exchange(dc->backColour, colour & 0xFFFFFF);
}

DWORD SetTextColor(InternalHandle* h, DWORD colour) {
  DCHandle* dc = LookUpDC(h, "SetTextColor");
  if (!dc) return 0;
  return std::exchange(dc->textColour, colour & 0xFFFFFF);
}

InternalHandle* CreateFontIndirect(const tagLOGFONTA* logFont) {
  if (!logFont) return nullptr;
  auto* font = Enter(new FontHandle);
  font->logFont = *logFont;
  // The copied name may fill the whole array, so the last character is forced to zero to end the
  // string.
  font->logFont.lfFaceName[31] = 0;
  return AsHandle(font);
}

InternalHandle* CreateDIBSection(InternalHandle*, const tagBITMAPINFO* info, UINT usage, void** bits, HANDLE,
                                 DWORD) {
  if (!info || !bits) return nullptr;
  const tagBITMAPINFOHEADER& head = info->bmiHeader;
  // Widened before taking the absolute value, because the lowest 32-bit number has no positive
  // counterpart in 32 bits.
  const int64_t height = std::abs(static_cast<int64_t>(head.biHeight));
  if (usage != 0 || (head.biBitCount != 8 && head.biBitCount != 24 && head.biBitCount != 32) || head.biWidth < 1 ||
      head.biWidth > 16384 || height < 1 || height > 16384) {
    LogOnce("dib", "CreateDIBSection: only usage 0, 8, 24 or 32 bits and a sane size are supported, refused");
    return nullptr;
  }
  auto* bitmap = new BitmapHandle;
  bitmap->width = head.biWidth;
  bitmap->height = static_cast<int32_t>(height);
  bitmap->bits = head.biBitCount;
  // A negative height means that the first row in memory is the top one.
  bitmap->topDown = head.biHeight < 0;
  // Rows are packed without padding: 5 pixels of 24 bits take 15 bytes, not the 16 of a Windows
  // bitmap. Callers writing to the pixels must step by this amount.
  bitmap->stride = bitmap->width * bitmap->bits / 8;
  bitmap->pixels.assign(static_cast<size_t>(bitmap->stride) * bitmap->height, 0);
  if (bitmap->bits == 8) {
    // A colour count of 0 or above 256 is read as 256, and the caller must have that many
    // four-byte entries straight after the header.
    const size_t entries = head.biClrUsed >= 1 && head.biClrUsed <= 256 ? head.biClrUsed : 256;
    const auto* table = reinterpret_cast<const uint8_t*>(info) + head.biSize;
    bitmap->colours.assign(table, table + entries * 4);
  }
  // The pixel address given out next belongs to the bitmap and is valid until the handle is
  // deleted.
  Enter(bitmap);
  *bits = bitmap->pixels.data();
  return AsHandle(bitmap);
}

InternalHandle* SelectObject(InternalHandle* h, InternalHandle* object) {
  if (!object) return nullptr;
  DCHandle* dc = LookUpDC(h, "SelectObject");
  Handle* found = Find(object);
  if (!dc || !found || (found->kind != kFont && found->kind != kBitmap)) {
    LogOnce("SelectObject", "SelectObject: not a font or bitmap, refused");
    return nullptr;
  }
  return AsHandle(Select(dc, found));
}

// Works only when the creator's reference is the last one. An object that is still selected is
// left alone and 0 returned, so the caller has to select something else first.
BOOL DeleteObject(InternalHandle* object) {
  Handle* found = Find(object);
  if (!found) {
    LogOnce("DeleteObject", "DeleteObject: not a live handle, refused");
    return 0;
  }
  if (found->refs > 1) return 0;  // still selected somewhere
  Release(found);
  return 1;
}

BOOL GetTextExtentPoint(InternalHandle* h, const char* text, int count, tagSIZE* size) {
  DCHandle* dc = LookUpDC(h, "GetTextExtentPoint");
  if (!dc || !size) return 0;
  const tagLOGFONTA* lf = LogFontOf(dc);
  const kvl::gdi_text::Font* font = FontInUse(dc);
  // Having no usable font is not a failure: the width is 0 and the call still succeeds.
  if (!font) {
    size->cx = 0;
    size->cy = lf ? lf->lfHeight : 0;
    return 1;
  }
  double width = font->Advance(reinterpret_cast<const uint8_t*>(text), static_cast<int16_t>(count)) *
                 HorizontalScale(*lf, *font);
  // Tested before the clamp, which lets NaN through; converting NaN to an integer is undefined.
  if (std::isnan(width)) width = 0;
  size->cx = static_cast<LONG>(std::clamp(width, -32768.0, 32767.0));
  // The height is the one asked for in the font description, not one measured from the glyphs.
  size->cy = lf->lfHeight;
  return 1;
}

BOOL TextOut(InternalHandle* h, int x, int y, const char* text, int count) {
  DCHandle* dc = LookUpDC(h, "TextOut");
  if (!dc) return 0;
  const kvl::gdi_text::Font* font = FontInUse(dc);
  if (!font) return 1;
  if (!dc->bitmap || !Live().count(AsHandle(dc->bitmap))) return 1;
  auto* bitmap = static_cast<BitmapHandle*>(dc->bitmap);
  const int w = bitmap->width, hgt = bitmap->height;
  // The text is first drawn into a mask as large as the bitmap, with the top row first, then
  // copied in the text colour. The ascent is added because y is the top of the text and Draw works
  // from the baseline.
  std::vector<uint8_t> coverage(static_cast<size_t>(w) * hgt, 0);
  font->Draw(coverage.data(), w, hgt, static_cast<int16_t>(x), y + font->Ascent(), HorizontalScale(*LogFontOf(dc), *font),
             reinterpret_cast<const uint8_t*>(text), static_cast<int16_t>(count));
  const uint32_t colour = dc->textColour;
  const uint8_t index = bitmap->bits == 8 ? NearestIndex(bitmap->colours, colour) : 0;
  const uint8_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  for (int r = 0; r < hgt; ++r) {
    // In a bottom-up bitmap 10 rows high, mask row 0 goes to memory row 9.
    uint8_t* row = bitmap->pixels.data() + static_cast<size_t>(bitmap->topDown ? r : hgt - 1 - r) * bitmap->stride;
    for (int c = 0; c < w; ++c) {
      // Any coverage above zero sets the full colour, so edges are not blended, and uncovered
      // pixels keep what they had.
      if (!coverage[static_cast<size_t>(r) * w + c]) continue;
      if (bitmap->bits == 8) {
        row[c] = index;
      } else {
        uint8_t* p = row + static_cast<size_t>(c) * (bitmap->bits / 8);
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        if (bitmap->bits == 32) p[3] = 0;
      }
    }
  }
  return 1;
}

int AddFontResource(const char* fileName) {
  if (!fileName) return 0;
  const std::string name = fileName;
  // Stays empty for a refused name, which then takes the same exit as a file that is not there.
  std::string path;
  // Sign settings come from parks of any origin: only the game's own folders may be named.
  if (!name.empty() && name[0] != '/' && kvl::SafeParts(kvl::SplitGamePath(name))) path = kvl::FindHostPath(name);
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    LogOnce("nofont:" + name, "AddFontResource: cannot open " + name);
    return 0;
  }
  return kvl::gdi_text::AddFontFile(path);
}

}  // namespace NS_Tessel

namespace kvl {

// Counts the default objects too: one GetDC call adds three handles.
size_t GdiLiveHandles() { return Live().size(); }

}  // namespace kvl
