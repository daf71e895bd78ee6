/*
 * Stores made-up content in a test's GameData: one plain overview picture and six small sprites
 * under fixed names, and three ride types built through AddRideItem.
 */
#include "tests/kit/map_pictures.h"

#include <vector>

#include "tests/kit/ride_items.h"

namespace kvl::kit {

void AddParkMapPictures(GameData& data, std::string_view themeFolder, Rgba colour, int width, int height) {
  const std::vector<Rgba> map(static_cast<size_t>(width) * height, colour);
  data.Put(std::string(themeFolder) + ":2dmap.tga", Tga(width, height, 24, false, map));
  for (int i = 0; i < 6; ++i) {
    std::vector<Rgba> sprite(16 * 16, Rgba{255, 255, 255, 255});
    // The one changed byte lets a test tell the otherwise equal sprites apart.
    sprite[0] = Rgba{static_cast<uint8_t>(i), 255, 255, 255};
    data.Put(std::string("data:2dmap:") + kMapSpriteNames[i], Tga(16, 16, 32, true, sprite));
  }
}

void AddPreviewRideTypes(GameData& data, std::string_view listFolder) {
  const struct {
    const char* entry;
    int id;
    const char16_t* name;
  } kPreviews[] = {{"preview100", 100, u"Golden ticket ride"}, {"preview101", 101, u"Fence"},
                   {"preview102", 102, u"Clear land"}};
  for (const auto& p : kPreviews) {
    RideItem item{p.entry};
    // The id is captured by value, so the callback holds no reference to the loop's row.
    item.sam = [id = p.id](SamText& s) {
      s.Set("Info.Id", id);
      s.Set("Info.IsPreviewRide", 1);
      s.Set("Info.IsChoosable", 0);
    };
    // Each name becomes the second CRLF-ended line, behind "NAME".
    item.text = RideText(u"NAME\r\n" + std::u16string(p.name) + u"\r\n");
    AddRideItem(data, listFolder, item);
  }
}

}  // namespace kvl::kit
