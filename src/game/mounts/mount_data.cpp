/*
 * Registers a mount's name and its two templates on top of PurchasableObject's own registration.
 */
#include "game/mounts/mount_data.h"

namespace ty {

TY_REGISTER(MountData) {
  t.Base<PurchasableObject>();
  t.Field("mountName", &MountData::mountName);
  t.Field("mountTemplate", &MountData::mountTemplate);
  t.Field("mountShowcaseTemplate", &MountData::mountShowcaseTemplate);
}

}  // namespace ty
