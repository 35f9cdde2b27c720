// The character skins. A skin's figure is shown on the customisation's stand, and the playing
// character takes its look from it: the colour of every part, and its extra parts (marked with
// SkinPart), which are added to the character and taken off again for the next skin.
#include "skins.h"

#include <cctype>

#include "figure_json.h"

namespace gen {

namespace {

// Turns a table of skin designs into one JSON template per skin. Each design pairs a palette with
// extra parts keyed by bone name. The palette goes into Humanoid() to make the figure, and
// BuildBone() then builds that figure from its first bone, calling back so that the extras join
// the children of their bones. The result is a list of paths and JSON in table order; nothing is
// written to disk here and the skins share no state.
struct Extra {
  // Has to equal a Bone::name exactly: a name that matches no bone drops the part without an
  // error.
  std::string bone;  // the bone it hangs on, beside the bone's own mesh
  std::string name;  // "<Something>Mesh"
  std::string mesh;  // Box, Sphere, Capsule, Cylinder
  // Relative to the bone, as the part becomes its child; the rotation is in Euler degrees.
  Vec3 position{0}, rotation{0}, scale{1};
  ty::Color color{1, 1, 1, 1};
  bool lit = true;
};

// The order of the extras is the order in which they are added to a bone's children.
struct SkinDesign {
  std::string name;
  HumanPalette palette;
  std::vector<Extra> extras;
};

// A new skin needs only another entry here; its file and object names follow from its name.
std::vector<SkinDesign> Skins() {
  std::vector<SkinDesign> out;
  const ty::Color hair{0.36f, 0.22f, 0.12f};
  out.push_back({"Classic",
                 HumanPalette{},
                 {{"Head", "HairMesh", "Sphere", {0, 0.165f, -0.012f}, {-8, 0, 0}, {0.255f, 0.15f, 0.26f}, hair},
                  {"Head", "FringeMesh", "Box", {0, 0.205f, 0.085f}, {-30, 0, 0}, {0.17f, 0.04f, 0.06f}, hair}}});

  HumanPalette cowboy;
  // Sleeves copied the default shirt when the palette was constructed, so they don't follow a
  // later change. Setting the shirt alone would leave blue upper arms (0.2, 0.5, 0.9) on a red
  // shirt.
  cowboy.shirt = cowboy.sleeves = {0.72f, 0.2f, 0.16f};
  cowboy.trousers = {0.25f, 0.38f, 0.62f};
  cowboy.shoes = {0.4f, 0.24f, 0.12f};
  const ty::Color hat{0.55f, 0.36f, 0.18f};
  out.push_back(
      {"Cowboy",
       cowboy,
       {{"Head", "HatBrimMesh", "Cylinder", {0, 0.2f, 0.01f}, {-4, 0, 0}, {0.46f, 0.012f, 0.46f}, hat},
        {"Head", "MoustacheMesh", "Box", {0, 0.08f, 0.115f}, {15, 0, 0}, {0.075f, 0.016f, 0.02f}, {0.3f, 0.18f, 0.1f}},
        {"Head", "HatCrownMesh", "Cylinder", {0, 0.27f, 0.0f}, {-4, 0, 0}, {0.25f, 0.065f, 0.25f}, hat},
        {"Chest", "ScarfMesh", "Cylinder", {0, 0.25f, 0}, {}, {0.2f, 0.03f, 0.2f}, {0.95f, 0.85f, 0.2f}}}});

  HumanPalette astronaut;
  astronaut.shirt = astronaut.sleeves = astronaut.trousers = {0.94f, 0.94f, 0.92f};
  astronaut.shoes = {0.45f, 0.46f, 0.5f};
  // The helmet's alpha of 0.35 makes ExtraObject() mark it transparent, so the head inside stays
  // visible.
  out.push_back(
      {"Astronaut",
       astronaut,
       {{"Head", "HelmetMesh", "Sphere", {0, 0.11f, 0.015f}, {}, {0.36f, 0.36f, 0.36f}, {0.7f, 0.85f, 1, 0.35f}},
        {"Head", "HelmetRingMesh", "Cylinder", {0, -0.04f, 0.0f}, {}, {0.26f, 0.03f, 0.26f}, {0.9f, 0.5f, 0.15f}},
        {"Chest", "BadgeMesh", "Box", {0.09f, 0.18f, 0.1f}, {}, {0.08f, 0.05f, 0.02f}, {0.2f, 0.35f, 0.85f}},
        {"Chest", "LifePackMesh", "Box", {0, 0.12f, -0.14f}, {}, {0.27f, 0.3f, 0.11f}, {0.82f, 0.83f, 0.85f}}}});

  HumanPalette ninja;
  ninja.shirt = ninja.sleeves = ninja.trousers = ninja.head = {0.1f, 0.1f, 0.12f};
  ninja.shoes = {0.06f, 0.06f, 0.07f};
  // The nose took its colour from the default head, so changing the head above did not reach it.
  // The palette's skin is left alone, and the eye slit below uses it.
  ninja.mouth = ninja.nose = ninja.brows = ninja.head;  // under the mask: only the eyes show
  const ty::Color red{0.85f, 0.1f, 0.12f};
  out.push_back({"Ninja",
                 ninja,
                 {{"Head", "EyeSlitMesh", "Box", {0, 0.135f, 0.095f}, {}, {0.2f, 0.045f, 0.06f}, ninja.skin},
                  {"Head", "HeadbandMesh", "Cylinder", {0, 0.185f, 0.01f}, {}, {0.255f, 0.022f, 0.255f}, red},
                  {"Head", "HeadbandTailMesh", "Box", {0.03f, 0.17f, -0.16f}, {35, 15, 0}, {0.05f, 0.02f, 0.14f}, red},
                  {"Hips", "BeltMesh", "Cylinder", {0, 0.06f, 0}, {}, {0.33f, 0.03f, 0.23f}, red}}});

  HumanPalette robot;
  robot.shirt = robot.sleeves = robot.head = {0.62f, 0.64f, 0.68f};
  robot.trousers = {0.42f, 0.44f, 0.48f};
  robot.shoes = {0.25f, 0.26f, 0.28f};
  robot.skin = {0.5f, 0.52f, 0.56f};
  robot.nose = robot.brows = robot.head;
  robot.mouth = {0.22f, 0.23f, 0.26f};  // a speaker grille
  // A variable of its own so that lit can be cleared first: the list below copies it, and a change
  // after that would not reach the design.
  Extra visor{"Head", "VisorMesh", "Box", {0, 0.13f, 0.1f}, {}, {0.2f, 0.06f, 0.05f}, {0.2f, 0.9f, 1}};
  visor.lit = false;
  Extra tip{"Head", "AntennaTipMesh", "Sphere", {0, 0.36f, 0}, {}, {0.06f, 0.06f, 0.06f}, {1, 0.2f, 0.15f}};
  tip.lit = false;
  out.push_back({"Robot",
                 robot,
                 {visor,
                  {"Head", "AntennaMesh", "Cylinder", {0, 0.28f, 0}, {}, {0.02f, 0.06f, 0.02f}, {0.3f, 0.3f, 0.32f}},
                  tip,
                  {"Chest", "PanelMesh", "Box", {0, 0.13f, 0.1f}, {}, {0.2f, 0.12f, 0.02f}, {0.3f, 0.32f, 0.36f}},
                  {"Head",
                   "LeftBoltMesh",
                   "Cylinder",
                   {-0.125f, 0.11f, 0.01f},
                   {0, 0, 90},
                   {0.06f, 0.02f, 0.06f},
                   {0.85f, 0.55f, 0.15f}},
                  {"Head",
                   "RightBoltMesh",
                   "Cylinder",
                   {0.125f, 0.11f, 0.01f},
                   {0, 0, 90},
                   {0.06f, 0.02f, 0.06f},
                   {0.85f, 0.55f, 0.15f}}}});
  return out;
}

// Optional keys are written only when they matter: lit when false, transparent when alpha is below
// 1, rotation when not zero. SkinPart has no fields; its presence is the mark.
json ExtraObject(const Extra& e) {
  json material = {{"color", Col(e.color)}};
  if (!e.lit) material["lit"] = false;
  if (e.color.a < 1) material["transparent"] = true;
  json o = {
      {"name", e.name},
      {"position", V(e.position)},
      {"scale", V(e.scale)},
      {"components",
       {{{"type", "MeshRenderer"}, {"fields", {{"mesh", e.mesh}, {"material", material}}}}, {{"type", "SkinPart"}}}}};
  if (e.rotation != Vec3(0)) o["rotation"] = V(e.rotation);
  return o;
}

json SkinTemplate(const SkinDesign& s) {
  Figure f = Humanoid(s.palette);
  BuildOptions o;
  o.physics = false;
  // Holds the design by reference, which is enough because BuildBone() runs before this function
  // returns. One bone may receive several parts: the astronaut's head gets both helmet and ring.
  o.extra = [&s](const Bone& b, json& children) {
    for (const Extra& e : s.extras)
      if (e.bone == b.name) children.push_back(ExtraObject(e));
  };
  // Relies on the root being the first bone, and on the figure having at least one.
  json hips = BuildBone(f, f.bones.front(), o);
  // Idle on the real clock: the customisation stops game time while it shows the figure.
  json root = {{"name", s.name + "Skin"},
               {"components",
                {{{"type", "Animator"},
                  {"fields", {{"controller", "@assets/humanoid_animator.json"}, {"updateMode", "UnscaledTime"}}}}}},
               {"children", {hips}}};
  return {{"object", root}};
}

}  // namespace

std::vector<ClipFile> SkinFiles() {
  std::vector<ClipFile> out;
  for (const SkinDesign& s : Skins()) {
    std::string stem = s.name;
    // The cast matters: tolower() is undefined for a negative char other than EOF.
    for (char& c : stem) c = char(std::tolower(static_cast<unsigned char>(c)));
    // "Classic" gives templates/skins/classic.json holding an object named ClassicSkin. Names that
    // differ only in case would end up with the same path.
    out.push_back({"templates/skins/" + stem + ".json", SkinTemplate(s)});
  }
  return out;
}

}  // namespace gen
