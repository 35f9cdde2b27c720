/*
 * Runs the screen on which the player browses mounts, buys locked ones and rides open ones. The
 * base menu swaps panels and keeps the index in range; the mount menu adds the pause, a camera of
 * its own, the model on the stand and the spawning. Display, purchase and spawning all work from
 * currentSelection, so the mount on the stand is the one that gets bought or ridden. Purchase is
 * the fork: an open mount closes the screen and spawns, a locked one goes to the purchase manager,
 * whose answer comes back through callbacks. A mount named at launch skips the screen and goes
 * straight to spawning.
 */
#include "game/mounts/selection_menu.h"

#include <cctype>

#include <fmt/format.h>

#include "game/mounts/mount_data.h"
#include "game/player/mount.h"
#include "game/player/player.h"
#include "game/services/ads_manager.h"
#include "game/services/purchasable_object.h"
#include "game/services/rewarded_ads_manager.h"
#include "game/ui/notifications.h"
#include "platform/ads/ads.h"
#include "platform/app/runtime.h"
#include "platform/character/third_person_camera.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(SelectionMenu) {
  t.Base<Component>();
  t.Field("selectionPanel", &SelectionMenu::selectionPanel);
  t.Field("panelsToHide", &SelectionMenu::panelsToHide);
  t.Field("lenght", &SelectionMenu::lenght);
  t.Field("currentSelection", &SelectionMenu::currentSelection);
  t.Method("ShowSelection", &SelectionMenu::ShowSelection);
  t.Method("CloseSelection", &SelectionMenu::CloseSelection);
  t.Method("ChangeSelection", &SelectionMenu::ChangeSelection);
  t.Method("Purchase", &SelectionMenu::Purchase);
  t.Method("UseSelected", &SelectionMenu::UseSelected);
  t.Method("UnlockViaAd", &SelectionMenu::UnlockViaAd);
}

TY_REGISTER(MountSelection) {
  t.Base<SelectionMenu>();
  t.Field("player", &MountSelection::player);
  t.Field("mounts", &MountSelection::mounts);
  t.Field("selectionCameraObject", &MountSelection::selectionCameraObject);
  t.Field("purchaseManager", &MountSelection::purchaseManager);
  t.Field("spawnPoint", &MountSelection::spawnPoint);
  t.Field("mountStateText", &MountSelection::mountStateText);
  t.Field("confirmationButtonText", &MountSelection::confirmationButtonText);
  t.Field("objectsToEnable", &MountSelection::objectsToEnable);
  t.Method("DisplayMount", &MountSelection::DisplayMount);
  t.Method("PurchaseSuccessful", &MountSelection::PurchaseSuccessful);
  t.Method("PurchaseFailed", &MountSelection::PurchaseFailed);
  t.Method("SpawnMount", &MountSelection::SpawnMount);
}

TY_REGISTER(MountSelectionPanel) { t.Base<Panel>(); }

// ---- SelectionMenu ----------------------------------------------------------------------------

void SelectionMenu::ShowSelection() {
  if (Panel* p = selectionPanel.Get()) p->ShowPanel();
  for (auto& p : panelsToHide)
    if (Panel* panel = p.Get()) panel->HidePanel();
}

void SelectionMenu::CloseSelection() {
  if (Panel* p = selectionPanel.Get()) p->HidePanel();
  // Shows every listed panel, including one that was not up when the selection opened.
  for (auto& p : panelsToHide)
    if (Panel* panel = p.Get()) panel->ShowPanel();
}

void SelectionMenu::ChangeSelection(int change) {
  int index = currentSelection + change;
  // No wrapping: with a lenght of 5, a step of +1 from index 4 is refused. A lenght of 0 refuses
  // every step.
  if (index < 0 || index >= lenght) return;
  currentSelection = index;
}

void SelectionMenu::UnlockViaAd() {
  RewardedAdsManager* ads = Services::Get<RewardedAdsManager>(this);
  if (!ads) return;
  // The callback is put in place before the video is asked for, so it is there whenever the video
  // ends. It holds a Ref because the menu may be gone by then.
  ads->currentCallback = [menu = Ref<SelectionMenu>(this)] {
    if (SelectionMenu* m = menu.Get()) m->AdCallback();
  };
  ads::AdsService::Of(Engine::Get()).Show(ads::AdType::RewardedVideo);
}

// ---- MountSelection ---------------------------------------------------------------------------

