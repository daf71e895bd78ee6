// The Mac edition's file calls over game paths: file specifications, the current volume, the one
// resource file (debug options), length-prefixed strings and the process folder.
#pragma once

#include <cstdint>
#include <string>

using OSErr = int16_t;
using ResType = uint32_t;

constexpr OSErr noErr = 0;
constexpr OSErr fnfErr = -43;

#pragma pack(push, 2)
struct FSSpec {
  int16_t vRefNum;
  int32_t parID;
  unsigned char name[64];  // length byte, then up to 63 bytes
};
#pragma pack(pop)
static_assert(sizeof(FSSpec) == 70);

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, const unsigned char* name, FSSpec* spec);
OSErr HGetVol(unsigned char* volumeName, int16_t* vRefNum, int32_t* dirID);
void UpperString(unsigned char* text, bool diacriticsSensitive);
char* p2cstr(unsigned char* text);

int16_t FSpOpenResFile(const FSSpec* spec, int8_t permission);
int16_t CurResFile();
void UseResFile(int16_t reference);
void CloseResFile(int16_t reference);
// The resource handle (a pointer to a pointer), or null.
char** GetNamedResource(ResType type, const unsigned char* name);

namespace kvl {

// The host path the specification was made for; empty when none was.
std::string HostPathOfSpec(const FSSpec& spec);

}  // namespace kvl
