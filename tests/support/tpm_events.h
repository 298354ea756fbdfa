// TPM events for tests to pass in, and the record that should come of them.
#pragma once

#include <algorithm>

#include "tests/support/tree_builder.h"

inline constexpr uint32_t sha1 = 0x04;
inline constexpr uint32_t sha256 = 0x0b;

inline bytes old_event(uint32_t type, const bytes& data) {
  return words({0, type}) + bytes(20) + number(data.size(), 4) + data;
}

/// No more than 100 bytes of the data are really there.
inline bytes agile_event(uint32_t type, uint32_t data_size, uint32_t second_algorithm = sha1) {
  return words({9, type, 2}) + number(sha256, 2) + bytes(32, 0xee) + number(second_algorithm, 2) +
         bytes(20, 0xee) + words({data_size}) + bytes(std::min(data_size, 100U), 0xdd);
}

/// The first event of a log of such events.
inline bytes spec_id_event() {
  return old_event(3, text_value("Spec ID Event03") + bytes(8) +
                          words({2, 20 << 16 | sha1, 32 << 16 | sha256}) + bytes{0});
}

inline bytes record_with(uint8_t version, const bytes& log, uint32_t final_size = 0) {
  return number(log.size(), 4) + words({final_size}) + bytes{version} + log + bytes(3);
}
