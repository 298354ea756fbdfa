#pragma once

#include <cstdlib>
#include <iostream>
#include <string_view>

/// For the rules of a rig. It aborts, which a fuzzer notices as well as a test does.
inline void require(bool rule_is_kept, std::string_view complaint) {
  if (rule_is_kept) return;
  std::cerr << "broken rule: " << complaint << std::endl;
  abort();
}
