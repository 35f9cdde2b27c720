// Keeping a creation: the file format, the atomic write, and Save and Load on placed props.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "build_fixture.h"
#include "game/build/build_creations.h"
#include "game/build/creation_file.h"
#include "platform/app/runtime.h"
#include "platform/physics/layers.h"

namespace ty {
namespace {

using ::testing::HasSubstr;

// A file that cannot be opened reads as an empty string, so comparing with a text that is not
// empty also shows that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CreationFile, AWrittenCreationReadsBackAndAnythingElseIsRefusedWithItsReason) {
  Creation c;
  // The quotes in the second name make the writer escape it. The fractions 1.5 and 0.25 are exact
  // in binary, so the positions can be compared for equality after the trip through text.
  c.props = {{"Trampoline", {1.5f, 0, -3}, {0, 45, 0}}, {"Wall \"big\"", {-2, 0.25f, 7}, {0, 0, 0}}};
  Creation back;
  std::string why;
  ASSERT_TRUE(ParseCreation(CreationToJson(c), back, &why)) << why;
  ASSERT_EQ(back.props.size(), 2u);
  EXPECT_EQ(back.props[1].templateName, "Wall \"big\"");
  EXPECT_EQ(back.props[0].position, Vec3(1.5f, 0, -3));
  EXPECT_EQ(back.props[0].rotation, Vec3(0, 45, 0));

  // Ends in a comma, so a case adds only its "props" part and the closing brace.
  const std::string head = R"({"format": "tumbleyard-creation", "version": 1, )";
  // Each text breaks one rule, and the reason must name that rule. Of the two huge versions,
  // 4294967297 is 2^32 + 1 and -4294967295 is -2^32 + 1: cut to 32 bits, both would become 1 and
  // pass as the supported version.
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"", "not JSON"},
      {head + R"("props": [{"template": "Ramp", "position": [1, 2)", "not JSON"},
      {"[1, 2, 3]", "not a creation"},
      {R"({"format": "someone-elses", "version": 1, "props": []})", "not a creation"},
      {R"({"format": "tumbleyard-creation", "props": []})", "no version"},
      {R"({"format": "tumbleyard-creation", "version": 2, "props": []})", "version 2"},
      // Does not fit an int: not version 1 cut short.
      {R"({"format": "tumbleyard-creation", "version": 4294967297, "props": []})", "version 4294967297"},
      {R"({"format": "tumbleyard-creation", "version": -4294967295, "props": []})", "version -4294967295"},
      {head + R"("props": {}})", "no list \"props\""},
      {head + R"("props": [{"position": [0, 0, 0]}]})", "props[0]: no template name"},
      {head + R"("props": [{"template": "Ramp", "position": [0, 0]}]})", "props[0]: the position"},
      {head + R"("props": [{"template": "Ramp", "position": [0, 1e30, 0]}]})", "props[0]: the position"},
      {head +
           R"("props": [{"template": "Ramp", "position": [0, 0, 0]}, {"template": "Ramp", "position": [0, "a", 0]}]})",
       "props[1]: the position"},
      {head + R"("props": [{"template": "Ramp", "position": [0, 0, 0], "rotation": null}]})", "props[0]: the rotation"},
  };
  for (const Case& k : cases) {
    // Starts with two props, so a parser that cleared the output or filled it while still reading
    // would be noticed. The case that fails at props[1] has one good prop before it and would
    // leave a list of one.
    Creation out = c;
    EXPECT_FALSE(ParseCreation(k.text, out, &why)) << k.text;
    EXPECT_THAT(why, HasSubstr(k.reason)) << k.text;
    EXPECT_EQ(out.props.size(), 2u) << "a refused file changed what was read before";
  }
}

