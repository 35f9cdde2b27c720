// The yard as the game builds it (the scene dump of tools/dumpscene), and what it says to a player
// before play: the boost's offer, the spawn points --help names.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace ty {
namespace {

std::string YardDump() {
  std::string out;
  EXPECT_EQ(test::RunCommand(std::string(TY_TOOLS_DIR) + "/dumpscene scenes/yard.json 2>&1", &out), 0) << out;
  return out;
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

}  // namespace
}  // namespace ty
