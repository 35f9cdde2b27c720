// Index of this file (sections are marked "// ---- name ----"):
//   building      scenes with references, templates, assets, pieces and overrides
//   faults        broken content, faults in pieces, the validator (lost pieces, numbered layers)
//   loading       the asynchronous load
//   hostile       hostile content, the files content names, limits of nesting
//   reading       the JSON reader, assets shared across loads

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "content_fixture.h"
#include "platform/core/asset.h"
#include "platform/core/events.h"
#include "platform/physics/layers.h"
#include "platform/scene/content.h"
#include "platform/scene/scene_manager.h"
#include "test_util.h"

namespace ty {
namespace {

// The component most scenes below are written with. Its fields cover the kinds of value content
// can set: a number, references, an event list and a whole number. Fire and Say leave a trace in
// `fired` and `lastWord`, so a test can tell which event calls arrived and with what argument.
class Knob : public Component {
  TY_OBJECT(Knob)
 public:
  float power = 1;
  // The field's type decides what an "#id" resolves to: here the Transform of the object with that
  // id, in `other` the first Knob on that object.
  Ref<Transform> aim;
  Ref<Knob> other;
  ContentEvent onFire;
  // Counts calls of Fire. It is registered as a field too, so content can write it; the
  // out-of-range case for whole numbers relies on that.
  int fired = 0;
  std::string lastWord;
  void Fire() { ++fired; }
  void Say(std::string w) { lastWord = std::move(w); }
};

// An asset read from a file of its own through AssetDatabase, not attached to an object. The
// default gravity differs from the values the tests write, so a field that was not read would
// show.
class Tuning : public DataAsset {
  TY_OBJECT(Tuning)
 public:
  float gravity = -9.81f;
  std::vector<std::string> names;
};

}  // namespace
// The strings given here are the names content must use: the component's "type", the keys under
// "fields" and the "method" of an event entry. A name that is not registered is reported as an
// error, as "powr" and "Nope" are in the fault cases below.
TY_REGISTER(Knob) {
  t.Base<Component>();
  t.Field("power", &Knob::power);
  t.Field("aim", &Knob::aim);
  t.Field("other", &Knob::other);
  t.Field("onFire", &Knob::onFire);
  t.Field("fired", &Knob::fired);
  t.Method("Fire", &Knob::Fire);
  // Takes a string, which an event entry supplies as its "argument"; Fire takes none and its entry
  // leaves that out.
  t.Method("Say", &Knob::Say);
}
TY_REGISTER(Tuning) {
  t.Base<DataAsset>();
  t.Field("gravity", &Tuning::gravity);
  t.Field("names", &Tuning::names);
}

namespace {

using ContentTest = test::TempContentFixture;

// ---- building ----

TEST_F(ContentTest, SceneWithReferencesTemplatesAndAssets) {
  dir.Write("assets/tuning.json", R"({"type": "Tuning", "fields": {"gravity": -4.2, "names": ["a", "b"]}})");
  // The id "muzzle" belongs to the template, so "#muzzle" has to resolve again in each instance,
  // to that instance's own child.
  dir.Write("templates/cannon.json", R"({"object": {"name": "Cannon", "components": [
      {"type": "Knob", "id": "knob", "fields": {"power": 5, "aim": "#muzzle"}}],
      "children": [{"id": "muzzle", "name": "Muzzle", "position": [0, 0, 2]}]}})");
  // The first object refers to "#c2" before c2 is written, so references can be resolved only once
  // the objects exist. "#c1/muzzle" goes through an instance's id to an id inside its template.
  // The template path is given once plain and once with "@"; both forms are accepted.
  dir.Write("scenes/s.json", R"({"scene": "S", "objects": [
      {"id": "c1", "template": "templates/cannon.json", "position": [10, 0, 0],
       "components": [{"type": "Knob", "fields": {"power": 9, "other": "#c2",
                       "onFire": [{"target": "#c2", "method": "Fire"}, {"target": "#c2", "method": "Say", "argument": "boom"}]}}]},
      {"id": "c2", "name": "Second", "template": "@templates/cannon.json"},
      {"id": "holder", "name": "Holder", "active": false, "components": [{"type": "Knob", "fields": {"aim": "#c1/muzzle"}}]}
  ]})");
  std::vector<std::string> errors;
  auto s = LoadSceneFile("scenes/s.json", 1, &errors);
  ASSERT_NE(s, nullptr);
  // gtest evaluates the streamed message only when the check fails, so errors[0] is not read from
  // an empty list.
  EXPECT_TRUE(errors.empty()) << errors[0];
  // The scene moves into the engine and `s` is empty afterwards; everything below goes through
  // ActiveScene().
  engine.SetScene(std::move(s));
  Scene* sc = engine.ActiveScene();
  // c1 gives no name of its own and keeps the template's "Cannon"; c2 replaces it with "Second".
  GameObject* c1 = sc->Find("Cannon");
  GameObject* c2 = sc->Find("Second");
  ASSERT_TRUE(c1 && c2);
  auto* k1 = c1->GetComponent<Knob>();
  auto* k2 = c2->GetComponent<Knob>();
  ASSERT_EQ(c1->GetComponents<Knob>().size(), 1u);  // merged into the template's component
  EXPECT_EQ(k1->power, 9);
  // c2 sets no power, so it shows the template's 5, neither the class default 1 nor the 9 written
  // for c1.
  EXPECT_EQ(k2->power, 5);
  EXPECT_EQ(k1->aim.Get(), c1->transform()->Find("Muzzle"));  // the instance's own muzzle
  EXPECT_EQ(k2->aim.Get(), c2->transform()->Find("Muzzle"));
  // World position: the instance stands at x = 10 and the muzzle's local offset (0, 0, 2) adds
  // nothing to x.
  EXPECT_NEAR(k1->aim->Position().x, 10, 1e-5);
  EXPECT_EQ(k1->other.Get(), k2);
  // Runs both entries of the list on c2: Fire raises `fired` from 0 to 1, Say stores "boom".
  k1->onFire.Invoke();
  EXPECT_EQ(k2->fired, 1);
  EXPECT_EQ(k2->lastWord, "boom");
  GameObject* holder = nullptr;
  // Holder is inactive; the walk over Objects() meets inactive objects as well.
  for (auto& o : sc->Objects())
    if (o->Name() == "Holder") holder = o.get();
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(holder->ActiveSelf());
  EXPECT_EQ(holder->GetComponent<Knob>()->aim.Get(), c1->transform()->Find("Muzzle"));

  auto* tuning = AssetDatabase::Get().Load<Tuning>("assets/tuning.json");
  ASSERT_NE(tuning, nullptr);
  EXPECT_FLOAT_EQ(tuning->gravity, -4.2f);
  EXPECT_EQ(tuning->names.size(), 2u);
  EXPECT_EQ(AssetDatabase::Get().Load<Tuning>("assets/tuning.json"), tuning);  // loaded once
}

