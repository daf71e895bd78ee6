// The first hour's scripted input on the 640 x 480 game (pointer places in game pixels, passes of
// the program's main loop): the way into the kit's park, the park laid out, the coaster built and a
// month of the opened park. The first-hour window tests play it, and the park frame benchmark plays
// it on a larger game, its places scaled.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kvl::test::first_hour {

// Places on the 640 x 480 game: the login panel's first row (the kit's one player), the main menu's
// load and save items, the save panel's OK, the load panel's rows, the lenders' first row and the
// loans panel's close button, the OK of a message box (the quit box, the loan's question) and the
// exit button of one (its first, which a box with one button, as an error's, has alone).
const std::string kFirstPlayer = "415,37", kMenuLoad = "320,11", kMenuSave = "320,32", kSaveOk = "531,241";
constexpr int kRowX = 150, kFirstRowY = 77, kRowStep = 14;
const std::string kFirstLender = "125,126", kLoansClose = "600,268";
const std::string kBoxOk = "443,176", kBoxExit = "446,203";
// The kit park's starting cash and its one lender's loan.
constexpr int kStartingCash = 100000, kLoan = 10000;

// The way into the park: the player logs in (pass 20) and picks the jungle island (Return).
inline std::vector<std::string> IntoThePark() {
  return {"--click", kFirstPlayer + "@20", "--key", "return@30", "--move", "320,240@40"};
}

// Laying out the park on the ground, once it is up. The pointer is moved in the park first (the
// view scrolls while the pointer rests at a screen edge, and it knows where the pointer is only
// from a move), then Home brings the view back to the gates. From there the cells lie on a fixed
// grid: the gate path's column 47 runs up the middle of the picture, rows 18, 20, 22 and 24 lie
// at heights 205, 140, 90 and 50, and a cell is some 40 pixels wide on row 20 and 30 on row 24.
// A first click on grass takes up the path tool and starts a path, a second one lays it to there.
// The ride list (B) lists the flat ride third; a click on its row takes up the ride, a click on
// the ground places it, and the next click lays its queue from its entrance to the avenue. While
// a tool is up, Escape puts it down rather than bringing up the main menu.
constexpr int kParkBuilt = 140;
// LayOutThePark is that without the handyman, BuildThePark with him.
inline std::vector<std::string> LayOutThePark() {
  return {// The view: the pointer in the park, the gates in the middle.
          "--move", "300,220@80", "--move", "320,240@82", "--key", "home@84",
          // The path from the gates (47,18) up to the avenue's row (47,24).
          "--move", "320,205@92", "--click", "320,205@94", "--move", "320,50@96", "--click", "320,50@98",
          // The avenue along row 24, from (41,24) to (53,24).
          "--move", "110,50@100", "--click", "110,50@102", "--move", "530,50@104", "--click", "530,50@106",
          // The flat ride from the ride list, placed at (41,20) facing the avenue, its queue to (40,24).
          "--key", "b@110", "--move", "340,166@112", "--click", "340,166@114", "--move", "80,140@117",
          "--click", "80,140@120", "--move", "80,50@123", "--click", "80,50@126",
          // The ride's exit path, from its exit (42,22) to the avenue.
          "--move", "145,90@129", "--click", "145,90@132", "--move", "170,50@135", "--click", "170,50@138",
          // Escape puts the path tool down.
          "--move", "320,300@" + std::to_string(kParkBuilt), "--key", "esc@142"};
}
// The way into the park followed by its laying out: where most runs begin.
inline std::vector<std::string> IntoTheLaidOutPark() {
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> park = LayOutThePark();
  input.insert(input.end(), park.begin(), park.end());
  return input;
}

