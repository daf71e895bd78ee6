// Quickload indexes: each mesh folder of each search path, and its texture folder, may carry a
// "qickload.txt" naming every file in it, so the game can tell whether a file is there (and under
// which search path) without touching the disc. And the message that tells the player which rides
// a refused park needs.
#pragma once

#include <cstdint>

struct sQuickloadIndex {
  int32_t count;
  char** names;
  char* pool;
};

extern sQuickloadIndex* gQuickloadIndexes;
extern sQuickloadIndex* gQuickloadTextureIndexes;
extern int32_t gQuickloadPathCount;
extern bool gQuickloadInitialised;
// At least one index file was read since the indexes were last freed.
extern bool gQuickloadEnabled;
// Set when the player was told of missing rides while the park was held; the frame reads and
// clears it.
extern uint8_t gPortHeldPark;

void InitialiseQuickloading();
void LoadQuickloadIndexes(const char* meshFolder, int32_t pathIndex);
void FreeQuickloadIndexes();
void CloseQuickloading();
int QuickloadEnabled();
// -1 when quickloading is off, 1 when the search path's index has the name, else 0.
int DoesQuickloadFilenameExist(const char* name, int32_t texture, int32_t pathIndex);
// The first search path whose index has the name, or -1 (also when quickloading is off).
int FindQuickloadFilename(const char* name, int32_t texture);
// 1 when the name without its extension equals an entry without its extension, else 0.
int CheckIndexedFileExists(const char* name, int32_t pathIndex, int32_t texture);

enum MissingRidesFrom : int32_t { kMissingFromMostRecent = 0, kMissingFromDownload = 1, kMissingFromSlotLoad = 2 };
// Writes the "port: " line, queues the message for the player and, when held, raises gPortHeldPark.
void PortTellMissingRides(int32_t from, bool held);
// The one-row text table the message is queued from; its only row holds the last message.
const char* MissingRidesTableText();