TEST(CreationFile, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  test::TempDir dir;
  std::string path = dir.File("creation.json");
  std::string why;
  ASSERT_TRUE(WriteFileAtomically(path, "old\n", &why)) << why;
  // The second write goes over an existing file, the first made a new one; both ways have to work.
  ASSERT_TRUE(WriteFileAtomically(path, "new\n", &why)) << why;
  EXPECT_EQ(ReadFile(path), "new\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // The temporary file cannot be made: the file there stays whole.
  std::filesystem::create_directory(path + ".tmp");
  // A folder now has the temporary file's name, so the write fails before the real file is
  // touched, and the reason names the temporary path.
  EXPECT_FALSE(WriteFileAtomically(path, "newer\n", &why));
  EXPECT_THAT(why, HasSubstr("creation.json.tmp"));
  EXPECT_EQ(ReadFile(path), "new\n");
  std::filesystem::remove(path + ".tmp");
  // Nor can it replace a folder.
  std::filesystem::create_directory(dir.File("folder"));
  // Here the temporary file can be made and only the last step fails, as a file cannot be renamed
  // over a folder. The writer then has to remove what it made.
  EXPECT_FALSE(WriteFileAtomically(dir.File("folder"), "x", &why));
  EXPECT_FALSE(std::filesystem::exists(dir.File("folder.tmp")));
}

// Whatever stands at the temporary file's name (a file a killed save left, a link planted there) is
// replaced, never written through: a link to the saves leaves the saves as they were.
TEST(CreationFile, TheTemporaryFileIsMadeAnewWhateverStandsAtItsName) {
  test::TempDir dir;
  const std::string path = dir.File("creation.json"), temp = path + ".tmp";
  const std::string saves = dir.Write("prefs.sqlite", "SQLite format 3\0the coins");
  std::string why;
  // Opening this name for writing in the ordinary way would follow the link and overwrite the
  // saves. Renaming it afterwards would leave the creation's own name as a link to them, hence the
  // symlink check below.
  std::filesystem::create_symlink(saves, temp);
  ASSERT_TRUE(WriteFileAtomically(path, "first\n", &why)) << why;
  EXPECT_EQ(ReadFile(saves), "SQLite format 3\0the coins");
  EXPECT_EQ(ReadFile(path), "first\n");
  EXPECT_FALSE(std::filesystem::is_symlink(path));

  // The leftover is longer than the next text, so writing over it without starting afresh would
  // leave its tail behind "second" and fail the comparison.
  dir.Write("creation.json.tmp", "half a creation from a killed save");
  ASSERT_TRUE(WriteFileAtomically(path, "second\n", &why)) << why;
  EXPECT_EQ(ReadFile(path), "second\n");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

// A writer killed at any moment leaves the last whole creation or the next one, never a torn file.
TEST(CreationFile, AWriterKilledMidSaveLeavesAWholeCreation) {
  test::TempDir dir;
  std::string path = dir.File("creation.json");
  Creation big;
  // Many props make each write longer, which gives the kill a better chance of landing in the
  // middle of one.
  for (int i = 0; i < 800; ++i) big.props.push_back({"Prop" + std::to_string(i), {float(i), 0, 1}, {0, 0, 0}});
  std::mt19937 rng(7);
  // The folder is kept between rounds, so a later writer also meets what a killed one left: a
  // whole creation and perhaps a temporary file.
  for (int kill = 0; kill < 12; ++kill) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must not leave this loop: it is a copy of the test process and would go on to
      // run the rest of the tests a second time.
      for (int n = 0;; ++n) {
        // Makes each file differ from the one before, so the writer is really replacing content.
        big.props[0].position.z = float(n);
        WriteFileAtomically(path, CreationToJson(big), nullptr);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(2, 40)(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone. Before that it might still be writing while the file is read,
    // and the next round's writer would share its temporary name.
    waitpid(child, &status, 0);
    Creation read;
    std::string why;
    CreationRead got = ReadCreationFile(path, read, &why);
    if (got == CreationRead::Missing) continue;  // killed before the first rename
    ASSERT_EQ(got, CreationRead::Ok) << why;
    EXPECT_EQ(read.props.size(), big.props.size());
  }
}

// A build scene whose data folder is a temporary one, with two props to place and a BuildCreations
// component to save and load them.
struct CreationsTest : test::BuildFixture {
  test::TempDir dir;
  std::string savedDataDir;
  PropInventory inventory;
  BuildCreations* creations = nullptr;

  // The base set-up comes first, since it makes the scene and the raycaster used here. The data
  // folder is set through the launch settings, which outlive the fixture, so the old value is kept
  // for TearDown to put back.
  void SetUp() override {
    BuildFixture::SetUp();
    savedDataDir = Launch().dataDir;
    MutableLaunch().dataDir = dir.path.string();
    // Place takes an index into this list: 0 is the Block, 1 the Pillar.
    inventory.items = {Ref<PropItem>(MakeProp("Block")), Ref<PropItem>(MakeProp("Pillar"))};
    creations = scene->CreateObject("Creations")->AddComponent<BuildCreations>();
    creations->propsInventory = Ref<PropInventory>(&inventory);
    raycaster->StartRaycasting();
    Steps(1);
  }
  void TearDown() override {
    MutableLaunch().dataDir = savedDataDir;
    BuildFixture::TearDown();
  }
  // Places one prop where the aim meets the ground, turned by `yaw`.
  void Place(int item, Vec3 at, float yaw = 0) {
    LookAt(at);
    // Longer than the tenth of a second between two looks of the ray. No frame runs between
    // entering build mode and confirming, so the hit has to be found beforehand.
    Seconds(0.2);
    // Fails while a preview is out. The assertion leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(builder->EnterBuildMode(inventory.items[size_t(item)].Get()));
    Preview()->transform()->SetEulerAnglesWorld({0, yaw, 0});
    builder->ConfirmBuild();
  }
  // One line for each placed prop as "template x,z yaw", such as "Block 2,3 30". Rounding to whole
  // numbers hides the small errors of ray hits and rotations; height is left out, and so are
  // previews.
  std::vector<std::string> Placed() const {
    std::vector<std::string> out;
    for (PlaceableObject* p : Copies())
      if (p->IsPlaced()) {
        Vec3 v = p->transform()->Position();
        out.push_back(p->templateName + " " + std::to_string(int(std::lround(v.x))) + "," +
                      std::to_string(int(std::lround(v.z))) + " " +
                      std::to_string(int(std::lround(p->transform()->EulerAnglesWorld().y))));
      }
    return out;
  }
  std::string File() const { return dir.File("creation.json"); }
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST_F(CreationsTest, SavedPropsComeBackWhereTheyStoodInPlaceOfThoseThere) {
  Place(0, {2, 0, 3}, 30);
  Place(1, {-4, 0, 1});
  ASSERT_TRUE(builder->EnterBuildMode(inventory.items[0].Get()));  // a preview is not part of it
  creations->SaveCreation();
  EXPECT_EQ(creations->lastMessage, "Creation saved: 2 props");
  EXPECT_EQ(creations->FilePath(), File());
  // The preview has to go before Place can enter build mode again.
  builder->CancelBuild();
  for (PlaceableObject* p : Copies()) Destroy(p->gameObject());
  // A prop that is not in the file: loading must take it away, so it is missing from the list
  // expected below.
  Place(1, {5, 0, 5});
  Steps(1);

  creations->LoadCreation();
  EXPECT_EQ(creations->lastMessage, "Creation loaded: 2 props");
  Steps(1);
  EXPECT_THAT(Placed(), UnorderedElementsAre("Block 2,3 30", "Pillar -4,1 0"));
  // What was put back is solid and in its own look, and raised no placed event.
  for (PlaceableObject* p : Copies()) EXPECT_EQ(BodyColour(p), test::kBodyColour);
  RaycastHit hit;
  // The mask leaves out the ground, which lies under the same point and would otherwise answer the
  // ray too.
  ASSERT_TRUE(Physics::Raycast({2, 5, 3}, vec3::down, hit, 10, ~Layers::Bit(Layers::kBuildable)));
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(CreationsTest, AMissingForeignOrBrokenFileGivesAMessageAndChangesNothing) {
  Place(0, {2, 0, 3});
  // No file yet is an ordinary state: it gives a message but no error line, unlike the unreadable
  // files below.
  creations->LoadCreation();
  EXPECT_EQ(creations->lastMessage, "No saved creation yet");
  EXPECT_TRUE(Log::Errors().empty());
  for (const char* text : {"{\"format\": \"tumbleyard-creation\", \"version\": 1, \"props\": [{\"templ",
                           "{\"format\": \"spreadsheet\", \"rows\": []}", "\x89PNG\r\n"}) {
    dir.Write("creation.json", text);
    Log::ClearErrors();
    creations->LoadCreation();
    EXPECT_EQ(creations->lastMessage, "The saved creation cannot be read") << text;
    ASSERT_EQ(Log::Errors().size(), 1u) << text;
    EXPECT_THAT(Log::Errors()[0], HasSubstr(File()));
    Steps(1);
    EXPECT_THAT(Placed(), ElementsAre("Block 2,3 0")) << text;
  }
  // The error list belongs to Log and not to the fixture, so errors caused on purpose are taken
  // out before the test ends.
  Log::ClearErrors();
}

TEST_F(CreationsTest, AnUnknownPropIsSkippedWithOneErrorLineAndTheRestArePlaced) {
  // None of the Rocket entries has a rotation, which is allowed, so the file as a whole still
  // parses. The last name looks like a path but is treated as one more unknown template.
  dir.Write("creation.json", R"({"format": "tumbleyard-creation", "version": 1, "props": [
    {"template": "Rocket", "position": [1, 0, 1]},
    {"template": "Pillar", "position": [6, 0, -2], "rotation": [0, 90, 0]},
    {"template": "Rocket", "position": [3, 0, 1]},
    {"template": "../../prefs.sqlite", "position": [0, 0, 0]}]})");
  creations->LoadCreation();
  EXPECT_EQ(creations->lastMessage, "Creation loaded: 1 prop");
  // Three entries are skipped but only two names are unknown: the second Rocket adds no line.
  ASSERT_EQ(Log::Errors().size(), 2u);
  EXPECT_THAT(Log::Errors()[0], HasSubstr("\"Rocket\""));
  EXPECT_THAT(Log::Errors()[1], HasSubstr("\"../../prefs.sqlite\""));
  Log::ClearErrors();
  Steps(1);
  EXPECT_THAT(Placed(), ElementsAre("Pillar 6,-2 90"));
}

TEST_F(CreationsTest, SavingNothingKeepsTheCreationAlreadySaved) {
  Place(1, {1, 0, 1});
  creations->SaveCreation();
  std::string kept = ReadFile(File());
  for (PlaceableObject* p : Copies()) Destroy(p->gameObject());
  Steps(1);
  creations->SaveCreation();
  EXPECT_EQ(creations->lastMessage, "Nothing to save yet: place a prop first");
  EXPECT_EQ(ReadFile(File()), kept);

  // A save that cannot be written says so, and the file stays.
  Place(0, {3, 0, 3});
  // Blocks the temporary file's name, so the save fails while writing.
  std::filesystem::create_directory(File() + ".tmp");
  creations->SaveCreation();
  EXPECT_EQ(creations->lastMessage, "The creation could not be saved");
  ASSERT_EQ(Log::Errors().size(), 1u);
  Log::ClearErrors();
  EXPECT_EQ(ReadFile(File()), kept);
  // With the name free again, the next save can fail only because of the prop's position.
  std::filesystem::remove(File() + ".tmp");

  // Nor is a creation written that Load would refuse (a prop pushed out past where any prop stands).
  Copies().back()->transform()->SetPosition({2e5f, 0, 3});
  // The creation is checked before anything is written, with the same complaint about the position
  // that reading gives. At x = 200000 the prop is out of range.
  creations->SaveCreation();
  EXPECT_EQ(creations->lastMessage, "The creation could not be saved");
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_THAT(Log::Errors()[0], HasSubstr("the position"));
  Log::ClearErrors();
  EXPECT_EQ(ReadFile(File()), kept);
  Creation read;
  std::string why;
  EXPECT_EQ(ReadCreationFile(File(), read, &why), CreationRead::Ok) << why;
}

// The creation file is the creation's own: a content file name that is the saves' never replaces them.
TEST_F(CreationsTest, ACreationNeverReplacesTheSaves) {
  const std::string saves = dir.Write("prefs.sqlite", "the coins");
  // With a prop standing, a refusal below comes from the file name and not from having nothing to
  // save.
  Place(0, {2, 0, 3});
  // The saves' own name, a path that climbs out of the data folder, and no name at all.
  for (const char* name : {"prefs.sqlite", "../prefs.sqlite", ""}) {
    creations->fileName = name;
    creations->SaveCreation();
    EXPECT_EQ(creations->lastMessage, "The creation could not be saved") << name;
    ASSERT_EQ(Log::Errors().size(), 1u) << name;
    Log::ClearErrors();
    EXPECT_EQ(ReadFile(saves), "the coins") << name;
  }
  // The saves under the creation's name (a hard link, a symbolic one) are replaced, not written into.
  creations->fileName = "creation.json";
  for (bool hard : {true, false}) {
    // A link cannot be made over an existing name, and the first pass leaves a saved creation
    // there. Removing a file that does not exist is no error.
    std::filesystem::remove(File());
    // A hard link shares its content with the saves, so writing in place would change both.
    // Renaming a new file over the name only detaches it.
    if (hard) std::filesystem::create_hard_link(saves, File());
    else std::filesystem::create_symlink(saves, File());
    creations->SaveCreation();
    EXPECT_EQ(creations->lastMessage, "Creation saved: 1 prop");
    EXPECT_EQ(ReadFile(saves), "the coins");
    EXPECT_FALSE(std::filesystem::is_symlink(File()));
  }
}

}  // namespace
}  // namespace ty
