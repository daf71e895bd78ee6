/*
 * Defines an empty characters root and an install call that does nothing.
 */
#include "launcher/content_standin.h"

std::string gPs2CharactersRoot;
void Ps2InstallRuntime() {}
