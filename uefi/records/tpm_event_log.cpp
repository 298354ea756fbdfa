// The firmware's log is trusted, except that it may not pass 4 GiB. Addresses and sizes are added
// up in 64 bits, and a size is missing when what it measures would be out of reach.

#include "uefi/records/tpm_event_log.h"

#include <cstring>
#include <optional>
#include <span>

#include "include/kernel_records.h"
#include "lib/address.h"
#include "lib/byte_order.h"
#include "lib/words.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"
#include "uefi/firmware/tcg2.h"
#include "uefi/services/measurement.h"

namespace {

constexpr uint32_t record_overhead = align_up(sizeof(tpm_event_log_table), sizeof(uint32_t));

struct event_log {
  EFI_PHYSICAL_ADDRESS start;
  EFI_PHYSICAL_ADDRESS last_entry;  // 0 in an empty log
  uint8_t format;
};

using algorithm_list = std::span<const TCG_EfiSpecIdEventAlgorithmSize>;

bool ask_for_log(EFI_TCG2_PROTOCOL& tpm, uint8_t format, event_log& log) {
  bool truncated;
  log.format = format;
  return tpm.GetEventLog(&tpm, format, &log.start, &log.last_entry, &truncated) == EFI_SUCCESS &&
         log.start != 0;
}

/// Null unless all `size` bytes lie below 4 GiB.
template <typename T = uint8_t>
const T* reach(uint64_t address, uint64_t size = sizeof(T)) {
  if (address >= address_space_size || size > address_space_size - address) return nullptr;
  return pointer_to<T>(low_word(address));
}

std::optional<uint32_t> size_in_reach(uint64_t address, uint64_t size) {
  if (reach(address, size) == nullptr) return std::nullopt;
  return low_word(size);
}

std::optional<uint32_t> tcg_1_2_event_size(uint64_t address) {
  const auto* event = reach<TCG_PCR_EVENT>(address);
  if (event == nullptr) return std::nullopt;
  return size_in_reach(address, uint64_t{sizeof *event} + read_le32(&event->EventSize));
}

/// The algorithms that a crypto-agile log's first event lists; an empty list if it is no such
/// event.
std::optional<algorithm_list> algorithms_of(const event_log& log) {
  static constexpr TCG_PCR_EVENT no_action = {0, EV_NO_ACTION, {}, 0};
  const auto* header = reach<TCG_PCR_EVENT>(log.start);
  if (header == nullptr) return std::nullopt;
  if (memcmp(header, &no_action, offsetof(TCG_PCR_EVENT, EventSize)) != 0) return algorithm_list();
  if (!tcg_1_2_event_size(log.start)) return std::nullopt;

  const auto* spec_id = reinterpret_cast<const TCG_EfiSpecIDEventStruct*>(header + 1);
  const uint32_t data_size = read_le32(&header->EventSize);
  if (data_size < sizeof *spec_id ||
      memcmp(spec_id->signature, "Spec ID Event03", sizeof spec_id->signature) != 0) {
    return algorithm_list();
  }
  const auto* first = reinterpret_cast<algorithm_list::pointer>(spec_id + 1);
  const uint32_t count = read_le32(&spec_id->numberOfAlgorithms);
  if (count > (data_size - sizeof *spec_id) / sizeof *first) return algorithm_list();
  return algorithm_list(first, count);
}

algorithm_list::pointer find_algorithm(algorithm_list algorithms, uint16_t id) {
  for (const auto& algorithm : algorithms) {
    if (algorithm.algorithmId == id) return &algorithm;
  }
  return nullptr;
}

/// 0 for an event that is blank, or whose digests do not go with the log's list of algorithms.
std::optional<uint32_t> agile_event_size(const event_log& log, uint64_t address) {
  const auto* event = reach<TCG_PCR_EVENT2>(address);
  const std::optional<algorithm_list> algorithms = algorithms_of(log);
  if (event == nullptr || !algorithms) return std::nullopt;
  if (algorithms->empty() || read_le32(&event->DigestCount) != algorithms->size()) return 0;

  uint64_t next = address + sizeof *event;
  for (size_t i = 0; i < algorithms->size(); ++i) {
    const uint8_t* id = reach(next, sizeof(uint16_t));
    if (id == nullptr) return std::nullopt;
    const auto* algorithm = find_algorithm(*algorithms, read_le16(id));
    if (algorithm == nullptr) return 0;
    next += sizeof(uint16_t) + algorithm->digestSize;
  }

  const uint8_t* size_field = reach(next, sizeof(uint32_t));
  if (size_field == nullptr) return std::nullopt;
  const uint32_t data_size = read_le32(size_field);
  if (data_size == 0 && read_le32(&event->EventType) == 0) return 0;
  return size_in_reach(address, next + sizeof(uint32_t) + data_size - address);
}

/// Also missing for a log whose last entry lies below its start.
std::optional<uint32_t> log_size(const event_log& log) {
  if (log.last_entry == 0) return size_in_reach(log.start, 0);
  if (log.last_entry < log.start) return std::nullopt;

  const std::optional<uint32_t> last_size = log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2
                                                ? agile_event_size(log, log.last_entry)
                                                : tcg_1_2_event_size(log.last_entry);
  if (!last_size) return std::nullopt;
  return size_in_reach(log.start, log.last_entry - log.start + *last_size);
}

std::optional<uint32_t> final_events_size(const event_log& log) {
  if (log.format != EFI_TCG2_EVENT_LOG_FORMAT_TCG_2) return 0;
  const auto* table = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE*>(
      find_configuration_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
  if (table == nullptr) return 0;

  const uint64_t first_event = uint64_t{address_of(table)} + sizeof *table;
  uint32_t total = 0;
  for (auto count = static_cast<int32_t>(read_le32(&table->NumberOfEvents)); count > 0; --count) {
    const std::optional<uint32_t> size = agile_event_size(log, first_event + total);
    if (!size) return std::nullopt;
    if (*size == 0) break;
    total += *size;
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
  memcpy(bytes_behind(*record), pointer_to(low_word(log.start)), size);
  install_or_free_record(tpm_event_log_table_guid, record);
}

}  // namespace

void install_tpm_event_log_table() {
  EFI_TCG2_PROTOCOL* tpm;
  event_log log = {};
  if (locate_tpm(tpm) != EFI_SUCCESS) return;
  if (!ask_for_log(*tpm, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, log) &&
      !ask_for_log(*tpm, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, log)) {
    return;
  }

  const std::optional<uint32_t> size = log_size(log);
  if (!size || *size > UINT32_MAX - record_overhead) return;
  if (const std::optional<uint32_t> final_size = final_events_size(log)) {
    install_copy(log, *size, *final_size);
  }
}
