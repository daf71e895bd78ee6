// The block a saved park ends with: what the modules before it leave out and a loaded park needs to
// go on exactly as the saved one would (the level's random word, the coasters' queues). Saves made
// before the block existed end without it and load as they always did.
#pragma once

// true when the block was written.
bool SaveParkExtras(void* file);
// true when the block was read whole, or when the stream ends before it.
bool LoadParkExtras(void* file);