// A scene put together from pieces builds as if the pieces were written in place: same order, same
// parents, one set of ids across the files.
TEST_F(ContentTest, PiecesBuildInPlaceAndShareTheSceneIds) {
  // The references cross files in both directions: this piece points at "#late", which the scene
  // declares after the include, the nested sign points back at "#first", and Late points at
  // "#sign" two files down. Include paths start at the content folder, not at the including file.
  dir.Write("scenes/s/area.json", R"({"piece": "Area", "objects": [
      {"id": "area", "name": "Area", "components": [{"type": "Knob", "fields": {"other": "#late"}}],
       "children": [{"include": "scenes/s/sign.json"}, {"name": "AfterSign"}]},
      {"name": "AreaSecond"}]})");
  dir.Write("scenes/s/sign.json", R"({"piece": "Sign", "objects": [
      {"id": "sign", "name": "Sign", "components": [{"type": "Knob", "fields": {"aim": "#first"}}]}]})");
  dir.Write("scenes/s.json", R"({"scene": "S", "objects": [
      {"id": "first", "name": "First"},
      {"include": "scenes/s/area.json"},
      {"id": "late", "name": "Late", "components": [{"type": "Knob", "fields": {"aim": "#sign"}}]}]})");
  std::vector<std::string> errors;
  auto s = LoadSceneFile("scenes/s.json", 1, &errors);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(errors.empty()) << errors[0];
  std::vector<std::string> order;
  for (auto& o : s->Objects()) order.push_back(o->Path());
  // Depth first, each parent before its children, with an include opened at its own place in the
  // list. The indices used below come from this order: 0 First, 1 Area, 2 Area/Sign, 5 Late.
  EXPECT_EQ(order, (std::vector<std::string>{"First", "Area", "Area/Sign", "Area/AfterSign", "AreaSecond", "Late"}));
  GameObject* area = s->Objects()[1].get();
  GameObject* sign = s->Objects()[2].get();
  GameObject* late = s->Objects()[5].get();
  // The scene was not handed to the engine here, so LoadSceneFile itself has resolved the
  // references by the time it returns.
  EXPECT_EQ(area->GetComponent<Knob>()->other.Get(), late->GetComponent<Knob>());
  EXPECT_EQ(sign->GetComponent<Knob>()->aim.Get(), s->Objects()[0]->transform());
  EXPECT_EQ(late->GetComponent<Knob>()->aim.Get(), sign->transform());
}

