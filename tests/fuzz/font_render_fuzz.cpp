// Arbitrary font files (fonts come from language packs, translations among them): loaded through
// the factory and over the bytes, every glyph measured and drawn at font scales 1 and 2, blended
// and written, into a 32-bit area.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "studio/FileSystem.h"
#include "studio/XnIRLE4bitFont.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/XnFontRender.h"
#include "studio/draw/XnFontRenderParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  {
    wml::FileSystem::CMemFile file;
    if (file.Open(4096) == 0 &&
        (size == 0 || file.Write(data, static_cast<uint32_t>(size)) == static_cast<int32_t>(size))) {
      file.Seek(0, 0);
      RLE4bitFontFactory factory;
      XnResource* loaded = nullptr;
      if (factory.CreateInterface(file, &loaded, 4, nullptr) == 0) loaded->Release();
    }
  }

  static std::vector<uint8_t> memory(96 * 64 * 4);
  XnRenderArea area(XnSize{96, 64}, gColourFormatARGB8888, memory.data(), 0);
  QdDraw_SetCurrent(&area);
  {
    XnIRLE4bitFont font(data, static_cast<uint32_t>(size), nullptr);
    XnFontRenderParams params;
    params.SetFont(&font);
    params.UseReColour(XnColour{200, 255, 128, 0, 0});
    XnFontRender blended, written;
    blended.Initialise(params);
    params.UseAlphaWriteMode();
    written.Initialise(params);
    const uint32_t count = font.GetType() == 4 ? uint32_t{font.GetCharCount()} + 1 : 0;
    for (uint32_t i = 0; i < count && i < 512; ++i) {
      for (float scale : {1.0f, 2.0f}) {
        gXnFontScale = scale;
        font.GetCharSize(static_cast<uint16_t>(i));
        XnRect rect{};
        (i % 2 ? written : blended).DrawChar({40, 30}, static_cast<uint16_t>(i), rect);
      }
    }
    font.GetVerticalSpacing();
  }
  gXnFontScale = 1.0f;
  QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
  return 0;
}
