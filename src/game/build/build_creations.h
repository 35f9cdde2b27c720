#pragma once
// Keeping a creation: Save writes the props placed in the scene (template name, position, rotation)
// to a creation file in the data folder; Load puts the file's props back in place of the ones placed
// now. A missing, foreign or broken file gives a message and changes nothing; a prop whose template
// this game does not know is skipped with one error line, and so are props piled inside others. Save
// writes nothing Load would refuse. The preview of a placement under way is neither saved nor touched.
#include <string>

#include "game/build/creation_file.h"
#include "game/build/prop_item.h"
#include "platform/core/gameobject.h"

namespace ty {

class BuildCreations : public Component {
  TY_OBJECT(BuildCreations)
 public:
  static constexpr float kMessageSeconds = 2.5f;

  // ---- level content ----
  Ref<PropInventory> propsInventory;  // the props a creation can name
  std::string fileName = "creation.json";

  // ---- state ----
  std::string lastMessage;  // what the player was told last

  void Awake() override;
  void SaveCreation();
  void LoadCreation();
  // The creation file: fileName in the data folder (--data-dir, or the default one).
  std::string FilePath() const;

  // The props placed in the scene now, as a creation.
  Creation Current() const;
  static size_t PlacedCount(Scene* scene);
  // Whether one more prop may be placed: a creation holds at most Creation::kMaxProps, and a player
  // who has placed as many is told so.
  bool RoomForAnotherProp();
  // Tells the player (and the run report) `message`.
  void Tell(const std::string& message);
};

}  // namespace ty
