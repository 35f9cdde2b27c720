// The yard as the game builds it (the scene dump of tools/dumpscene), and what it says to a player
// before play: the boost's offer, the spawn points --help names.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "test_util.h"

namespace ty {
namespace {

std::string YardDump() {
  std::string out;
  EXPECT_EQ(test::RunCommand(std::string(TY_TOOLS_DIR) + "/dumpscene scenes/yard.json 2>&1", &out), 0) << out;
  return out;
}

// Pieces of the game a player only meets when the content places them.
TEST(YardContent, PlacesThePiecesThatWouldOtherwiseOnlyExistInCode) {
  const std::string dump = YardDump();
  for (const char* component : {"FixedTransform", "RagdollEnabler", "AudioManager", "FanRewardedVideo"})
    EXPECT_NE(dump.find(std::string("   ") + component + " enabled=1"), std::string::npos) << component;
  EXPECT_NE(dump.find("\"tag\":\"TrafficCar\""), std::string::npos) << "ordinary traffic on the road";
}

// The boost reaches jumps, bounces, blasts and the wind, not the cannon or the swing pole: its offer
// says so rather than promising every throw.
TEST(YardContent, TheBoostsOfferSaysWhatItBoosts) {
  const std::string dump = YardDump();
  size_t at = dump.find("\"text\":\"Watch a video:");
  ASSERT_NE(at, std::string::npos);
  std::string caption = dump.substr(at, dump.find('"', at + 8) - at);
  EXPECT_EQ(caption.find("every throw"), std::string::npos) << caption;
  for (const char* boosted : {"jumps", "bounces", "blasts", "wind", "25%"})
    EXPECT_NE(caption.find(boosted), std::string::npos) << caption;
}

std::set<std::string> Words(const std::string& list, const std::string& separators) {
  std::set<std::string> out;
  std::string word;
  for (char c : list + separators.substr(0, 1)) {
    if (separators.find(c) != std::string::npos) {
      if (!word.empty()) out.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  out.erase("or");
  return out;
}

// One list of spawn names: --help prints the game's, the yard carries exactly those points, and the
// README's row for --spawn names each of them.
TEST(YardContent, HelpTheYardAndTheReadmeNameTheSameSpawnPoints) {
  test::TempDir dir;
  std::string help;
  ASSERT_EQ(test::RunCommand(std::string(TY_BINARY) + " --help 2>&1", &help), 0);
  size_t open = help.find('(', help.find("--spawn"));
  ASSERT_NE(open, std::string::npos) << help;
  std::set<std::string> listed = Words(help.substr(open + 1, help.find(')', open) - open - 1), ", \n");

  std::string out;
  test::RunCommand(std::string(TY_BINARY) + " --headless --scene 1 --frames 3 --spawn nowhere --data-dir " +
                       dir.File("data") + " 2>&1",
                   &out);
  const std::string known = "spawn points are ";
  size_t from = out.find(known);
  ASSERT_NE(from, std::string::npos) << out;
  from += known.size();
  EXPECT_EQ(Words(out.substr(from, out.find('\n', from) - from), ", "), listed);

  std::ifstream readme(std::string(TY_CONTENT_DIR) + "/../README.md");
  std::stringstream text;
  text << readme.rdbuf();
  std::string row = text.str().substr(text.str().find("| `--spawn NAME` |"));
  row = row.substr(0, row.find('\n'));
  for (const std::string& name : listed) EXPECT_NE(row.find("`" + name + "`"), std::string::npos) << name;
}

}  // namespace
}  // namespace ty
