#pragma once
// A large Xtream panel's three item lists as PHP panels write them (slashes escaped, numbers and
// numeric texts mixed, long plots on series), deterministic: `n` items with ids 1..n.

#include <string>

namespace brevlin::bench {

std::string liveList(int n);
std::string movieList(int n);
std::string seriesList(int n);

}  // namespace brevlin::bench
