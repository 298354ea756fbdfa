// Event logs at the top of the address space. Only the emulated core has memory there. It has none
// at 0, so a read that wraps throws.

#include <gtest/gtest.h>

#include "tests/support/built_image.h"
#include "tests/support/emulated_core.h"
#include "tests/support/record_guids.h"
#include "tests/support/tpm_events.h"

namespace {

constexpr uint64_t top = uint64_t{1} << 32;
constexpr uint64_t low_memory = 0x50000000;
constexpr uint32_t image_address = 0x80000000;
constexpr uint32_t stack = 0x70000000;
constexpr uint32_t pool_block = 0x71000000;

/// The firmware: its tables, and behind them its functions, each of which only returns.
enum : uint32_t {
  system_table = 0x60000000,
  boot_services = system_table + 0x100,
  tcg2 = system_table + 0x200,
  table_list = system_table + 0x300,
  locate_protocol = system_table + 0x400,
  get_event_log = locate_protocol + 4,
  allocate_pool = locate_protocol + 8,
  install_table = locate_protocol + 12,
};

class TpmReach : public testing::Test {
 protected:
  TpmReach() {
    core_.load(image_address, image_.file);
    core_.load(image_address + image_["system_table"], words({system_table}));
    core_.load(system_table + 60, words({boot_services, 0, table_list}));
    core_.load(boot_services + 44, words({allocate_pool}));
    core_.load(boot_services + 108, words({install_table}));
    core_.load(boot_services + 172, words({locate_protocol}));
    core_.load(tcg2 + 4, words({get_event_log}));
    core_.load(locate_protocol, words(std::vector<uint32_t>(4, 0xe12fff1e)));
    core_.map(stack - 0x1000, 0x1000);
    core_.map(pool_block, 0x1000);
  }

  /// As much of `contents` as lies below 4 GiB.
  void place(uint64_t address, const bytes& contents) {
    if (address >= top) return;
    core_.load(address, slice(contents, 0, std::min<uint64_t>(contents.size(), top - address)));
  }

  void place_final_events(uint32_t address, uint64_t count, const bytes& events) {
    place(address, number(1, 8) + number(count, 8) + events);
    core_.load(table_list, guid(final_events_guid) + words({address}));
    core_.load(system_table + 64, words({1}));
  }

  /// Empty when nothing is installed.
  bytes record_of(uint32_t format, uint64_t start, uint64_t last_entry) {
    bytes record;
    uint32_t block_size = 0;
    core_.on_instruction = [&](uint32_t function) {
      if (function < locate_protocol || function > install_table) return;
      if (function == locate_protocol) core_.load(core_.get(2), words({tcg2}));
      if (function == get_event_log && core_.get(1) == format) {
        core_.load(core_.get(2), number(start, 8));
        core_.load(core_.get(3), number(last_entry, 8));
      }
      if (function == allocate_pool) {
        block_size = core_.get(1);
        core_.load(core_.get(2), words({pool_block}));
      }
      if (function == install_table) record = core_.read(pool_block, block_size);
      core_.set(0, 0);
    };
    core_.set(emulated_core::sp, stack);
    core_.call(image_address + image_["install_tpm_event_log_table"]);
    return record;
  }

 private:
  const built_image image_{bytes{1}};
  emulated_core core_;
};

TEST_F(TpmReach, ALogMayEndAt4GiBAndNotAByteLater) {
  const bytes first = spec_id_event();
  for (const auto& [format, last] :
       {std::pair{1, old_event(4, bytes(8))}, {2, agile_event(6, 8)}}) {
    const bytes log = first + last;
    for (uint32_t excess = 0; excess <= log.size(); ++excess) {
      const uint64_t start = top - log.size() + excess;
      place(start, log);
      EXPECT_EQ(record_of(format, start, start + first.size()),
                excess == 0 ? record_with(format, log) : bytes())
          << "format " << format << ", " << excess << " bytes over";
    }

    // An address above 4 GiB is not the one that its low word names.
    place(low_memory, log);
    EXPECT_EQ(record_of(format, top + low_memory, 0), bytes());
    EXPECT_EQ(record_of(format, top + low_memory, top + low_memory + first.size()), bytes());
    EXPECT_EQ(record_of(format, low_memory, top + low_memory + first.size()), bytes());
  }
}

TEST_F(TpmReach, SoMayTheFinalEvents) {
  const bytes events = agile_event(6, 8) + agile_event(6, 8);
  place(low_memory, spec_id_event());
  for (uint32_t excess = 0; excess <= events.size(); ++excess) {
    place_final_events(top - 16 - events.size() + excess, 2, events);
    EXPECT_EQ(record_of(2, low_memory, 0),
              excess == 0 ? record_with(2, {}, events.size()) : bytes())
        << excess << " bytes over";
  }
}

}  // namespace
