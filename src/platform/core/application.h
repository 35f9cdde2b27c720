#pragma once
// What the build knows of the application: the product name players see (the window's title, the
// menu's title) and the version.
#include <string_view>

namespace ty::Application {

std::string_view ProductName();
std::string_view Version();

}  // namespace ty::Application
