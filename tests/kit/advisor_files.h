// The advisor's files: its balance file "data:advisor:advisor.sam" with the default values (or
// changes laid over them), lip files, and a small advisor model with its twenty talking animations,
// mouth and head nodes and accessory data nodes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/models.h"
#include "tests/kit/sam_text.h"
#include "tests/kit/sound_banks.h"

namespace kvl::kit {

// Every key of the advisor balance file at its default value, then the message groups.
void AdvisorSam(SamText& s);

// A lip file: the times (microseconds after the voice starts) as little-endian 32-bit words, ended
// by -1 unless told not to.
std::vector<uint8_t> LipFile(const std::vector<int32_t>& times, bool ended = true);

// The advisor model's nodes: the body (root), "bug head" and the five mouth shapes are geometry
// nodes 0 to 6; the accessories are mini nodes 7 on, each carrying one data node of type 1024
// whose identifier is the accessory id.
inline constexpr uint16_t kAdvisorHeadNode = 1, kAdvisorFirstMouthNode = 2, kAdvisorFirstAccessoryNode = 7;
inline const std::vector<uint32_t> kAdvisorAccessories = {19, 20, 21, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// The files of one advisor model: "<name>.md2" and "<name>M1.md2" to "<name>M20.md2", animation k
// lasting frames[k - 1] frames (at 30 a second).
std::map<std::string, std::vector<uint8_t>> AdvisorModelFiles(const std::string& name,
                                                              const std::vector<uint32_t>& frames);
Mesh AdvisorMesh(const std::string& name);

// The advisor's voice: a made-up warble (two tones taking turns) that no other sound of the park
// makes, half a second long unless asked longer (22,050 samples a second); any stretch of a longer
// one stands somewhere in the half second, as the warble repeats.
BankSample AdvisorVoiceSample(uint32_t samples = 11025);
// The speech categories ("cat_speech") the game registers: the global one ("data:global:speech")
// and the jungle theme's own ("data:levels:jungle:speech"), each with its bank holding the voice.
// Every line the advisor can say (events 1 to 612) plays it.
void AddAdvisorSpeech(GameData& data, uint32_t length = 11025);

}  // namespace kvl::kit
