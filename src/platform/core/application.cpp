#include "platform/core/application.h"

// All three are given by the build (CMakeLists.txt).
namespace ty::Application {

std::string_view ProductName() { return TY_PRODUCT_NAME; }
std::string_view Version() { return TY_VERSION; }
std::string_view Identifier() { return TY_APP_IDENTIFIER; }

}  // namespace ty::Application
