#pragma once
// Every value the game keeps between runs, read from and written to the preference store on each call
// (nothing is cached; the store decides when it reaches the disk). Booleans are stored as 1 and 0 and
// any non-zero integer reads as true. Keyed values append a decimal id or a mode name to a base key.
//
// The key texts are fields so the scene content could change them, but every scene shares one store:
// keep the texts below.
#include <string>

#include "game/shared/game_events.h"
#include "game/shared/game_mode_data.h"
#include "platform/core/gameobject.h"

namespace ty {

// A scene service (Services, the last to wake: each scene brings its own).
class DataManager : public Component {
  TY_OBJECT(DataManager)
 public:
  Ref<AmountChangeEvent> coinsAmountChangeEvent;
  Ref<GpdrConsentChangedEvent> gpdrConsentChangedEvent;
  std::string ratedKey = "RatedKey";
  std::string graphicsKey = "GraphicsKey";
  std::string fpsCapIndexKey = "FpsCapIndexKey";
  std::string drawDistanceKey = "DrawDistanceKey";
  std::string volumeKey = "VolumeKey";
  std::string musicVolumeKey = "MusicVolumeKey";
  std::string achieventStatusKey = "AchievementStatusKey";
  std::string walkedDistanceKey = "WalkedDistanceKey";
  std::string carsExplodedKey = "carsExplodedKey";
  std::string bombsExplodedKey = "bombsExplodedKey";
  std::string trampolinesJumpedKey = "trampolinesJumpedKey";
  std::string moneyKey = "moneyKey";
  std::string effectsKey = "effectsKey";
  std::string firstLaunchKey = "firstLaunchKey";
  std::string firstGameKey = "firstGameKey";
  std::string antiAliasingKey = "antiAliasingKey";
  std::string cameraShakeKey = "cameraShakeKey";
  std::string missionProgresskey = "missionProgressKey";
  std::string missionsCompletedKey = "missionsCompletedKey";
  std::string currentCharacterKey = "currentCharacterKey";
  std::string askForRatingKey = "askForRating";
  std::string purchasableLockedKey = "purchasableLockedKey";
  std::string gpdrConsentAskedKey = "gpdrConsentAskedKey";
  std::string gpdrConsentResultKey = "gpdrConsentResultKey";

  // Coins. Setting announces (stored amount, new amount) on the coin channel before storing, so a
  // listener still reads the old balance. Neither clamped nor checked: spenders check the balance.
  // A negative balance in the store is reported once (and kept as it is).
  int Money() const;
  void SetMoney(int value);
  // Money = Money + amount, saturating at the ends of the int range instead of wrapping round.
  void AddMoney(int amount);

  int Graphics() const;  // quality level index
  void SetGraphics(int value);
  int FpsCapIndex() const;
  void SetFpsCapIndex(int value);
  float DrawDistanceOffset() const;
  void SetDrawDistanceOffset(float value);
  float Volume() const;
  void SetVolume(float value);
  float MusicVolume() const;
  void SetMusicVolume(float value);
  bool EffectsEnabled() const;
  void SetEffectsEnabled(bool value);
  bool AntiAliasingEnabled() const;
  void SetAntiAliasingEnabled(bool value);
  bool CameraShakeEnabled() const;  // on for a fresh installation
  void SetCameraShakeEnabled(bool value);
  bool FirstLaunch() const;
  void SetFirstLaunch(bool value);
  bool FirstGame() const;
  void SetFirstGame(bool value);
  bool Rated() const;
  void SetRated(bool value);
  bool AskForRating() const;
  void SetAskForRating(bool value);
  bool GpdrConsentAsked() const;
  void SetGpdrConsentAsked(bool value);
  // The advertising consent answer. Setting announces the new value on the consent channel, then stores it.
  bool GpdrConsent() const;
  void SetGpdrConsent(bool value);

  int WalkedDistance() const;
  void SetWalkedDistance(int value);
  int CarsExploded() const;
  void SetCarsExploded(int value);
  int BombsExploded() const;
  void SetBombsExploded(int value);
  int TrampolinesJumped() const;
  void SetTrampolinesJumped(int value);

  bool AchievementStatus(int achievementID) const;
  void SaveAchievement(int achievementID, bool isComplete);
  bool PurchasableLocked(int id) const;  // locked until bought
  void SetPurchasableLocked(int id, bool value);
  int MissionsProgress(GameMode gameMode) const;
  void SaveMissionsProgress(int progress, GameMode gameMode);
  // Every mission of the mode completed so far, rounds of the list after the first included (the
  // progress index starts again at the first mission). Saves from before this count read their
  // progress.
  int MissionsCompleted(GameMode gameMode) const;
  void AddCompletedMission(GameMode gameMode);
  int CurrentCharacterIndex(GameMode gameMode) const;
  void SetCurrentCharacter(int characterIndex, GameMode gameMode);

  // Base key + decimal id ("AchievementStatusKey3"); base key + mode name ("missionProgressKeyAction").
  static std::string KeyWithId(const std::string& base, int id);
  static std::string KeyWithMode(const std::string& base, GameMode mode);

  void Awake() override;
  // The achievement's status key is written when it completes, mid-flight: its entry in the store
  // is made when the achievement loads.
  void ExpectAchievement(int achievementID);

 private:
  bool GetBool(const std::string& key, bool def) const;
  void SetBool(const std::string& key, bool value);
  // KeyWithId written into `idKey_`, whose room is kept: writes in play build no new string.
  const std::string& IdKey(const std::string& base, int id);
  std::string idKey_;
};

}  // namespace ty
