// Sizes come from the firmware and are added up in 64 bits, so that none of them can wrap.

#include "uefi/records/tpm_event_log.h"

#include <cstring>
#include <span>

#include "include/kernel_records.h"
#include "lib/address.h"
#include "lib/byte_order.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/firmware/tcg2.h"

namespace {

constexpr uint32_t record_overhead = align_up(sizeof(tpm_event_log_table), sizeof(uint32_t));

struct event_log {
  EFI_PHYSICAL_ADDRESS start;
  EFI_PHYSICAL_ADDRESS last_entry;  // 0 in an empty log
  uint32_t format;
};

using algorithm_list = std::span<const TCG_EfiSpecIdEventAlgorithmSize>;

bool ask_for_log(EFI_TCG2_PROTOCOL& tpm, uint32_t format, event_log& log) {
  bool truncated;
  log.format = format;
  return tpm.GetEventLog(&tpm, format, &log.start, &log.last_entry, &truncated) == EFI_SUCCESS &&
         log.start != 0;
}

/// The algorithms that a crypto-agile log's first event lists; none if it is no such event.
algorithm_list algorithms_of(const event_log& log) {
  static constexpr TCG_PCR_EVENT no_action = {0, EV_NO_ACTION, {}, 0};
  const auto* header = pointer_to<TCG_PCR_EVENT>(log.start);
  const auto* spec_id = reinterpret_cast<const TCG_EfiSpecIDEventStruct*>(header + 1);
  if (memcmp(header, &no_action, offsetof(TCG_PCR_EVENT, EventSize)) != 0) return {};

  const uint32_t data_size = read_le32(&header->EventSize);
  if (data_size < sizeof *spec_id ||
      memcmp(spec_id->signature, "Spec ID Event03", sizeof spec_id->signature) != 0) {
    return {};
  }
  const auto* first = reinterpret_cast<algorithm_list::pointer>(spec_id + 1);
  const uint32_t count = read_le32(&spec_id->numberOfAlgorithms);
  if (count > (data_size - sizeof *spec_id) / sizeof *first) return {};
  return {first, count};
}

algorithm_list::pointer find_algorithm(algorithm_list algorithms, uint16_t id) {
  for (const auto& algorithm : algorithms) {
    if (algorithm.algorithmId == id) return &algorithm;
  }
  return nullptr;
}

/// 0 for an event that is blank, or whose digests do not go with the log's list of algorithms.
uint64_t agile_event_size(const event_log& log, uint32_t address) {
  const algorithm_list algorithms = algorithms_of(log);
  const auto* event = pointer_to<TCG_PCR_EVENT2>(address);
  if (algorithms.empty() || read_le32(&event->DigestCount) != algorithms.size()) return 0;

  uint64_t size = sizeof *event;
  for (size_t i = 0; i < algorithms.size(); ++i) {
    const auto* algorithm = find_algorithm(algorithms, read_le16(pointer_to(address + size)));
    if (algorithm == nullptr) return 0;
    size += sizeof algorithm->algorithmId + algorithm->digestSize;
  }
  const uint32_t data_size = read_le32(pointer_to(address + size));
  if (data_size == 0 && read_le32(&event->EventType) == 0) return 0;
  return size + sizeof data_size + data_size;
}

/// A last entry below the start gives a size that no record can have.
uint64_t log_size(const event_log& log) {
  if (log.last_entry == 0) return 0;
  const uint32_t start = log.start;
  const uint32_t last = log.last_entry;
  if (last < start) return address_space_size;

  const uint64_t before_last = last - start;
  if (log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2) {
    return before_last + agile_event_size(log, last);
  }
  return before_last + sizeof(TCG_PCR_EVENT) +
         read_le32(&pointer_to<TCG_PCR_EVENT>(last)->EventSize);
}

uint64_t final_events_size(const event_log& log) {
  if (log.format != EFI_TCG2_EVENT_LOG_FORMAT_TCG_2) return 0;
  const auto* table = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE*>(
      find_configuration_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
  if (table == nullptr) return 0;

  uint64_t total = 0;
  auto count = static_cast<int32_t>(read_le32(&table->NumberOfEvents));
  for (; count > 0 && total < address_space_size; --count) {
    const uint64_t size = agile_event_size(log, address_of(table + 1) + total);
    if (size == 0) break;
    total += size;
  }
  return total;
}

void install_copy(const event_log& log, uint32_t size, uint32_t final_size) {
  tpm_event_log_table* record;
  if (allocate_pool(EfiACPIReclaimMemory, record_overhead + size, record) != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Unable to allocate memory for event log\n");
    return;
  }
  memset(record, 0, record_overhead + size);
  record->size = size;
  record->final_events_size = final_size;
  record->version = log.format;
  memcpy(bytes_behind(*record), pointer_to(log.start), size);
  install_or_free_record(tpm_event_log_table_guid, record);
}

}  // namespace

void install_tpm_event_log_table() {
  EFI_TCG2_PROTOCOL* tpm;
  event_log log = {};
  if (locate_protocol(EFI_TCG2_PROTOCOL_GUID, tpm) != EFI_SUCCESS) return;
  if (!ask_for_log(*tpm, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, log) &&
      !ask_for_log(*tpm, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, log)) {
    return;
  }

  const uint64_t size = log_size(log);
  if (record_overhead + size >= address_space_size) return;
  const uint64_t final_size = final_events_size(log);
  if (final_size < address_space_size) install_copy(log, size, final_size);
}
