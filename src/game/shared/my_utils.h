#pragma once
#include <string>

namespace ty::MyUtils {
// "m:ss" for a duration in seconds: minutes, then seconds as two digits ("{0}:{1:00}").
std::string FormattedTime(float seconds);
}  // namespace ty::MyUtils
