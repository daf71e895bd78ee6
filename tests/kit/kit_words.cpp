#include "tests/kit/kit_words.h"

namespace kvl::kit {

const std::vector<KitWord>& KitWords() {
  static const std::vector<KitWord> words = {
      // The interface (1006). The main menu and the login panel's quit and empty slot.
      {1006, 0, u"Park"},
      {1006, 2, u"Go online"},
      {1006, 3, u"Load park"},
      {1006, 4, u"Load a downloaded park"},
      {1006, 5, u"Start again"},
      {1006, 6, u"Publish park"},
      {1006, 7, u"Options"},
      {1006, 8, u"Quit"},
      {1006, 9, u"Do you want to quit?"},
      {1006, 10, u"Save park"},
      {1006, 11, u"Do you want to start again?"},
      {1006, 12, u"Back to the islands"},
      {1006, 78, u"Closed to young players"},
      // The list of all attractions: its headings.
      {1006, 82, u"Name"},
      {1006, 83, u"Customers"},
      {1006, 84, u"Profit"},
      {1006, 85, u"Excitement"},
      {1006, 86, u"Condition"},
      // The staff list: its headings and the happiness label.
      {1006, 100, u"Staff"},
      {1006, 101, u"Name"},
      {1006, 102, u"Job"},
      {1006, 103, u"Skill"},
      {1006, 104, u"Wage"},
      {1006, 105, u"Happiness"},
      {1006, 106, u"How happy the staff are"},
      {1006, 107, u"Handymen"},
      // The ride list: its headings, kinds and their help.
      {1006, 119, u"Rides"},
      {1006, 120, u"Shops"},
      {1006, 121, u"Sideshows"},
      {1006, 122, u"Features"},
      {1006, 123, u"Ride"},
      {1006, 124, u"Price"},
      {1006, 125, u"Flat rides"},
      {1006, 126, u"Coasters"},
      {1006, 127, u"Shops"},
      {1006, 128, u"Sideshows"},
      {1006, 129, u"Features"},
      {1006, 136, u"Build"},
      {1006, 138, u"Size"},
      {1006, 139, u"Balance"},
      {1006, 144, u"Sort by name"},
      {1006, 145, u"Sort by price"},
      {1006, 146, u"Sort by size"},
      // The loans panel: the lenders' headings and the summary.
      {1006, 170, u"Loans"},
      {1006, 172, u"Lender"},
      {1006, 173, u"Rate"},
      {1006, 174, u"Amount"},
      {1006, 175, u"Months"},
      {1006, 176, u"Each month"},
      {1006, 177, u"Owed"},
      {1006, 183, u"Park status"},
      // The save and load panels.
      {1006, 201, u"Save park"},
      {1006, 202, u"Load park"},
      {1006, 205, u"Do you want to save over this park?"},
      {1006, 206, u"Name your park"},
      {1006, 357, u"Borrowed"},
      {1006, 358, u"Paid back"},
      {1006, 359, u"Still owed"},
      {1006, 360, u"Interest"},
      {1006, 361, u"Each month"},
      {1006, 421, u"Empty slot"},
      {1006, 458, u"Balance $%{13}"},
      {1006, 459, u"Balance -$%{13}"},
      // Pointer help (1007).
      {1007, 1, u"Click to choose"},
      {1007, 2, u"Close"},
      {1007, 12, u"Scroll up"},
      {1007, 13, u"Scroll down"},
      {1007, 140, u"Show the rides"},
      {1007, 141, u"Show the shops"},
      {1007, 142, u"Show the sideshows"},
      {1007, 143, u"Show the features"},
      {1007, 148, u"Take a loan"},
      // What staff are doing (1005), the kinds of item (1017) and the lenders (1018).
      {1005, 0, u"Walking"},
      {1017, 0, u"Ride"},
      {1018, 0, u"Jungle Savings Bank"},
  };
  return words;
}

}  // namespace kvl::kit
