// Coaster sounds: each active train's two running sounds and its state, single and sustained
// screams where the track marks them, and the bang of a collision. Nothing is played, moved or
// stopped while a recording is replayed; the train's fields are only cleared or set.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

void StartTrainSounds(tag_sCoasterInstance* coaster, sTrainInstance* train, int keepState);
void StopTrainSounds(tag_sCoasterInstance* coaster, sTrainInstance* train);
void LayoutStartAllCoasterSounds();
void RestoreCoasterSounds(tag_sCoasterInstance* coaster);
void SetTrainSoundState(sTrainInstance* train, uint32_t state, uint32_t value);
void TickTrainSounds(tag_sCoasterInstance* coaster, sTrainInstance* train);
void HandleScreams(tag_sCoasterInstance* coaster, sTrainInstance* train, int32_t x, int32_t y, int32_t z);
void PlayCollisionSound(tag_sCoasterInstance* coaster, sTrainInstance* train);
