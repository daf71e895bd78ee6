/*
 * Defines the shared login panel window pointer, which starts as null.
 */
#include "online/online_login_panel_standin.h"

InterfaceWindow* gPortOnlineLoginPanel = nullptr;
