// The GDI calls of the sign renderer, answered in memory: device contexts, fonts and DIB sections,
// text measured and drawn with the TrueType fonts of gdi_text_stb.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/tessel_types.h"

struct GrafPort;

namespace NS_Tessel {

struct tagLOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[32];
};

struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct tagBITMAPINFO {
  tagBITMAPINFOHEADER bmiHeader;
  tagRGBQUAD bmiColors[1];
};

struct tagSIZE {
  LONG cx;
  LONG cy;
};

static_assert(sizeof(tagLOGFONTA) == 60 && sizeof(tagBITMAPINFOHEADER) == 40);

InternalHandle* GetDC(GrafPort* port);
int ReleaseDC(GrafPort* port, InternalHandle* dc);
InternalHandle* CreateCompatibleDC(InternalHandle* dc);
BOOL DeleteDC(InternalHandle* dc);
int SetMapMode(InternalHandle* dc, int mode);
DWORD SetBkColor(InternalHandle* dc, DWORD colour);
DWORD SetTextColor(InternalHandle* dc, DWORD colour);
InternalHandle* CreateFontIndirect(const tagLOGFONTA* font);
InternalHandle* CreateDIBSection(InternalHandle* dc, const tagBITMAPINFO* info, UINT usage, void** bits,
                                 HANDLE section, DWORD offset);
InternalHandle* SelectObject(InternalHandle* dc, InternalHandle* object);
BOOL DeleteObject(InternalHandle* object);
BOOL GetTextExtentPoint(InternalHandle* dc, const char* text, int count, tagSIZE* size);
BOOL TextOut(InternalHandle* dc, int x, int y, const char* text, int count);
// Installs a font file of the game data: only game paths resolve (no absolute host path, no "..").
int AddFontResource(const char* fileName);

}  // namespace NS_Tessel

namespace kvl {

// Live GDI objects, for diagnostics.
size_t GdiLiveHandles();

}  // namespace kvl