namespace {

// Compares without regard to case, so the name given at launch can be typed in either. The casts
// matter: std::tolower is undefined for negative values, which a plain char can hold for bytes
// above 127.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool rideApplied = false;  // --ride spawns its mount once per process, in the first play scene

void SetText(const Ref<ui::Text>& label, const std::string& text) {
  if (ui::Text* t = label.Get()) t->SetText(text);
}

}  // namespace

void MountSelection::Awake() {
  // Without a mount the report says so; a ridden mount reports itself over this.
  Engine::Get().AddReport(this, [](nlohmann::json& r) {
    // The check makes the order of reports irrelevant: a mount that has already reported is not
    // overwritten with null.
    if (!r.contains("mount")) r["mount"] = nullptr;
  });
}

void MountSelection::Start() {
  // Stepping is limited by lenght, while DisplayMount and Selected check the mounts list itself,
  // so the two have to agree.
  SetLength(int(mounts.size()));
  const std::string& ride = Launch().ride;
  if (ride.empty() || rideApplied) return;
  // Set before the search, so a name that matches nothing is logged in the first scene only and
  // not again in later ones.
  rideApplied = true;
  std::string known;
  for (size_t i = 0; i < mounts.size(); ++i) {
    MountData* m = mounts[i].Get();
    if (!m) continue;
    if (SameName(m->MountName(), ride)) {
      // Ridden for this run only: unlocked in memory, nothing stored.
      m->locked = false;
      StartSequence(RideOnLaunch(int(i)));
      return;
    }
    // Gathers the names passed over; the list is complete only when the loop ends without a match,
    // which is the one case that prints it.
    known += (known.empty() ? "" : ", ") + m->MountName();
  }
  Log::Error("--ride \"{}\": the mounts are {}", ride, known.empty() ? "none" : known);
}

Sequence MountSelection::RideOnLaunch(int index) {
  // After every first frame: the mode has put the player at its spawn point.
  co_await NextFrame{};
  currentSelection = index;
  // Spawns directly instead of through UseSelected, since no screen is open that would need
  // closing.
  SpawnMount();
}

// Null for an index outside the list and for an empty slot, so callers have to check the result.
MountData* MountSelection::Selected() const {
  if (currentSelection < 0 || currentSelection >= int(mounts.size())) return nullptr;
  return mounts[size_t(currentSelection)].Get();
}

void MountSelection::ShowSelection() {
  SelectionMenu::ShowSelection();
  for (auto& o : objectsToEnable)
    if (GameObject* go = o.Get()) go->SetActive(true);
  // Game time stands still until CloseSelection, which sets the scale to 1 and not to an earlier
  // value.
  Time::SetTimeScale(0);
  if (GameObject* cam = selectionCameraObject.Get()) cam->SetActive(true);
  if (ThirdPersonCamera* tpc = Services::Find<ThirdPersonCamera>()) tpc->gameObject()->SetActive(false);
  // Uses the index as it was left, so reopening the screen shows the mount last looked at.
  DisplayMount(currentSelection);
}

void MountSelection::CloseSelection() {
  SelectionMenu::CloseSelection();
  for (auto& o : objectsToEnable)
    if (GameObject* go = o.Get()) go->SetActive(false);
  Time::SetTimeScale(1);
  if (GameObject* cam = selectionCameraObject.Get()) cam->SetActive(false);
  if (ThirdPersonCamera* tpc = Services::Find<ThirdPersonCamera>()) tpc->gameObject()->SetActive(true);
  // The model is built anew by DisplayMount on the next opening, so none is kept while the screen
  // is closed.
  if (GameObject* showcase = currentShowcaseMount.Get()) Destroy(showcase);
  currentShowcaseMount.Reset();
}

void MountSelection::ChangeSelection(int change) {
  int index = currentSelection + change;
  if (index < 0 || index >= lenght) return;
  currentSelection = index;
  // A step of 0 keeps the model on the stand instead of destroying it and building the same one
  // again.
  if (change != 0) DisplayMount(index);
}

