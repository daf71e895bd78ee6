/*
 * Defines the one read watch that the header's inline LoadBytes marks.
 */
#include "game/save_vars_standin.h"

namespace serialise {
ReadWatch gPortReadWatch;
}
