#include "platform/core/application.h"

// Both are given by the build (CMakeLists.txt).
namespace ty::Application {

std::string_view ProductName() { return TY_PRODUCT_NAME; }
std::string_view Version() { return TY_VERSION; }

}  // namespace ty::Application
