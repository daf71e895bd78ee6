// Stand-in: the text scale stays at 1 until the interface toolkit sets it.
#include "platform/font_scale_standin.h"

float gXnFontScale = 1.0f;
