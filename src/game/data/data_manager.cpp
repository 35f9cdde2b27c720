/*
 * Maps settings, flags, counters and per-id or per-mode values onto entries of the preference
 * store, with a default for entries not yet written. Plain values use a key field as it stands,
 * while keyed ones first build their key with IdKey, KeyWithId or KeyWithMode. Coins and consent
 * also raise an event on their channel before the write.
 */
#include "game/data/data_manager.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/store/store_system.h"

namespace ty {

// Scene content refers to the fields by these strings, so even the odd spellings have to stay as
// they are.
TY_REGISTER(DataManager) {
  t.Base<Component>();
  t.Field("coinsAmountChangeEvent", &DataManager::coinsAmountChangeEvent);
  t.Field("gpdrConsentChangedEvent", &DataManager::gpdrConsentChangedEvent);
  t.Field("ratedKey", &DataManager::ratedKey);
  t.Field("graphicsKey", &DataManager::graphicsKey);
  t.Field("fpsCapIndexKey", &DataManager::fpsCapIndexKey);
  t.Field("drawDistanceKey", &DataManager::drawDistanceKey);
  t.Field("volumeKey", &DataManager::volumeKey);
  t.Field("musicVolumeKey", &DataManager::musicVolumeKey);
  t.Field("achieventStatusKey", &DataManager::achieventStatusKey);
  t.Field("walkedDistanceKey", &DataManager::walkedDistanceKey);
  t.Field("carsExplodedKey", &DataManager::carsExplodedKey);
  t.Field("bombsExplodedKey", &DataManager::bombsExplodedKey);
  t.Field("trampolinesJumpedKey", &DataManager::trampolinesJumpedKey);
  t.Field("moneyKey", &DataManager::moneyKey);
  t.Field("effectsKey", &DataManager::effectsKey);
  t.Field("firstLaunchKey", &DataManager::firstLaunchKey);
  t.Field("firstGameKey", &DataManager::firstGameKey);
  t.Field("antiAliasingKey", &DataManager::antiAliasingKey);
  t.Field("cameraShakeKey", &DataManager::cameraShakeKey);
  t.Field("missionProgresskey", &DataManager::missionProgresskey);
  t.Field("missionsCompletedKey", &DataManager::missionsCompletedKey);
  t.Field("currentCharacterKey", &DataManager::currentCharacterKey);
  t.Field("askForRatingKey", &DataManager::askForRatingKey);
  t.Field("purchasableLockedKey", &DataManager::purchasableLockedKey);
  t.Field("gpdrConsentAskedKey", &DataManager::gpdrConsentAskedKey);
  t.Field("gpdrConsentResultKey", &DataManager::gpdrConsentResultKey);
  // The consent dialog's buttons write these from the scene content.
  t.Method("SetGpdrConsentAsked", &DataManager::SetGpdrConsentAsked);
  t.Method("SetGpdrConsent", &DataManager::SetGpdrConsent);
}

void DataManager::Awake() {
  Services::Offer(this, Services::kLastToWake);
  // The balance and the counters change all through play; their first writes find their entries.
  for (const std::string* key :
       {&moneyKey, &walkedDistanceKey, &carsExplodedKey, &bombsExplodedKey, &trampolinesJumpedKey})
    Prefs().Expect(*key);
  // The longest achievement key with the default base is 20 characters plus at most 11 for the id,
  // so 64 leaves room and IdKey need not allocate.
  idKey_.reserve(64);
  // "coins" in the run report, from the current manager only.
  if (Engine* e = Engine::Current())
    e->AddReport(this, [this](nlohmann::json& r) {
      // Each manager adds its own callback, so while two exist both run; the check lets only the
      // one Services finds write the entry.
      if (Services::Find<DataManager>() == this) r["coins"] = Money();
    });
}

// ---- helpers ----

std::string DataManager::KeyWithId(const std::string& base, int id) { return base + std::to_string(id); }

// The result refers to the shared buffer and holds only until the next call: use it at once and
// never keep two. The const getters cannot write the buffer and use KeyWithId instead.
const std::string& DataManager::IdKey(const std::string& base, int id) {
  // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room
  // and its error code needs no check.
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
  idKey_.assign(base);
  idKey_.append(digits, end);
  return idKey_;
}

// The key holds the mode's name and not its number, so reordering the enumeration keeps the saved
// values, while renaming a mode makes it start from the defaults.
std::string DataManager::KeyWithMode(const std::string& base, GameMode mode) {
  std::string_view name = EnumName(mode);
  // A value outside the enumeration keeps its own key rather than sharing another mode's.
  return name.empty() ? base + std::to_string(int(mode)) : base + std::string(name);
}

bool DataManager::GetBool(const std::string& key, bool def) const { return Prefs().GetInt(key, def ? 1 : 0) != 0; }

void DataManager::SetBool(const std::string& key, bool value) { Prefs().SetInt(key, value ? 1 : 0); }

// ---- coins and consent: announced before they are stored ----

int DataManager::Money() const {
  int coins = Prefs().GetInt(moneyKey, 0);
  if (coins < 0)
    Prefs().ReportOnce(moneyKey, fmt::format("The stored coin balance \"{}\" is negative ({})", moneyKey, coins));
  return coins;
}

void DataManager::AddMoney(int amount) {
  int sum = 0;
  // A sum can overflow only when both numbers have the same sign, so the sign of the amount tells
  // which end was passed: 2147483600 + 100 becomes INT_MAX.
  if (__builtin_add_overflow(Money(), amount, &sum)) sum = amount > 0 ? INT_MAX : INT_MIN;
  SetMoney(sum);
}

void DataManager::SetMoney(int value) {
  // Read before the event, which passes the old and the new amount together. The event is raised
  // even when the two are equal.
  int old = Money();
  if (AmountChangeEvent* ch = coinsAmountChangeEvent.Get()) ch->Event().Raise(old, value);
  else Log::Error("DataManager on \"{}\" has no coin channel", gameObject() ? gameObject()->Path() : "?");
  // The write happens even without a channel. It also comes after all listeners, so a balance that
  // a listener sets during the event is replaced by this value.
  Prefs().SetInt(moneyKey, value);
}

// Reads true until an answer is stored. Whether the question has been asked is a separate entry,
// GpdrConsentAsked, which SetGpdrConsent does not touch.
bool DataManager::GpdrConsent() const { return GetBool(gpdrConsentResultKey, true); }

void DataManager::SetGpdrConsent(bool value) {
  // Listeners must take the answer from the argument, because GpdrConsent() still returns the old
  // one during the event.
  if (GpdrConsentChangedEvent* ch = gpdrConsentChangedEvent.Get()) ch->Event().Raise(value);
  else Log::Error("DataManager on \"{}\" has no consent channel", gameObject() ? gameObject()->Path() : "?");
  SetBool(gpdrConsentResultKey, value);
}

// ---- settings ----

int DataManager::Graphics() const { return Prefs().GetInt(graphicsKey, 1); }
// The setters store what they are given without a range check, so an index outside the caller's
// list comes back unchanged at the next read.
void DataManager::SetGraphics(int value) { Prefs().SetInt(graphicsKey, value); }
int DataManager::FpsCapIndex() const { return Prefs().GetInt(fpsCapIndexKey, 1); }
void DataManager::SetFpsCapIndex(int value) { Prefs().SetInt(fpsCapIndexKey, value); }
float DataManager::DrawDistanceOffset() const { return Prefs().GetFloat(drawDistanceKey, 0); }
void DataManager::SetDrawDistanceOffset(float value) { Prefs().SetFloat(drawDistanceKey, value); }
// The two volumes start at different numbers, 100 here and 1 for the music, so one must not be
// used in place of the other.
float DataManager::Volume() const { return Prefs().GetFloat(volumeKey, 100); }
void DataManager::SetVolume(float value) { Prefs().SetFloat(volumeKey, value); }
float DataManager::MusicVolume() const { return Prefs().GetFloat(musicVolumeKey, 1); }
void DataManager::SetMusicVolume(float value) { Prefs().SetFloat(musicVolumeKey, value); }
bool DataManager::EffectsEnabled() const { return GetBool(effectsKey, false); }
void DataManager::SetEffectsEnabled(bool value) { SetBool(effectsKey, value); }
bool DataManager::CameraShakeEnabled() const { return GetBool(cameraShakeKey, true); }
void DataManager::SetCameraShakeEnabled(bool value) { SetBool(cameraShakeKey, value); }
bool DataManager::AntiAliasingEnabled() const { return GetBool(antiAliasingKey, false); }
void DataManager::SetAntiAliasingEnabled(bool value) { SetBool(antiAliasingKey, value); }

// ---- flags ----

bool DataManager::FirstLaunch() const { return GetBool(firstLaunchKey, true); }
// The flag reads true until false is stored here; reading it does not clear it, so the caller has
// to. FirstGame works the same way.
void DataManager::SetFirstLaunch(bool value) { SetBool(firstLaunchKey, value); }
bool DataManager::FirstGame() const { return GetBool(firstGameKey, true); }
void DataManager::SetFirstGame(bool value) { SetBool(firstGameKey, value); }
bool DataManager::Rated() const { return GetBool(ratedKey, false); }
void DataManager::SetRated(bool value) { SetBool(ratedKey, value); }
// Independent of Rated: setting either flag leaves the other alone.
bool DataManager::AskForRating() const { return GetBool(askForRatingKey, true); }
void DataManager::SetAskForRating(bool value) { SetBool(askForRatingKey, value); }
bool DataManager::GpdrConsentAsked() const { return GetBool(gpdrConsentAskedKey, false); }
void DataManager::SetGpdrConsentAsked(bool value) { SetBool(gpdrConsentAskedKey, value); }

// ---- counters ----

int DataManager::WalkedDistance() const { return Prefs().GetInt(walkedDistanceKey, 0); }
// The counter setters replace the total and do not add to it: the caller reads the count, adds its
// share and writes the sum back.
void DataManager::SetWalkedDistance(int value) { Prefs().SetInt(walkedDistanceKey, value); }
int DataManager::CarsExploded() const { return Prefs().GetInt(carsExplodedKey, 0); }
void DataManager::SetCarsExploded(int value) { Prefs().SetInt(carsExplodedKey, value); }
int DataManager::BombsExploded() const { return Prefs().GetInt(bombsExplodedKey, 0); }
void DataManager::SetBombsExploded(int value) { Prefs().SetInt(bombsExplodedKey, value); }
int DataManager::TrampolinesJumped() const { return Prefs().GetInt(trampolinesJumpedKey, 0); }
void DataManager::SetTrampolinesJumped(int value) { Prefs().SetInt(trampolinesJumpedKey, value); }

// ---- keyed values ----

bool DataManager::AchievementStatus(int achievementID) const {
  return GetBool(KeyWithId(achieventStatusKey, achievementID), false);
}
void DataManager::SaveAchievement(int achievementID, bool isComplete) {
  SetBool(IdKey(achieventStatusKey, achievementID), isComplete);
}
// Has to build the same key as SaveAchievement, or the entry prepared here would not be the one
// written later.
void DataManager::ExpectAchievement(int achievementID) { Prefs().Expect(IdKey(achieventStatusKey, achievementID)); }
// An id that was never stored reads as locked, so a new purchasable needs no entry of its own
// beforehand.
bool DataManager::PurchasableLocked(int id) const { return GetBool(KeyWithId(purchasableLockedKey, id), true); }
void DataManager::SetPurchasableLocked(int id, bool value) { SetBool(KeyWithId(purchasableLockedKey, id), value); }
int DataManager::MissionsProgress(GameMode gameMode) const {
  return Prefs().GetInt(KeyWithMode(missionProgresskey, gameMode), 0);
}
void DataManager::SaveMissionsProgress(int progress, GameMode gameMode) {
  Prefs().SetInt(KeyWithMode(missionProgresskey, gameMode), progress);
}
int DataManager::MissionsCompleted(GameMode gameMode) const {
  // The larger number wins. An older save with progress 4 and no count gives 4; a count of 10 with
  // progress back at 2 gives 10.
  return std::max(Prefs().GetInt(KeyWithMode(missionsCompletedKey, gameMode), 0), MissionsProgress(gameMode));
}
void DataManager::AddCompletedMission(GameMode gameMode) {
  // Starting from the combined value carries an older save over: progress 4 without a count stores
  // 5. Call this before saving the advanced progress; with progress already at 5 the same mission
  // would be counted twice and 6 stored.
  int done = MissionsCompleted(gameMode);
  // At INT_MAX the count stays put, since adding one would overflow a signed int.
  if (done < INT_MAX) Prefs().SetInt(KeyWithMode(missionsCompletedKey, gameMode), done + 1);
}
int DataManager::CurrentCharacterIndex(GameMode gameMode) const {
  // Each mode remembers its own character, and a mode without a stored choice gets index 0.
  return Prefs().GetInt(KeyWithMode(currentCharacterKey, gameMode), 0);
}
void DataManager::SetCurrentCharacter(int characterIndex, GameMode gameMode) {
  Prefs().SetInt(KeyWithMode(currentCharacterKey, gameMode), characterIndex);
}

}  // namespace ty
