/*
 * Runs the linked GoogleTest suites with the log's minimum level at Warning.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ty::Log::SetMinLevel(ty::LogLevel::Warning);
  return RUN_ALL_TESTS();
}