inline std::vector<std::string> BuildThePark() {
  std::vector<std::string> input = LayOutThePark();
  input.insert(input.end(),
         {// A handyman hired from the hire panel (H): a click on the first candidate's row, then
          // one on the gate path (47,20) puts him there.
          "--key", "h@146", "--move", "340,143@148", "--click", "340,143@150", "--move", "320,140@153", "--click",
          "320,140@156", "--move", "300,300@158"});
  return input;
}
// The coaster beyond the avenue, built once the park above is laid out and its exit path joined
// (the month's steps up to pass 174). The camera walks forward from the gates (keypad 8 held six
// passes); in that view the avenue's row 24 crosses the picture at height 375, the gate path's
// column 47 runs up its middle, and farther rows stand higher and narrower. The coaster's station
// comes from the ride list (its second row), turned twice to face the avenue and placed at (47,27),
// clear of the flat ride and its paths south of the avenue; its queue is laid to the avenue at
// (48,24), its exit path from (46,25) to (46,24). Back at the gates, with the pointer away, two
// Escapes leave no tool and no menu up (here the first brings the main menu up and the second puts
// it away), and the same walk gives the same view. A click on the station's western pylon (45,28)
// opens the coaster editor; the loop's pylons are clicked west, north, east and back to the
// station's eastern pylon (49,28), where the track closes.
struct Cell {
  const char* where;  // the cell, for the reader
  const char* at;     // its place on the 640 x 480 picture, in the walked view
};
constexpr Cell kStation{"47,27", "320,252"}, kQueue{"48,24", "381,375"}, kExitFrom{"46,25", "263,331"},
    kExitTo{"46,24", "259,375"}, kStationPylon{"45,28", "236,207"};
constexpr Cell kLoop[] = {{"42,28", "86,218"}, {"40,31", "47,129"}, {"43,34", "190,56"}, {"51,34", "450,56"},
                          {"54,31", "593,129"}, {"52,28", "554,218"}, {"49,28", "414,218"}};
// The editor leaves a closed track on its loft tool: the loop's first pylon (42,28), pressed where
// its head stands and dragged 100 pixels up the screen (the tool's 0.005 of the pylon's range a
// pixel), lifts its brace half that range into a hill.
constexpr Cell kHill{"42,28", "68,206"};
constexpr const char* kHillTop = "68,106";

inline std::string At(const char* where, int pass) { return std::string(where) + "@" + std::to_string(pass); }

// The coaster's steps, from pass 178 to 356: the editor opens at 266, the track closes at 324; the
// drag's button goes down at 332 and up at 342; Escape leaves the editor at 350, and Home brings the
// view back to the gates at 354.
inline std::vector<std::string> BuildTheCoaster() {
  constexpr int kEditor = 266;
  std::vector<std::string> input = {
      "--hold", "Keypad 8@178-184",
      "--key", "b@199", "--move", "340,152@201", "--click", "340,152@203", "--key", ",@204", "--key", ",@206",
      "--move", At(kStation.at, 208), "--click", At(kStation.at, 210), "--move", At(kQueue.at, 213), "--click",
      At(kQueue.at, 215), "--move", At(kExitFrom.at, 218), "--click", At(kExitFrom.at, 221), "--move",
      At(kExitTo.at, 224), "--click", At(kExitTo.at, 227),
      "--key", "home@229", "--move", "320,300@231", "--key", "esc@233", "--key", "esc@237", "--hold", "Keypad 8@241-247",
      "--move", At(kStationPylon.at, kEditor - 3), "--click", At(kStationPylon.at, kEditor)};
  int pass = kEditor + 7;
  for (const Cell& pylon : kLoop) {
    input.insert(input.end(), {"--move", At(pylon.at, pass), "--click", At(pylon.at, pass + 3)});
    pass += 8;
  }
  // Appended in place: the same text joined with + made GCC 12 report a bounds fault inside the
  // string's inlined copy, which is none.
  const std::string hill = std::string(kHill.at).append("-").append(kHillTop).append("@330");
  input.insert(input.end(), {"--drag", hill, "--move", "100,250@346", "--key", "esc@350", "--key", "home@354", "--move",
                             "300,300@356"});
  return input;
}

