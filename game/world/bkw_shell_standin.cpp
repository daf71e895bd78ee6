/*
 * Gives the reopening call an empty body, changing no cell.
 */
#include "game/world/bkw_shell_standin.h"

void CloseBkwShutCells() {}
