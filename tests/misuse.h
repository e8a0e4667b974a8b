// Tables of refused calls, for the suites built against the checked library (every
// module's misuse report on): each row's call must print exactly the module's one
// report line and leave the objects it was given as they were.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace misuse {

// Runs the call with standard output captured and returns what it printed.
template <typename Call>
std::string printed(Call&& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

// The bytes of a plain record, for snapshots.
template <typename Record>
std::string bytesOf(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// One refused call, given a fresh State: State() makes valid objects and frees them
// again, state.snapshot() returns a comparable copy of everything they hold. A row
// may check a returned sentinel inside its call.
template <typename State>
struct Row {
  const char* call;
  void (*run)(State& state);
};

// Two 3 x 2 images of distinct pixels, a source and a destination.
struct TwoImages {
  fixtures::Image source{3, 2};
  fixtures::Image destination{3, 2};
  TwoImages() {
    for (int32_t i = 0; i < 6; ++i) {
      source.img->pixels[i] = 0x01020304u * uint32_t(i + 1);
      destination.img->pixels[i] = 0x50607080u + uint32_t(i);
    }
  }
  std::pair<std::vector<uint32_t>, std::vector<uint32_t>> snapshot() const {
    return {fixtures::pixelsOf(source.img), fixtures::pixelsOf(destination.img)};
  }
};

// Runs every row on a fresh state: the call prints exactly `report` (the module's
// line, or nothing for calls that are no misuse) and the snapshot does not change.
template <typename State, size_t N>
void expectRefused(const char* report, const Row<State> (&rows)[N]) {
  for (const Row<State>& row : rows) {
    SCOPED_TRACE(row.call);
    State state;
    const auto before = state.snapshot();
    EXPECT_EQ(printed([&] { row.run(state); }), report);
    EXPECT_EQ(state.snapshot(), before);
  }
}

}  // namespace misuse