namespace month {
// The month's passes once the coaster is built: the park opened; early on the ride's own panel (a
// click on the ride brings it up, a click on its open button closes the ride and a second one
// opens it again, each time with the pointer moved off the button afterwards; the panel's OK puts
// it away); the camera walked forward to the coaster again (the view it was built in) and, a
// while later, Home; the ride's panel up for the last hundred passes; then its OK puts it away,
// and Escape, the menu's save item, a typed name and OK save the park, whose menu stays up to the
// end (and the game paused under it).
inline constexpr int kOpen = 364, kRidePanel = 384, kClosed = 420, kOpened = 470, kPanelDown = 510, kWatch = 530,
                     kWatchEnd = 650, kPanelUp = 680, kSave = 780, kEnd = 810;
}  // namespace month

// The ride's exit path, which the building left a cell short of the avenue: a click on grass at
// (42,23) starts a path, one on the avenue lays it; with the pointer away, two Escapes put the tool
// down.
inline void JoinTheRidesExit(std::vector<std::string>& input) {
  input.insert(input.end(), {"--move", "145,70@160", "--click", "145,70@162", "--move", "145,50@164", "--click",
                             "145,50@166", "--move", "320,300@168", "--key", "esc@170", "--key", "esc@174"});
}

// Buying from the ride list from pass `from`: B, a click on the kind's button, on its row, and on the
// place, the pointer moved off after.
inline void BuyFromTheRideList(std::vector<std::string>& input, const char* kind, const char* row, const char* place,
                               int from) {
  input.insert(input.end(), {"--key", At("b", from), "--move", At(kind, from + 2), "--click", At(kind, from + 4),
                             "--move", At(row, from + 6), "--click", At(row, from + 8), "--move", At(place, from + 11),
                             "--click", At(place, from + 14), "--move", At("300,300", from + 17)});
}

// The coaster's building steps that come before the given pass.
inline void BuildTheCoasterBefore(std::vector<std::string>& input, int pass) {
  const std::vector<std::string> coaster = BuildTheCoaster();
  for (size_t i = 0; i + 1 < coaster.size(); i += 2)
    if (std::atoi(coaster[i + 1].c_str() + coaster[i + 1].rfind('@') + 1) < pass)
      input.insert(input.end(), {coaster[i], coaster[i + 1]});
}

// The whole month's input: the park laid out as above with the ride's exit joined to the avenue,
// the coaster built, then the month's steps.
inline std::vector<std::string> MonthInput() {
  using namespace month;
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> build = BuildThePark();
  input.insert(input.end(), build.begin(), build.end());
  JoinTheRidesExit(input);
  const std::vector<std::string> coaster = BuildTheCoaster();
  input.insert(input.end(), coaster.begin(), coaster.end());
  input.insert(input.end(), {"--hold", "ctrl@" + std::to_string(kOpen - 2) + "-" + std::to_string(kOpen + 4), "--key",
                             At("o", kOpen)});
  for (int step = 0; step < 4; ++step) input.insert(input.end(), {"--key", At("Keypad +", kOpen + 6 + 2 * step)});
  for (const auto& [where, pass] : std::vector<std::pair<const char*, int>>{
           {"80,140", kRidePanel}, {"479,272", kClosed}, {"479,272", kOpened}, {"535,268", kPanelDown}})
    input.insert(input.end(), {"--move", At(where, pass - 4), "--click", At(where, pass), "--move", At("300,300", pass + 4)});
  input.insert(input.end(), {"--hold", "Keypad 8@" + std::to_string(kWatch) + "-" + std::to_string(kWatch + 6), "--key",
                             At("home", kWatchEnd)});
  input.insert(input.end(), {"--move", At("80,140", kPanelUp - 8), "--click", At("80,140", kPanelUp - 4), "--move",
                             At("300,300", kPanelUp)});
  input.insert(input.end(), {"--move", At("535,268", kSave - 4), "--click", At("535,268", kSave), "--move",
                             At("300,300", kSave + 2), "--key", At("esc", kSave + 4), "--click", At(kMenuSave.c_str(), kSave + 7),
                             "--type", At("month", kSave + 9), "--click", At(kSaveOk.c_str(), kSave + 21)});
  return input;
}

}  // namespace kvl::test::first_hour
