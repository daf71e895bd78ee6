// Ride name boards: the textures of a ride model named "sign1.tga" and "sign2.tga" are taken over
// and drawn from the ride's name with the ride's own sign settings and fonts, when the type loads,
// when the player renames a ride and after a game is loaded.
#pragma once

#include <cstdint>

struct tag_sRideAnimSet;
class CObject;

inline constexpr uint32_t kSignLineSize = 256;
inline constexpr uint32_t kFontPathSize = 1024;

// Texture information flags of sign textures, and the sign picture block.
inline constexpr uint32_t SIGNTEX_GENERATED = 0x2, SIGNTEX_FIRST = 0x8, SIGNTEX_SECOND = 0x10;
inline constexpr uint32_t kSignBlockSize = 44, kSignRecordSize = 22;
// Model flag: the model carries generated signs.
inline constexpr uint32_t MODEL_HAS_SIGNS = 0x8000;

// The two lines of a sign: both given, or line A split at the space nearest its middle.
void SplitSignLines(const char16_t* lineA, const char16_t* lineB, char16_t (&outA)[kSignLineSize],
                    char16_t (&outB)[kSignLineSize]);

bool GenerateRideSign(tag_sRideAnimSet* set, const char* folder, const char* name, const char* fontFolder,
                      const char16_t* lineA, const char16_t* lineB);
void DestroyRideSign(tag_sRideAnimSet* set);
// The font folder (kFontPathSize bytes); 0 when the game has no local folder.
int GetFontPath(char* out);

uint32_t RegenerateRideSign(uint32_t ride, const char* folder, const char* name, const char16_t* lineA,
                            const char16_t* lineB);
int RegenerateRideSignResult(CObject* ride, const char16_t* lineA, const char16_t* lineB);
int RegenerateRideSign(CObject* ride, const char16_t* lineA, const char16_t* lineB);
void RegenerateRideSigns();
