// The Windows side of the game's own application: the version resource (read into an editable record,
// derived for the game, written back) and the icon resources made from an icon file. Platform-free;
// putting the resources into a program is left to Windows code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvl::launcher {

struct VersionResource {
  std::vector<uint8_t> fixed;  // the 52-byte fixed file information, or empty
  std::string block = "040904B0";  // the string table's key
  std::vector<std::pair<std::string, std::string>> items;  // UTF-8 names and values, in order
  uint32_t translation = 0x04B00409;  // language in the low half, code page in the high half
};

struct IconResources {
  std::vector<uint8_t> group;  // one icon-group resource
  std::vector<std::vector<uint8_t>> images;  // the icon resources, in the icon file's order
};

// False (the record untouched) when the bytes are not a version resource.
bool ParseVersionResource(const std::vector<uint8_t>& bytes, VersionResource& record);
std::vector<uint8_t> EncodeVersionResource(const VersionResource& record);
// The value of the first item of that name, or empty.
std::string VersionString(const VersionResource& record, const std::string& name);
// Replaces the first item of that name, or appends one.
void SetVersionString(VersionResource& record, const std::string& name, const std::string& value);
// The game program's record: the launcher's, with the game's names, description and the stamp.
VersionResource GameVersionResource(bool us, const VersionResource& launcher, const std::string& stamp);
// Splits an icon file into a group resource and its images, numbered from firstId; false (both empty)
// when the file is refused.
bool IconResourcesFromIco(const std::vector<uint8_t>& ico, uint16_t firstId, IconResources& resources);

}  // namespace kvl::launcher
