#include "uefi/services/measurement.h"

#include <algorithm>
#include <cstring>

#include "include/kernel_records.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"

namespace {

constexpr uint32_t input_pcr = 9;

struct tagged_event_descriptor {
  uint32_t pcr;
  uint32_t tagged_event_id;
  uint32_t description_size;  // with the NUL
  char description[52];
};
static_assert(sizeof(tagged_event_descriptor) == 64);

template <size_t Size>
consteval tagged_event_descriptor describe(uint32_t id, const char (&description)[Size]) {
  tagged_event_descriptor descriptor = {input_pcr, id, Size, {}};
  std::copy_n(description, Size, descriptor.description);
  return descriptor;
}

/// In the order of `tagged_event_index`. Verifiers know these IDs and texts.
constexpr tagged_event_descriptor tagged_event_table[] = {
    describe(0x8f3b22ec, "Quarn initrd"),
    describe(0x8f3b22ed, "LOADED_IMAGE::LoadOptions"),
};

/// The description follows.
struct [[gnu::packed]] tagged_event {
  EFI_TCG2_EVENT event;
  TCG_PCClientTaggedEvent tag;
};
static_assert(sizeof(tagged_event) == 26);

EFI_STATUS hash_and_log(EFI_TCG2_PROTOCOL& tpm, const tagged_event_descriptor& descriptor,
                        uint32_t data_address, uint32_t data_size) {
  const uint32_t size = sizeof(tagged_event) + descriptor.description_size;
  tagged_event* record;
  if (EFI_STATUS status = allocate_pool(EfiLoaderData, size, record)) return status;

  const tagged_event fixed_part = {
      .event = {.Size = size,
                .Header = {.HeaderSize = sizeof(EFI_TCG2_EVENT_HEADER),
                           .HeaderVersion = EFI_TCG2_EVENT_HEADER_VERSION,
                           .PCRIndex = descriptor.pcr,
                           .EventType = EV_EVENT_TAG}},
      .tag = {.taggedEventID = descriptor.tagged_event_id,
              .taggedEventDataSize = descriptor.description_size}};
  memcpy(record, &fixed_part, sizeof fixed_part);
  memcpy(bytes_behind(*record), descriptor.description, descriptor.description_size);

  const EFI_STATUS status =
      tpm.HashLogExtendEvent(&tpm, 0, data_address, data_size, &record->event);
  free_pool(record);
  return status;
}

}  // namespace

EFI_STATUS locate_tpm(EFI_TCG2_PROTOCOL*& tpm) {
  return locate_protocol(EFI_TCG2_PROTOCOL_GUID, tpm);
}

EFI_STATUS measure_tagged_event(uint32_t data_address, uint32_t data_size,
                                tagged_event_index event_index) {
  EFI_TCG2_PROTOCOL* tpm = nullptr;
  locate_tpm(tpm);
  if (tpm == nullptr) return EFI_UNSUPPORTED;

  const EFI_STATUS status =
      hash_and_log(*tpm, tagged_event_table[event_index], data_address, data_size);
  if (status != EFI_SUCCESS) {
    log_printf(LOG_WARNING "Failed to measure data for event %d: 0x%lx\n", event_index, status);
  }
  return status;
}
