// Stand-in for the interface toolkit's text scale until the toolkit sets it from the screen size.
#pragma once

extern float gXnFontScale;
