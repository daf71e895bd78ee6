/*
 * Answers the chat start with a constant 1, keeping no state.
 */
#include "game/neighbours_standin.h"

#include <cstdio>
#include <cstring>

#include "host/dir_listing.h"
#include "studio/QdFile.h"


int OnlineChat_Start() { return 1; }
