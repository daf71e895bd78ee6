// What the main menus ask of the online system and the lobby: logging in and out, publishing the
// park, and the lobby screens that follow a logout or a publish.
#pragma once

// Opens the login panel; nobody waits for the outcome.
void Online_Login();
// Logs out and stops all online work.
void Online_Logout();
// Saves the park as the upload file and marks the online system as publishing it, with the theme's
// name and the downloaded rides it uses. When the save fails the player is told, no earlier upload
// file is left to be sent in its place, nothing is marked and the answer is false.
bool Online_PublishPark();
// After a logout in the lobby: an online screen gives way to the home screen and the advisor's line
// 600.
void Lobby_LoggedOutScreens();
void Lobby_ShowPublishGlobe();
// Whether the lobby's home screen (the theme islands) is showing.
bool Lobby_HomeScreenVisible();
