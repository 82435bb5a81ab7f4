#pragma once

// The controller benchmark's rows that start processes of their own kind:
// reverse tracking (its memory and pictures), fast tracking, and a process's
// start to its first picture. The player's processes are this benchmark
// itself; libmpv's are the bare program orvan_bench_libmpv, which links
// nothing of the player, so that its memory and start-up are the engine's
// own.
#include "BenchSide.hpp"

#include <string>

namespace orvan::bench {

// Child side, in either program: runs the row on the side, shown and
// otherwise untouched, with the clip; `rate` is the fast row's. Returns the
// process's exit status.
int runTrackingChild(const std::string& row, BenchSide& side, const std::string& clip, double rate);

// The benchmark's own child for the player's side of these rows:
//   --tracking-child ROW CLIP [RATE]
int runPlayerTrackingChild(int argc, char** argv);

// Parent side.
bool isTrackingRow(const std::string& row);
void runTrackingRow(const std::string& row, int runs, const std::string& log);

} // namespace orvan::bench
