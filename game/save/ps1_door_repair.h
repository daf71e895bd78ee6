// Parks holding rides converted from the console edition: the present ride types may put their
// entrance and exit on other cells than the converted rides of earlier builds did. The repair moves
// the doors to where the type puts them, makes the old queue path, lays a new queue from the new
// entrance to the nearest path and joins the new exit to the paths. Every change goes through a
// repair grid that lists the cells it touched, so that the caller can retile them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMap;
class CMapCell;
class CTrackCell;

namespace ps1repair {

// The straight directions (up, right, down, left) and all eight clockwise from up.
inline constexpr uint8_t kStraight[4] = {0x01, 0x04, 0x10, 0x40};
inline constexpr uint8_t kAround[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// The opposite of a direction bit: up and down, right and left, and the diagonals likewise.
constexpr uint8_t Opposite(uint8_t d) { return static_cast<uint8_t>(d < 16 ? d * 16 : d / 16); }

// The doors wanted: each cell and the way out of it (the entrance's towards its queue).
struct Doors {
  uint16_t entrance = 0;
  uint8_t entranceDir = 0;
  uint16_t exit = 0;
  uint8_t exitDir = 0;
};

enum Status : uint8_t { kNothingToDo = 0, kNotKnown = 1, kRepaired = 2 };

struct Result {
  uint8_t status = kNothingToDo;
  uint8_t exitJoined = 0;
  uint8_t queueJoined = 0;
  uint32_t queueCellsMadePath = 0;
  uint32_t cellsLaid = 0;
};

// The repair's view of a 128 x 128 map: every cell it changes or relinks is listed once, in the
// order of its first touch. Cells are map cell ids, 1 + x + 128 y; 0 is no cell.
class Ps1RepairGrid {
 public:
  explicit Ps1RepairGrid(CMap& map) : mMap(map) {}

  // The neighbouring cell along one direction bit; 0 off the map or for anything but one bit.
  uint16_t Step(uint16_t cell, uint8_t dir) const;
  // Open ground: mode 0, no parent, none of the flags 0x20, 0x40, 0x100 and no track over it.
  bool Free(uint16_t cell) const;
  void Touch(uint16_t cell);
  // Ride body: mode 4, no links, no direction.
  void SetBody(uint16_t cell);
  // A door: the mode (9 entrance, 10 exit), no links and the door's direction as cells keep it
  // (an exit points out, an entrance into the ride).
  void SetDoor(uint16_t cell, int32_t mode, uint8_t dir);
  // Path: mode 1, no parent, its links worked out again, and so are those of the paths it joins.
  void MakePath(uint16_t cell);
  // Touches the cell and gives it the mode; a change of mode time-stamps its block for redrawing.
  void SetMode(uint16_t cell, int32_t mode);

  CMapCell* Cell(uint16_t cell) const;
  CTrackCell* Track(uint16_t cell) const;
  const std::vector<uint16_t>& Touched() const { return mTouched; }

 private:
  void Relink(uint16_t cell);

  CMap& mMap;
  std::vector<uint16_t> mTouched;
  std::vector<bool> mSeen = std::vector<bool>(128 * 128 + 1, false);
};

Result RepairPs1RideDoors(Ps1RepairGrid& grid, uint16_t rideId, uint16_t oldEntrance, uint16_t oldExit,
                          const Doors& wanted);

// A ride type's file name as a ride key: separators made "/", none leading, none doubled, none
// trailing, lower case, and a final ".wad" dropped.
std::string RideKey(const char16_t* fileName);

// Where the type puts the doors of a ride at this origin and rotation. 0: found; 1: a side that is
// not straight or an angle other than the quarter turns (the ride is left alone); 2: a door that
// would lie off the map.
int WantedDoors(uint16_t origin, int32_t angle, int32_t ex, int32_t ey, uint8_t entranceSide, int32_t xx,
                int32_t xy, uint8_t exitSide, Doors* out);

// Goes over the placed rides of the running park whose keys are listed and repairs their doors,
// naming each on the standard error stream.
void RepairPs1Rides(CMap& map, const std::vector<std::string>& keys);

namespace detail {
// Breadth first over open ground from the start, at most six cells deep: the way to the first path
// cell reached (not the one to avoid), from the start, with the path cell and the direction into
// it; empty when there is none.
std::vector<uint16_t> WayToPath(Ps1RepairGrid& grid, uint16_t start, uint16_t avoid, uint16_t* pathCell,
                                uint8_t* dirIntoPath);
}  // namespace detail

}  // namespace ps1repair