// An instance changes objects inside its template by path; the template and other instances keep theirs.
TEST_F(ContentTest, InstanceOverridesReachObjectsInsideTheTemplate) {
  // Text carries two Knobs, with power 1 and 2, so that the test can tell which of them an
  // override merges into.
  dir.Write("templates/button.json", R"({"object": {"name": "Button", "children": [
      {"name": "Box", "children": [{"name": "Text", "position": [0, 1, 0], "components": [
          {"type": "Knob", "fields": {"power": 1}}, {"type": "Knob", "fields": {"power": 2}}]}]},
      {"name": "Glow"}]}})");
  // Override keys are paths below the instance's root, by name. An override can also give an id to
  // an object inside the template: "#plainText" is used by Jump before the instance that defines
  // it, and "#jumpText" by a separate object.
  dir.Write("scenes/s.json", R"({"scene": "S", "objects": [
      {"id": "target", "name": "Target"},
      {"template": "templates/button.json", "name": "Jump", "overrides": {
          "Box/Text": {"id": "jumpText", "position": [0, 3, 0],
                       "components": [{"type": "Knob", "fields": {"power": 7, "other": "#plainText"}}],
                       "children": [{"name": "Shadow"}]},
          "Glow": {"active": false, "name": "Halo"}}},
      {"template": "templates/button.json", "name": "Plain", "overrides": {"Box/Text": {"id": "plainText"}}},
      {"name": "Reader", "components": [{"type": "Knob", "fields": {"other": "#jumpText"}}]}]})");
  std::vector<std::string> errors;
  auto s = LoadSceneFile("scenes/s.json", 1, &errors);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(errors.empty()) << errors[0];
  engine.SetScene(std::move(s));
  Scene* sc = engine.ActiveScene();
  Transform* jump = sc->Find("Jump")->transform();
  GameObject* text = jump->Find("Box/Text")->gameObject();
  auto knobs = text->GetComponents<Knob>();
  ASSERT_EQ(knobs.size(), 2u);
  EXPECT_EQ(knobs[0]->power, 7);  // merged into the first of its type
  EXPECT_EQ(knobs[1]->power, 2);
  EXPECT_FLOAT_EQ(text->transform()->LocalPosition().y, 3);
  // Children listed in an override are added to the object; the template's Text has none.
  EXPECT_NE(text->transform()->Find("Shadow"), nullptr);
  // Glow is found under its new name, although the override that renamed it also made it inactive.
  ASSERT_NE(jump->Find("Halo"), nullptr);
  EXPECT_FALSE(jump->Find("Halo")->gameObject()->ActiveSelf());
  GameObject* plainText = sc->Find("Plain")->transform()->Find("Box/Text")->gameObject();
  EXPECT_EQ(knobs[0]->other.Get(), plainText->GetComponent<Knob>());
  EXPECT_EQ(plainText->GetComponent<Knob>()->power, 1);
  EXPECT_FLOAT_EQ(plainText->transform()->LocalPosition().y, 1);
  EXPECT_EQ(sc->Find("Reader")->GetComponent<Knob>()->other.Get(), knobs[0]);
  // The template's own object, from which instances are made. Power 1 and the name Glow show that
  // the overrides were applied to the instance and not to this shared object.
  GameObject* proto = AssetDatabase::Get().LoadTemplate("templates/button.json");
  EXPECT_EQ(proto->transform()->Find("Box/Text")->gameObject()->GetComponent<Knob>()->power, 1);
  EXPECT_NE(proto->transform()->Find("Glow"), nullptr);
}

// Faults are named by file, object and field; the rest of the scene still loads.
// ---- faults ----

