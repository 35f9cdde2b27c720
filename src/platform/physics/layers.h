#pragma once
// The physics layers: one table of names and indices. An object lies on one layer (0..31); contacts
// filter by pairs of layers, queries and ground checks by masks of layers.
//
// Content names them: an object's "layer": "Player"; a mask as a list of names, ["Buildable"], or as
// every layer but some, {"allBut": ["Player", "Mount"]}; the collision matrix's ignored pairs as
// [["BodyPart", "Mount"], ...]. A bare number is refused, so that a file never says "9" where it
// means the mount. Code uses the constants below.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ty {

class LoadContext;
class SaveContext;
class CloneContext;

namespace Layers {
inline constexpr int kDefault = 0;     // everything not listed below; ending a flight on it is a landing
inline constexpr int kPlayer = 8;      // the character's capsule
inline constexpr int kMount = 9;       // a mount's capsule
inline constexpr int kBodyPart = 10;   // the character's ragdoll limbs
inline constexpr int kMountPart = 11;  // a mount's limbs
inline constexpr int kBuildable = 22;  // the ground and what build mode builds on; a landing too
inline constexpr int kWorldEdge = 23;  // the walls at the end of the world: limp bodies stay in, walkers fall off
inline constexpr int kCount = 32;

constexpr int Bit(int layer) { return 1 << layer; }
// The characters and mounts, standing and limp: what a ground check or the camera looks past.
inline constexpr int kCharacters = Bit(kPlayer) | Bit(kMount) | Bit(kBodyPart) | Bit(kMountPart);

struct Named {
  std::string_view name;
  int index;
};
// The table content reads, in index order.
inline constexpr Named kNamed[] = {
    {"Default", kDefault},     {"Player", kPlayer},       {"Mount", kMount},         {"BodyPart", kBodyPart},
    {"MountPart", kMountPart}, {"Buildable", kBuildable}, {"WorldEdge", kWorldEdge},
};

// The index of a named layer, or -1.
int IndexOf(std::string_view name);
// The name of a layer, or "" for an index the table does not name.
std::string_view NameOf(int layer);
// "Default, Player, ...": for error lines.
std::string AllNames();

// A layer as content gives it (a name): the index, or -1 with the reason in `why`.
int Parse(const nlohmann::json& j, std::string* why);
// A layer as content writes it: its name, or the index where the table has none.
nlohmann::json Write(int layer);
}  // namespace Layers

// A layer mask field in content: a list of names, or {"allBut": [names]} (see above).
struct LayerMaskField {
  static void Read(int& mask, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Write(const int& mask, SaveContext&);
  static void Copy(int& d, const int& s, CloneContext&) { d = s; }
};

// The ignored pairs of the collision matrix: [["A", "B"], ...].
struct LayerPairsField {
  static void Read(std::vector<std::vector<int>>& pairs, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Write(const std::vector<std::vector<int>>& pairs, SaveContext&);
  static void Copy(std::vector<std::vector<int>>& d, const std::vector<std::vector<int>>& s, CloneContext&) { d = s; }
};

}  // namespace ty
