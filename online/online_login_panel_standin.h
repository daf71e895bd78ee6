// Stand-in for the lobby's online login panel, which is not built yet: only the window pointer the
// account forms hand a new account to. The login panel owns it once it exists.
#pragma once

class InterfaceWindow;

// The login panel window while it is up, else null; its children 73 and 75 are the name and
// password boxes.
extern InterfaceWindow* gPortOnlineLoginPanel;