TEST_F(ContentTest, BrokenContentGivesClearErrorsNotACrash) {
  // `body` is the whole text of scenes/bad.json for one case, `expect` a part of the error it has
  // to give.
  struct Case {
    const char* body;
    const char* expect;
  };
  // The bodies count on being written to scenes/bad.json: the case that includes that very path is
  // a piece including itself. Where an object is at fault, the expected text starts with its name,
  // then the field.
  const Case cases[] = {
      {R"({"scene": "x", "objects": [ {"name": "A", )", "not valid JSON"},
      {R"({"scene": "x"})", "needs a list \"objects\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})",
       "A: unknown component type \"NoSuchThing\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"powr": 2}}]}]})",
       "A: powr: \"Knob\" has no field \"powr\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"power": "high"}}]}]})",
       "A: power: expected a number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"aim": "#nobody"}}]}]})",
       "A: aim: no object with id \"nobody\""},
      {R"({"objects": [{"name": "A", "template": "templates/missing.json"}]})", "missing.json: cannot be opened"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"onFire": [{"target": "#b", "method": "Nope"}]}}]},
                       {"id": "b", "name": "B"}]})",
       "the target has no operation \"Nope\""},
      {R"({"objects": [{"name": "A", "layer": 40}]})",
       "A: \"layer\": 40 is a number: layers are named (Default, Player"},
      {R"({"objects": [{"include": "scenes/none.json"}]})", "none.json: cannot be opened"},
      {R"({"objects": [{"include": "scenes/bad.json"}]})", "piece \"scenes/bad.json\" includes itself"},
      {R"({"objects": [{"include": "scenes/bad.json", "name": "A"}]})", "an include holds only the path"},
      {R"({"objects": [{"name": "A", "overrides": {"B": {}}}]})", "A: \"overrides\" belong to a template instance"},
      {R"({"objects": [{"name": "A", "template": "templates/plain.json", "overrides": {"Nope/B": {}}}]})",
       "A: override: the template has no object \"Nope/B\""},
      {R"({"objects": [{"id": "a", "name": "A"}, {"include": "scenes/bad/piece.json"}]})",
       "scenes/bad/piece.json: B: id \"a\" is used twice"},
  };
  // Uses the id "a" again, which the last case's scene has already taken. The error is expected to
  // name this piece, where the second use stands.
  dir.Write("scenes/bad/piece.json", R"({"piece": "P", "objects": [{"id": "a", "name": "B"}]})");
  // Has a child B but no "Nope", so the override path "Nope/B" fails at its first step.
  dir.Write("templates/plain.json", R"({"object": {"name": "Plain", "children": [{"name": "B"}]}})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    dir.Write("scenes/bad.json", c.body);
    std::vector<std::string> errors;
    // The errors are expected, so the log is silenced for the load alone and switched back on
    // before the checks.
    Log::SetQuiet(true);
    auto s = LoadSceneFile("scenes/bad.json", 1, &errors);
    Log::SetQuiet(false);
    // Has to be an ASSERT: the lines below read errors[0].
    ASSERT_FALSE(errors.empty());
    bool found = false;
    for (auto& e : errors)
      found |= e.find(c.expect) != std::string::npos && e.find("scenes/bad.json") != std::string::npos;
    // The first error may match without naming scenes/bad.json. A repeated id in a piece, for one,
    // is expected under scenes/bad/piece.json instead.
    found |= errors[0].find(c.expect) != std::string::npos;
    EXPECT_TRUE(found) << errors[0];
  }
}

// A fault inside a piece names the piece's file, also when it is found while references resolve.
TEST_F(ContentTest, FaultsInAPieceNameThePiece) {
  // Two faults in one component, found at different times: "high" is refused while the field is
  // read, "#nobody" when references resolve. The layer fault after the include shows that errors
  // go back to naming the scene file once the piece is done.
  dir.Write("scenes/s/area.json", R"({"piece": "Area", "objects": [{"name": "Area", "components": [
      {"type": "Knob", "fields": {"power": "high", "aim": "#nobody"}}]}]})");
  dir.Write("scenes/s.json",
            R"({"scene": "S", "objects": [{"include": "scenes/s/area.json"}, {"name": "B", "layer": 99}]})");
  std::vector<std::string> errors;
  Log::SetQuiet(true);
  auto s = LoadSceneFile("scenes/s.json", 1, &errors);
  Log::SetQuiet(false);
  ASSERT_NE(s, nullptr);
  // Sorting makes the comparison independent of the order in which the faults were found.
  // "scenes/s.json" comes before "scenes/s/area.json" because '.' sorts before '/', and "aim"
  // comes before "power".
  std::sort(errors.begin(), errors.end());
  // Compares the whole list, so an extra or repeated error fails too. The layer names are taken
  // from Layers, so this text follows the table when it changes.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "scenes/s.json: B: \"layer\": 99 is a number: layers are named (" + Layers::AllNames() + ")",
                        "scenes/s/area.json: Area: aim: no object with id \"nobody\"",
                        "scenes/s/area.json: Area: power: expected a number"}));
}

// The validator checks pieces through the scenes that include them and names a piece nothing includes.
TEST_F(ContentTest, ValidatorChecksPiecesInTheirSceneAndNamesLostOnes) {
  dir.Write("build.json", R"({"scenes": ["scenes/s.json"]})");
  dir.Write("scenes/s.json",
            R"({"scene": "S", "objects": [{"id": "a", "name": "A"}, {"include": "scenes/s/used.json"}]})");
  // "#a" exists only in the including scene, so this piece would be at fault if it were checked
  // alone. It uses an engine component because the validator is a program of its own and Knob is
  // registered only in this test.
  dir.Write("scenes/s/used.json", R"({"piece": "Used", "objects": [{"name": "U", "components": [
      {"type": "ThirdPersonCamera", "fields": {"mainTarget": "#a"}}]}]})");
  // Its content is well formed; the one thing to report is that nothing includes it.
  dir.Write("scenes/s/lost.json", R"({"piece": "Lost", "objects": [{"name": "L"}]})");
  std::string out;
  // Runs the built tool on the temporary folder. 2>&1 joins its error output to the text searched
  // below, and exit code 1 stands for faults found.
  int code = test::RunCommand(std::string(TY_TOOLS_DIR) + "/validate_content " + dir.path.string() + " 2>&1", &out);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("scenes/s/lost.json: a piece that no scene includes"), std::string::npos) << out;
  EXPECT_EQ(out.find("used.json"), std::string::npos) << out;
  EXPECT_NE(out.find("1 faults"), std::string::npos) << out;
}

