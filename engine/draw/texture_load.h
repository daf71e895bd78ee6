// Loading textures by folder and name: WCT before TGA, shared and counted, the not-found picture as the fallback.
#pragma once

#include <cstdint>

#include "engine/draw/texture_entry.h"

inline constexpr const char* kDefaultTextureFolder = "data:Generic:defaulttexture";
inline constexpr const char* kDefaultTextureName = "notfound.tga";
inline constexpr int32_t kTextureSlots = 4096;
inline constexpr int32_t kMaxTexturePath = 263;

// One shared load; folder and name are copies, so they outlive the model that asked.
struct STextureLoad {
  void Close();

  char* folder = nullptr;
  char* name = nullptr;
  CTextureEntry* entries = nullptr;
  int32_t refCount = 0;
};

class CTextureLoadManager {
 public:
  CTextureLoadManager();
  ~CTextureLoadManager();
  int Init();
  int Close();
  CTextureEntry* LoadTexture(const char* folder, const char* name);
  CTextureEntry* LoadFile(const char* path);
  int RemoveTexture(CTextureEntry* entries);

  STextureLoad mSlots[kTextureSlots];
  int32_t mCount = 0;
  int32_t mDefault = -1;
  int32_t mLoadOption = 0;
};

extern CTextureLoadManager* gei_TLoadManager;
// What the load manager has answered since start, for the log's summary at level exit: textures
// read for a new slot, asked for again and shared, and not found (given the default when there is one).
struct STextureLoadTally {
  int32_t read = 0;
  int32_t shared = 0;
  int32_t notFound = 0;
};
extern STextureLoadTally gTextureLoadTally;
int TextureLoadManager_Init();
int TextureLoadManager_Close();

struct STGAHeader {
  // Reads header and pixels; the block has room for extraPlanes more planes after the pixels.
  uint8_t* Load(const char* path, int32_t extraPlanes);
  uint8_t* LoadBumpmap(const char* path);
  // Writes the relief planes after the loaded pixels (room for them made by Load); false unless
  // the picture is 32-bit and square and the draw primitive's bump kind is 1 or 3.
  bool ConvertToEmbossBumpmap(uint8_t* pixels) const;
  bool Parse(const uint8_t* bytes);
  // The image ID and a colour map a true-colour picture may carry lie between the header and the
  // pixels; they are passed over.
  uint32_t BytesBeforePixels() const;

  uint8_t b_IdLength = 0;
  uint8_t b_ColourMapType = 0;
  uint8_t b_ImageCodeType = 0;
  uint16_t w_ColourMapLength = 0;
  uint8_t b_ColourMapEntrySize = 0;
  uint16_t w_ImageWidth = 0;
  uint16_t w_ImageHeight = 0;
  uint8_t b_PixelSize = 0;
  uint8_t b_Descriptor = 0;
};

// Logs that a texture file that is there could not be read as a picture, and why.
void LogRefusedTexture(const char* path, const char* why);

// The draw primitive's bump kind (0 without one).
int32_t TextureBumpKind();

void* TGALoadAndConvert(const char* path, int32_t* width, int32_t* height, int32_t options, int32_t colourType,
                        int32_t bytesPerPixel);
int32_t UncompressedConvert(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
                            int32_t colourType, int32_t destinationBytes, int32_t sourceBytes, int32_t topDown);
// The folders of the converted sibling-game worlds; their pictures with alpha are blended while
// those worlds are in play.
inline constexpr const char* kConvertedWorldFolders[] = {"arabian", "water", "science"};
// Whether a path lies inside one of them: data, levels or lobby, the world's folder, then more.
bool ConvertedWorldPicture(const char* path);
// The WCT name of a texture path: the extension's characters replaced by "WCT".
void WaveletName(const char* path, char* out, size_t size);

extern uint32_t gTextureLoadFlags;
extern CCompBase* gTextureWaveData;
extern uint32_t gTextureAverageColour;
extern int32_t gTextureExtraPlanes;
