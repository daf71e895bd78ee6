// The coasters' save module: per coaster a small record, the player's pylon placements with their
// poses, the collision lists and the trains with their riders. Loading rebuilds the track through
// the editor's own placing calls, so every derived value is recomputed.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

// 1, or 0 after a failed write.
int SaveCoasters(void* file);
// 1, or 0 after a short read or a value the file may not hold.
int LoadCoasters(void* file);
int SaveTrainsAndCars(void* file, tag_sCoasterInstance* coaster);
int LoadTrainsAndCars(void* file, tag_sCoasterInstance* coaster);
// What the module above leaves out and a loaded park needs to go on as the saved one would: the
// visitors waiting at each station and leaving it, in their order, and the cars each train in a
// station was loading. 1, or 0 after a failed write or a short or impossible read.
int SaveCoasterQueues(void* file);
int LoadCoasterQueues(void* file);
// Puts visitors riding the coaster whom no car holds any more back into its queues.
void HACKRestoreCoasterQueues(uint32_t entrance);