// Content names its layers: the validator refuses a layer given by number, in range or not, and a name
// the table does not hold, and passes the names.
TEST_F(ContentTest, ValidatorRefusesANumberedLayer) {
  dir.Write("build.json", R"({"scenes": ["scenes/s.json"]})");
  // Horse has a number, Typo a name one letter away from the layer Mount, and Ground a name the
  // table holds.
  dir.Write("scenes/s.json", R"({"scene": "S", "objects": [{"name": "Horse", "layer": 9},
      {"name": "Typo", "layer": "Mounts"}, {"name": "Ground", "layer": "Buildable"}]})");
  std::string out;
  int code = test::RunCommand(std::string(TY_TOOLS_DIR) + "/validate_content " + dir.path.string() + " 2>&1", &out);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("scenes/s.json: Horse: \"layer\": 9 is a number: layers are named (Default, Player, Mount,"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("scenes/s.json: Typo: \"layer\": \"Mounts\" names no layer"), std::string::npos) << out;
  EXPECT_EQ(out.find("Ground"), std::string::npos) << out;
  // Horse and Typo make the two; Ground must not appear in the output at all.
  EXPECT_NE(out.find("2 faults"), std::string::npos) << out;
}

// ---- loading ----

TEST_F(ContentTest, AsyncLoadReportsProgressUpToNinetyPercentThenActivates) {
  std::string objs;
  // Writes {"name": "o0"} to {"name": "o39"}, with a comma before each but the first, since JSON
  // allows none at the end of a list.
  for (int i = 0; i < 40; ++i) objs += std::string(i ? "," : "") + R"({"name": "o)" + std::to_string(i) + "\"}";
  dir.Write("scenes/a.json", R"({"scene": "Menu", "objects": [{"name": "m"}]})");
  dir.Write("scenes/b.json", "{\"scene\": \"Big\", \"objects\": [" + objs + "]}");
  // The position in this list is the build index: 0 is Menu, 1 is Big.
  BuildList::Get().Set({"scenes/a.json", "scenes/b.json"});
  auto& sm = SceneManager::Of(engine);
  ASSERT_TRUE(sm.LoadScene(0));
  EXPECT_EQ(engine.ActiveScene()->Name(), "Menu");  // outside a frame the switch is immediate
  // With 40 root objects at ten a frame, building takes several frames, so there is progress in
  // between to observe.
  sm.rootsPerFrame = 10;
  auto op = sm.LoadSceneAsync(1);
  // Holds the finished load back: progress stops at 0.9, isDone stays false and Menu remains the
  // active scene until this is set to true.
  op->allowSceneActivation = false;
  std::vector<float> seen;
  // More frames than the 40 objects need, so the last reading shows the held state and not a load
  // still under way.
  for (int i = 0; i < 12; ++i) {
    Frames(1);
    seen.push_back(op->progress);
  }
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(engine.ActiveScene()->Name(), "Menu");
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_GT(seen.size(), 3u);
  // After two frames at most 20 of the 40 roots are built, so the load cannot have reached its
  // waiting point.
  EXPECT_LT(seen[1], 0.9f);
  EXPECT_FLOAT_EQ(seen.back(), 0.9f);
  // One more frame is enough to activate, since the building is already done.
  op->allowSceneActivation = true;
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_FLOAT_EQ(op->progress, 1.f);
  EXPECT_EQ(engine.ActiveScene()->Name(), "Big");
  EXPECT_EQ(engine.ActiveScene()->BuildIndex(), 1);
  EXPECT_EQ(engine.ActiveScene()->ObjectCount(), 40u);
}

// ---- hostile ----