void MountSelection::DisplayMount(int index) {
  // An empty slot returns here too, leaving the previous model and both labels on show.
  if (index < 0 || index >= int(mounts.size()) || !mounts[size_t(index)]) return;
  MountData* m = mounts[size_t(index)].Get();
  if (GameObject* old = currentShowcaseMount.Get()) {
    old->SetActive(false);  // gone now, not at the end of the frame
    Destroy(old);
  }
  // Cleared before the new model is made: with no stand or no showcase template the stand stays
  // empty, though the labels below still change.
  currentShowcaseMount.Reset();
  if (Transform* stand = spawnPoint.Get(); stand && m->MountShowcaseTemplate())
    currentShowcaseMount =
        Ref<GameObject>(Instantiate(m->MountShowcaseTemplate(), stand->Position(), stand->Rotation(), stand));
  // The button's label follows the same lock test that Purchase makes, so "Mount" rides and a
  // price buys.
  if (!m->Locked()) {
    SetText(mountStateText, m->MountName());
    SetText(confirmationButtonText, "Mount");
  } else {
    SetText(mountStateText, "Locked");
    SetText(confirmationButtonText, fmt::format("{0} {1} ", m->Price(), kCoinSprite));
  }
}

void MountSelection::Purchase() {
  MountData* m = Selected();
  if (!m) return;
  if (!m->Locked()) {
    UseSelected();
    return;
  }
  PurchaseManager* pm = purchaseManager.Get();
  if (!pm) {
    Log::Error("{}: the mount selection has no purchase manager", gameObject()->Path());
    return;
  }
  // Both callbacks hold a Ref, so an answer that comes after this menu is gone does nothing.
  Ref<MountSelection> self(this);
  pm->Purchase(
      m,
      [self] {
        if (MountSelection* s = self.Get()) s->PurchaseSuccessful();
      },
      [self] {
        if (MountSelection* s = self.Get()) s->PurchaseFailed();
      });
}

// Does not spawn. DisplayMount reads the lock again, and once the mount is open the button says
// "Mount"; riding it takes another press.
void MountSelection::PurchaseSuccessful() { DisplayMount(currentSelection); }

void MountSelection::PurchaseFailed() {
  if (NotificationSystem* n = Services::Get<NotificationSystem>(this))
    n->ShowNotification(fmt::format("Not Enough {}", kCoinSprite), 1, false);
}

void MountSelection::UseSelected() {
  // Closing comes first, so the clock runs and the play camera is back before the mount appears.
  CloseSelection();
  SpawnMount();
}

// Does not test the lock: Purchase does that before coming here, and the launch ride unlocks its
// mount beforehand.
void MountSelection::SpawnMount() {
  Player* p = player.Get();
  if (!p) {
    Log::Error("{}: the mount selection has no player", gameObject()->Path());
    return;
  }
  // The old mount goes before the new one is looked up, so a failure further down leaves the
  // player on foot. The player gets off before the mount is destroyed.
  if (Mount* old = currentMount.Get()) {
    old->UnmountPlayer(p);
    Destroy(old->gameObject());
  }
  currentMount.Reset();
  MountData* m = Selected();
  GameObject* tmpl = m ? m->Template() : nullptr;
  if (!tmpl) {
    Log::Error("{}: mount {} has no template to spawn", gameObject()->Path(), currentSelection);
    return;
  }
  // Out of a cannon or off a pole first, so the mount appears where the player comes out, not
  // inside the prop.
  p->LeaveCurrentProp();
  Transform* at = p->transform();
  Vec3 forward = at->Forward();
  // Only the heading is kept, so the mount stands level even if the player is tilted: a forward of
  // (0, 0.6, 0.8) becomes (0, 0, 1).
  forward.y = 0;
  // A player facing straight up or down has almost no heading left, and normalising that would
  // divide by nearly zero. The limit is on the squared length, so it takes effect at a length of
  // 0.001 and below.
  Quat facing = SqrMagnitude(forward) > 1e-6f ? LookRotation(Normalized(forward)) : QuatIdentity();
  GameObject* spawned = Instantiate(tmpl, at->Position(), facing);
  Mount* mount = spawned ? spawned->GetComponent<Mount>() : nullptr;
  if (!mount) {
    Log::Error("{}: the template of {} carries no Mount", gameObject()->Path(), m->MountName());
    // The spawned object is removed again, or it would stay in the scene with nothing referring to
    // it.
    if (spawned) Destroy(spawned);
    return;
  }
  currentMount = Ref<Mount>(mount);
  mount->MountPlayer(p);
}

// ---- MountSelectionPanel ----------------------------------------------------------------------

void MountSelectionPanel::ShowPanel() {
  Panel::ShowPanel();
  // Scenes may go without adverts.
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->ShowBanner(kTopBanner);
}

// The banner is tied to this panel instead of to CloseSelection, so it comes and goes with the
// panel's own show and hide calls.
void MountSelectionPanel::HidePanel() {
  Panel::HidePanel();
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->HideBanner();
}

}  // namespace ty
