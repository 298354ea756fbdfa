#include <gtest/gtest.h>

#include "tests/support/scripted_devices.h"
#include "tests/support/tpm_events.h"
#include "uefi/records/tpm_event_log.h"

namespace {

bytes changed(bytes event, size_t offset, int by = 1) {
  event[offset] += by;
  return event;
}

const bytes header = spec_id_event();
const bytes event = agile_event(6, 8);

/// The record that comes of a log, given as all but its last event and that event.
bytes record_of(uint32_t format, const bytes& start, const bytes& last,
                std::optional<int> last_entry, bytes final_events = {}) {
  scripted_firmware firmware;
  scripted_tpm tpm;
  tpm.log_format = format;
  const bytes log = start + last;
  tpm.log = bytes_at(log.data(), log.size());
  tpm.last_entry = last_entry;
  if (!final_events.empty()) {
    firmware.set_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID, final_events.data());
  }

  install_tpm_event_log_table();
  EXPECT_EQ(firmware.console, "");
  EXPECT_TRUE(firmware.loose_blocks().empty());
  for (const auto& block : firmware.pool) EXPECT_EQ(block.second.type, EfiACPIReclaimMemory);
  return firmware.record(tpm_log_guid);
}

TEST(TpmLog, EndsWithTheLastSoundEvent) {
  const struct {
    const char* name;
    bytes start, last;
    bool last_is_copied;
  } cases[] = {
      {"sound", header + event, event, true},
      {"of type 0 with data", header, agile_event(0, 1), true},
      {"without data", header, agile_event(1, 0), true},
      {"only the header", {}, header, false},
      {"blank", header, agile_event(0, 0), false},
      {"an unlisted algorithm", header, agile_event(6, 8, 0x0c), false},
      {"another digest count", header, changed(event, 8), false},
      {"the header's PCR", changed(header, 0), event, false},
      {"the header's type", changed(header, 4), event, false},
      {"the header's digest", changed(header, 27), event, false},
      {"the header's signature", changed(header, 47), event, false},
      {"more algorithms than the header holds", changed(header, 28, -2), event, false},
      {"a header without data", old_event(3, {}), words({0, 0, 0}), false},
  };
  for (const auto& [name, start, last, last_is_copied] : cases) {
    EXPECT_EQ(record_of(2, start, last, start.size()),
              record_with(2, last_is_copied ? start + last : start))
        << name;
  }
}

TEST(TpmLog, FallsBackToTheOldFormat) {
  const bytes first = header + old_event(8, bytes(99));
  const bytes last = old_event(4, bytes(10, 7));
  EXPECT_EQ(record_of(1, first, last, 200, words({1, 0, 1, 0}) + event),
            record_with(1, first + last));
  EXPECT_EQ(record_of(1, first, {}, std::nullopt), record_with(1, {}));
  EXPECT_EQ(record_of(3, first, last, 200), bytes());
}

TEST(TpmLog, ImpossibleSizesInstallNothing) {
  const auto old_event_of_size = [](uint32_t size) { return bytes(28) + words({size}); };
  EXPECT_EQ(record_of(1, bytes(32), {}, -32), bytes());
  EXPECT_EQ(record_of(1, {}, old_event_of_size(0xffffffff - 32 - 11), 0), bytes());
  EXPECT_EQ(record_of(1, bytes(32), old_event_of_size(0xffffffff), 32), bytes());
  EXPECT_EQ(record_of(2, header, agile_event(6, 0xfffffff0), header.size()), bytes());
  EXPECT_EQ(
      record_of(2, header, {}, std::nullopt, words({1, 0, 2, 0}) + agile_event(6, 0xfffffff0)),
      bytes());
}

TEST(TpmLog, CountsTheFinalEvents) {
  const struct {
    uint64_t count;
    bytes events;
    uint32_t size;
  } cases[] = {
      {0, event, 0},
      {2, event + event + event, 160},
      {0x7fffffff, event + agile_event(0, 0) + event, 80},
      {0x80000000, event, 0},
      {0x100000001, event + event, 80},
  };
  for (const auto& [count, events, size] : cases) {
    EXPECT_EQ(record_of(2, header, {}, std::nullopt, number(1, 8) + number(count, 8) + events),
              record_with(2, {}, size))
        << count;
  }
}

}  // namespace