// Hostile content: each case is one clear error naming the file and place, nothing crashes, and what the
// error names is skipped (the whole file where it cannot be read as JSON at all).
TEST_F(ContentTest, HostileContentIsRefusedWithAClearErrorNotACrash) {
  // Puts `levels` copies of `open` before the leaf and as many of `close` after it: nested(2, "[",
  // "", "]") gives "[[]]".
  auto nested = [](int levels, const std::string& open, const std::string& leaf, const std::string& close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += leaf;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  };
  // `fileRefused` tells the two outcomes apart: true when LoadSceneFile must return null, false
  // when a scene must come back without the faulty part.
  struct Case {
    std::string body;
    const char* expect;
    bool fileRefused;
  };
  // The numbers sit just past different limits. 1e999 is too large for a double, so the parser
  // itself refuses the file; 1e39 fits a double but not a float; 3000000000 is above the largest
  // 32-bit int, 2147483647. 4294967301 is 2^32 + 5 and would turn into 5 if cut to 32 bits, so the
  // error has to show it whole.
  const Case cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"power": 1e999}}]}]})",
       "number overflow parsing '1e999'", true},
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"power": 1e39}}]}]})",
       "A: power: 1e+39 is out of range for a real number", false},
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"fired": 3000000000}}]}]})",
       "A: fired: 3000000000 is out of range for a whole number", false},
      {R"({"objects": [{"name": "A", "position": [0, 1e300, 0]}]})", "A: position: 1e+300 is out of range", false},
      {R"({"objects": [{"name": 5}]})", "\"name\" must be a string, not number", false},
      {R"({"scene": ["x"], "objects": []})", "\"scene\" must be a string, not array", false},
      {R"({"objects": [{"name": "A", "tag": {}}]})", "\"tag\" must be a string, not object", false},
      {R"({"objects": [{"name": "A", "layer": 4294967301}]})", "\"layer\": 4294967301 is a number", false},
      {"{\"objects\": [{\"name\": \"\xff\xfe\"}]}", "ill-formed UTF-8", true},
      {"{\"objects\": [" + nested(30000, R"({"name": "n", "children": [)", "", "]}") + "]}",
       "nested deeper than 100 levels", true},
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"aim": )" +
           nested(100000, "[", "", "]") + "}}]}]}",
       "nested deeper than 100 levels", true},
      {R"({"objects": [{"name": "A", "template": "/dev/zero"}]})", "\"/dev/zero\" is absolute", false},
      {R"({"objects": [{"name": "A", "template": "templates/../../outside.json"}]})", "leaves the content folder",
       false},
      {R"({"objects": [{"name": "A", "components": [{"type": "Knob", "fields": {"aim": "@/etc/passwd"}}]}]})",
       "\"/etc/passwd\" is absolute", false},
      {R"({"objects": [{"name": "A", "template": "templates/huge.json"}]})", "more than the 16777216", false},
      {R"({"objects": [{"name": "P", "components": [{"type": "ParticleSystem", "fields": {"maxParticles": 2000000000}}]}]})",
       "P: maxParticles: 2000000000 is outside 0..100000", false},
  };
  // A sparse file over the size cap: refused before a byte of it is read.
  dir.Write("templates/huge.json", "");
  // (16 << 20) + 1 = 16777217 bytes, one more than the cap named in the expected error.
  std::filesystem::resize_file(dir.File("templates/huge.json"), (16u << 20) + 1);
  for (const Case& c : cases) {
    // Cut to 120 characters because the nested bodies run to hundreds of thousands.
    SCOPED_TRACE(c.body.substr(0, 120));
    dir.Write("scenes/bad.json", c.body);
    std::vector<std::string> errors;
    Log::SetQuiet(true);
    auto s = LoadSceneFile("scenes/bad.json", 1, &errors);
    Log::SetQuiet(false);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(s == nullptr, c.fileRefused);
    // The expected text and the file name are looked for separately, so they may stand in
    // different errors.
    bool found = false, named = false;
    for (auto& e : errors) {
      found |= e.find(c.expect) != std::string::npos;
      named |= e.find("scenes/bad.json") != std::string::npos;
    }
    EXPECT_TRUE(found && named) << errors[0];
    if (s) {
      // No body holds more than one object that may load; the count is 0 where that object itself
      // was skipped.
      EXPECT_LE(s->ObjectCount(), 1u);
    }
  }
}

