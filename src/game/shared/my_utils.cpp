#include "game/shared/my_utils.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace ty::MyUtils {

std::string FormattedTime(float seconds) {
  // A clock that never started (NaN) or ran away (inf) reads as zero rather than undefined.
  if (!std::isfinite(seconds) || std::abs(seconds) > 2e9f) seconds = 0;
  int whole = int(seconds);  // towards zero
  int minutes = whole / 60;
  int rest = whole % 60;
  if (rest < 0) return fmt::format("{}:-{:02}", minutes, -rest);
  return fmt::format("{}:{:02}", minutes, rest);
}

}  // namespace ty::MyUtils
