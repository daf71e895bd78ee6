// The studio font scale belongs to the 2D drawing library's fonts, which are not built yet; the
// interface sets it with the screen size. Moves to the font code when that lands.
float gXnFontScale = 1.0f;