// Every file content names (a sound, a texture, an item's sprite) goes through the checks of the
// content files themselves: inside the content folder, a regular file, at most 16 MiB. A pipe would
// block the start for ever and /dev/zero would be read until memory ran out; each is an error naming
// the content file and the field instead, and the rest loads.
TEST_F(ContentTest, FilesThatContentNamesGoThroughTheContentChecks) {
  // A second folder, beyond the content folder, holding files that do exist. A refusal is
  // therefore about where they are, not about a missing file.
  test::TempDir outside;
  const std::string elsewhere = outside.Write("elsewhere.wav", "RIFF");
  outside.Write("elsewhere.png", "\x89PNG");
  for (const char* kind : {".wav", ".png"}) {
    const std::string stem = dir.File(std::string("sounds/"));
    // Comes before the pipe and the links because mkfifo and create_symlink do not create the
    // folder they write into.
    dir.Write(std::string("sounds/big") + kind, "");
    std::filesystem::resize_file(stem + "big" + kind, (16u << 20) + 1);
    // Without the pipe its case would fail for another reason, a missing file, so the test stops
    // here if it cannot be made.
    ASSERT_EQ(mkfifo((stem + "pipe" + kind).c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", stem + "zero" + kind);
    std::filesystem::create_symlink(outside.File(std::string("elsewhere") + kind), stem + "out" + kind);
  }
  // Each path is tried as a sound and, with its ending changed, as a texture; `why` has to appear
  // in both errors.
  const struct {
    std::string file;
    const char* why;
  } files[] = {
      {elsewhere, "is absolute"},
      {"../" + std::filesystem::path(elsewhere).filename().string(), "leaves the content folder"},
      {"sounds/pipe.wav", "is not a regular file"},
      {"sounds/zero.wav", "leads out of the content folder"},  // a link to /dev/zero
      {"sounds/big.wav", "more than the 16777216"},
      {"sounds/out.wav", "leads out of the content folder"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    // Both endings have four characters: "sounds/pipe.wav" becomes "sounds/pipe.png".
    const std::string png = f.file.substr(0, f.file.size() - 4) + ".png";
    // One object with two components, each naming a file in its own way: the clip as an "@"
    // reference, the texture as a plain path inside the material.
    dir.Write("scenes/named.json", json{{"objects",
                                         {{{"name", "Speaker"},
                                           {"components",
                                            {{{"type", "AudioSource"}, {"fields", {{"clip", "@" + f.file}}}},
                                             {{"type", "MeshRenderer"},
                                              {"fields", {{"material", {{"texture", png}}}}}}}}}}}}
                                       .dump());
    std::vector<std::string> errors;
    Log::SetQuiet(true);
    auto s = LoadSceneFile("scenes/named.json", 1, &errors);
    Log::SetQuiet(false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ObjectCount(), 1u);
    ASSERT_EQ(errors.size(), 2u) << errors[0];
    // rfind with position 0 can match only at the start, so this tests for a prefix. The clip's
    // error comes first because AudioSource is listed before MeshRenderer.
    EXPECT_EQ(errors[0].rfind("scenes/named.json: Speaker: clip: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("scenes/named.json: Speaker: material.texture: ", 0), 0u) << errors[1];
    for (const std::string& e : errors) EXPECT_NE(e.find(f.why), std::string::npos) << e;
  }
}

// Objects nest at most kMaxObjectDepth deep, templates counted in, and templates inside templates at most
// kMaxTemplateNesting deep; deeper pieces are skipped with an error, the rest of the scene loads.
TEST_F(ContentTest, ObjectAndTemplateNestingHaveLimits) {
  std::string deep = R"({"name": "leaf"})";
  // 45 wrappers around the leaf make a template 46 objects deep, which is within the limit of 50
  // by itself.
  for (int i = 0; i < 45; ++i) deep = R"({"name": "d", "children": [)" + deep + "]}";
  dir.Write("templates/deep.json", R"({"object": )" + deep + "}");
  std::string scene = R"({"name": "ok", "template": "templates/deep.json"})";
  // Ten parents above the instance bring the total to 10 + 46 = 56 levels. Neither file passes 50
  // alone, so the limit is met only when the template's depth is added to the scene's.
  for (int i = 0; i < 10; ++i) scene = R"({"name": "s", "children": [)" + scene + "]}";
  dir.Write("scenes/deep.json", R"({"objects": [)" + scene + R"(, {"name": "next"}]})");
  // A chain in which each t<i> holds an instance of t<i+1>, from t0 to t19. In a format string
  // "{{" stands for one brace, hence the doubled ones.
  for (int i = 0; i < 20; ++i)
    dir.Write(
        fmt::format("templates/t{}.json", i),
        fmt::format(
            R"({{"object": {{"name": "t{}", "children": [{{"name": "in", "template": "templates/t{}.json"}}]}}}})", i,
            i + 1));
  // Ends the chain in a file that exists, so the nesting limit is what stops it and not a missing
  // template.
  dir.Write("templates/t20.json", R"({"object": {"name": "bottom"}})");
  dir.Write("scenes/chain.json", R"({"objects": [{"name": "c", "template": "templates/t0.json"}]})");
  Log::SetQuiet(true);
  std::vector<std::string> errors;
  auto s = LoadSceneFile("scenes/deep.json", 1, &errors);
  ASSERT_TRUE(s);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("would nest objects deeper than 50 levels"), std::string::npos) << errors[0];
  EXPECT_NE(s->Find("next"), nullptr);
  // Emptied so that the search below sees the errors of the chain alone.
  errors.clear();
  auto chain = LoadSceneFile("scenes/chain.json", 1, &errors);
  Log::SetQuiet(false);
  ASSERT_TRUE(chain);
  bool found = false;
  for (auto& e : errors) found |= e.find("inside templates more than 16 deep") != std::string::npos;
  EXPECT_TRUE(found) << (errors.empty() ? "" : errors[0]);
}


// ---- reading ----

// The same values of the same kinds (an unsigned integer is not a signed one, nor a double).
bool SameDocument(const json& a, const json& b) {
  // The type is compared first because nlohmann's == treats numbers of different kinds as equal:
  // 1, 1u and 1.0 all match.
  if (a.type() != b.type() || a != b) return false;
  // Goes down into the members even though a == b already holds, because that == would also pass a
  // nested 1 against 1.0.
  if (a.is_object())
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !SameDocument(it.value(), b.at(it.key()))) return false;
  // The arrays are known to be equal by now, so they have the same length and b[i] is in range.
  if (a.is_array())
    for (size_t i = 0; i < a.size(); ++i)
      if (!SameDocument(a[i], b[i])) return false;
  return true;
}

// Content JSON reads into exactly the document nlohmann's parser builds, numbers of every kind and
// every content file included, and a fault is reported as before, with its place.
TEST(JsonTextTest, ReadsWhatTheLibraryReadsAndFaultsAsBefore) {
  // No results are written out; the library's own reading is the measure. The texts include the
  // edges of each number kind: 18446744073709551615 is the largest unsigned 64-bit value,
  // -9223372036854775808 the smallest signed one, the 30-digit integers fit neither, and 1e-400 is
  // too small for a double. The repeated key "k" checks that both readers keep the same value.
  const char* same[] = {
      R"({"a": 1, "b": -2, "c": 18446744073709551615, "d": -9223372036854775808, "e": 1e3, "f": -0.5})",
      R"([0, -0, 1.5e-3, 2E+2, 123456789012345678901234567890, -123456789012345678901234567890, 1e-400])",
      R"([0.1, -0.0, 123.456e-7, -1.5E+10, 3.14159265358979, 2.718281828459045, 1.7976931348623157e308, 5e-324])",
      R"({"s": "tab\there \"quoted\" back\\slash \/ \b\f\n\r", "x": "caf\u00e9", "y": "😀"})",
      R"({"k": 1, "k": 2, "nested": {"list": [[], {}, [true, false, null]]}})",
      "  \n\t[ 1 , 2 ]\r\n ",
  };
  for (const char* text : same) {
    SCOPED_TRACE(text);
    json got;
    std::string error;
    ASSERT_TRUE(ParseJsonText(text, "t.json", got, &error)) << error;
    EXPECT_TRUE(SameDocument(got, json::parse(text)));
  }
  // Columns count from 1 and point at the character that cannot stand there. In {"a": 01} the 0 is
  // column 7 and the 1 after it column 8; in {"a": tru} the closing brace, where an "e" was due,
  // is column 10.
  const std::pair<const char*, const char*> faults[] = {
      {"{\"a\": 01}", "line 1, column 8"},
      {"{\"a\": 1e999}", "line 1, column"},
      {"[1, 2,]", "line 1, column 7"},
      {"{\"a\": \"\t\"}", "control character"},
      {"{\"a\": tru}", "line 1, column 10"},
      {"[1]\n 2", "line 2, column 2"},
      {"", "line 1, column 1"},
  };
  for (auto& [text, where] : faults) {
    SCOPED_TRACE(text);
    // Starts as 5 so that the null check below proves a failed read clears the result.
    json got = 5;
    std::string error;
    EXPECT_FALSE(ParseJsonText(text, "t.json", got, &error));
    EXPECT_TRUE(got.is_null());
    EXPECT_EQ(error.rfind("t.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(where), std::string::npos) << error;
  }
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(TY_CONTENT_DIR)) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    json got;
    // Passes no error string, which is allowed: the caller then learns of a fault from the return
    // value alone.
    ASSERT_TRUE(ParseJsonText(text, e.path().string(), got, nullptr)) << e.path();
    EXPECT_TRUE(SameDocument(got, json::parse(text))) << e.path();
    ++files;
  }
  // Guards against a wrong or nearly empty content folder, with which the loop above would pass
  // having compared next to nothing.
  EXPECT_GT(files, 50);
}

TEST_F(ContentTest, SharedAssetsOutliveSceneLoads) {
  dir.Write("assets/tuning.json", R"({"type": "Tuning", "fields": {"gravity": -1}})");
  dir.Write("scenes/a.json", R"({"objects": [{"name": "k", "components": [{"type": "Knob"}]}]})");
  BuildList::Get().Set({"scenes/a.json"});
  auto* t = AssetDatabase::Get().Load<Tuning>("assets/tuning.json");
  // Writes to the object the database shares, not to a copy; the file still says -1.
  t->gravity = 3;  // changed at run time
  auto& sm = SceneManager::Of(engine);
  sm.LoadScene(0);
  // A Ref notices when its object is destroyed and then tests false, where a plain pointer would
  // be left dangling after the reload.
  Ref<GameObject> first(engine.ActiveScene()->Find("k"));
  sm.LoadScene(0);  // a reload makes the scene's objects afresh
  EXPECT_FALSE(first);
  EXPECT_NE(engine.ActiveScene()->Find("k"), nullptr);
  // Still 3 and not the file's -1: neither scene load dropped the asset or read it again.
  EXPECT_EQ(AssetDatabase::Get().Load<Tuning>("assets/tuning.json")->gravity, 3);
}

}  // namespace
}  // namespace ty
