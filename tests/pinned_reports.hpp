#pragma once

#include <string>

// Reports of the programs pinned once for every test: the figures the
// README publishes. Each test that uses one also computes what it checks
// in some other way, so a pinned line and a computation must agree.

namespace pinned {

// tally-private-seed and tally-stack-table with their team of 8.
inline const std::string privateSeedFaces =
    "0 10002264\n1 9998416\n2 9996976\n3 9994296\n4 10000760\n5 10007288\n";
// tally-private-chunked and tally-local-seed with their team of 8.
inline const std::string privateChunkedFaces =
    "0 10003060\n1 9999032\n2 9998360\n3 9992532\n4 9998580\n5 10008436\n";
// tally-shared-seed and tally-atomic, any team.
inline const std::string sharedSeedFaces =
    "0 10005435\n1 9998646\n2 9997106\n3 10000491\n4 9997459\n5 10000863\n";
inline const std::string atomicSumLine = "Sum=60000000\n";

// The quadratures with one thread.
inline const std::string strictOneThread = "pi= 3.14159265559012146\n";  // quad-blocks, quad-chunked
inline const std::string pairsOneThread = "pi= 3.14159265558903256\n";   // quad-blocks-fast
inline const std::string lanesOneThread = "pi= 3.14159265558985457\n";   // quad-lanes
// quad-chunked with two threads: the even and the odd chunks summed apart.
inline const std::string chunkedTwoThreads = "pi= 3.14159265558990519\n";

}  // namespace pinned
