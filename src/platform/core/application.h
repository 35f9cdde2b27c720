#pragma once
// What the build knows of the application: the product name players see (the window's title, the
// menu's title), the version, and the identifier the app stores know it by.
#include <string_view>

namespace ty::Application {

std::string_view ProductName();
std::string_view Version();
// The store identifier ("com.tumbleyard.game"): this game's page in the app store, and the one app
// the game never promotes.
std::string_view Identifier();

}  // namespace ty::Application
