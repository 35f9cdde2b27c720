/*
 * Ties each object to a shared life block, nulled at destruction.
 */
#include "platform/core/object.h"

namespace ty {
Object::Object() : life_(std::make_shared<Life>(Life{this})) {}
Object::~Object() { life_->ptr = nullptr; }
}  // namespace ty
