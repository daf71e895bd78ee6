#include "tests/kit/kit_words.h"

namespace kvl::kit {

const std::vector<KitWord>& KitWords() {
  static const std::vector<KitWord> words = {
      // The interface (1006): the login panel and its questions.
      {1006, 8, u"Quit"},
      {1006, 9, u"Do you want to quit?"},
      {1006, 421, u"Empty slot"},
  };
  return words;
}

}  // namespace kvl::kit
