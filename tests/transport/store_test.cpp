// The atoms' series through a scratch file: what comes back is what went
// in, whatever the budget (all in memory, a spill in many chunks of
// uneven length, one frame a chunk), and a folder that cannot take the
// file is named in the refusal.
#include "transport/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tests/support/scratch.h"

namespace korb::transport {
namespace {

TEST(SeriesStore, GathersWhatWentInAtAnyBudget) {
  const int atoms = 37, width = 6, frames = 101;
  const std::string dir = korb::testing::freshDir("korb_store").string();
  auto value = [](int k, int i, int c) { return k * 1e4 + i * 10.0 + c + 0.5; };
  const double frameBytes = 8.0 * atoms * width;
  for (const double budget : {1e9, frameBytes * 40.5, frameBytes * 4, frameBytes}) {
    SeriesStore store(atoms, width, budget, dir);
    std::vector<double> frame(static_cast<std::size_t>(atoms) * width);
    for (int k = 0; k < frames; ++k) {
      for (int i = 0; i < atoms; ++i)
        for (int c = 0; c < width; ++c)
          frame[static_cast<std::size_t>(i) * width + c] = value(k, i, c);
      store.add(frame.data());
    }
    store.finish();
    EXPECT_EQ(store.spilled(), budget < 1e9) << budget;
    EXPECT_EQ(store.scratchBytes(), budget < 1e9 ? frames * frameBytes : 0.0) << budget;
    EXPECT_GE(store.atomsPerBlock(), 1);
    std::vector<double> out;
    for (const auto& [first, count] : {std::pair{0, atoms}, std::pair{5, 1}, std::pair{30, 7}}) {
      store.gather(first, count, out);
      ASSERT_EQ(out.size(), static_cast<std::size_t>(count) * frames * width);
      for (int i = 0; i < count; ++i)
        for (int k = 0; k < frames; ++k)
          for (int c = 0; c < width; ++c)
            ASSERT_EQ(out[(static_cast<std::size_t>(i) * frames + k) * width + c],
                      value(k, first + i, c))
                << budget << " atom " << first + i << " frame " << k;
    }
  }
  // Nothing is left in the folder: the scratch file is gone once opened.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(SeriesStore, AFolderThatCannotTakeTheFileIsNamed) {
  SeriesStore store(10, 3, 100.0, "/nonexistent/korb");
  const std::vector<double> frame(30, 1.0);
  try {
    for (int k = 0; k < 10; ++k) store.add(frame.data());
    store.finish();
    FAIL() << "no refusal";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot make a scratch file in /nonexistent/korb"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace korb::transport
