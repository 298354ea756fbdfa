#include "uefi/records/random_seed.h"

#include <cstring>

#include "include/kernel_records.h"
#include "lib/words.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/platform_protocols.h"
#include "uefi/firmware/system_table.h"

namespace {

constexpr uint32_t generator_bytes = 32;
constexpr uint32_t largest_previous_seed = 512;
constexpr char16_t seed_variable[] = u"RandomSeed";

struct seed_sources {
  EFI_RNG_PROTOCOL* generator;  // or null
  UINTN variable_size;
  random_seed_table* previous;  // or null
  uint32_t previous_size;       // 0 when it takes no part
};

/// Volatile, since a compiler may drop plain stores to memory that is about to be freed.
void wipe(void* secret, uint32_t size) {
  auto* bytes = static_cast<volatile uint8_t*>(secret);
  while (size-- != 0) bytes[size] = 0;
}

uint8_t* end_of(random_seed_table& seed) { return bytes_behind(seed) + seed.size; }

EFI_STATUS read_variable(UINTN& size, uint8_t* bytes) {
  return runtime_services().GetVariable(seed_variable, &random_seed_table_guid, nullptr, &size,
                                        bytes);
}

EFI_STATUS append_from_generator(random_seed_table& seed, EFI_RNG_PROTOCOL& generator) {
  EFI_STATUS status =
      generator.GetRNG(&generator, &EFI_RNG_ALGORITHM_RAW, generator_bytes, end_of(seed));
  if (status == EFI_UNSUPPORTED) {
    status = generator.GetRNG(&generator, nullptr, generator_bytes, end_of(seed));
  }
  if (status == EFI_SUCCESS) seed.size += generator_bytes;
  return status;
}

/// A variable that cannot be deleted would seed the next boot too, so it is not used.
EFI_STATUS append_from_variable(random_seed_table& seed, UINTN room) {
  UINTN size = room;
  EFI_STATUS status = read_variable(size, end_of(seed));
  if (status == EFI_SUCCESS) {
    status = runtime_services().SetVariable(seed_variable, &random_seed_table_guid, 0, 0, nullptr);
  }
  if (status == EFI_SUCCESS) {
    seed.size += size;
  } else {
    wipe(end_of(seed), room);
  }
  return status;
}

/// `seed` has room for all the sources.
EFI_STATUS gather_and_install(random_seed_table& seed, const seed_sources& sources) {
  EFI_STATUS status = EFI_SUCCESS;
  seed.size = 0;
  if (sources.generator != nullptr) status = append_from_generator(seed, *sources.generator);
  if (sources.variable_size != 0) status = append_from_variable(seed, sources.variable_size);
  // A variable that has become empty since the probe gives no byte and no error.
  if (seed.size == 0) return status != EFI_SUCCESS ? status : EFI_NOT_FOUND;

  if (sources.previous_size != 0) {
    memcpy(end_of(seed), bytes_behind(*sources.previous), sources.previous_size);
    seed.size += sources.previous_size;
  }
  return install_configuration_table(random_seed_table_guid, &seed);
}

/// A sum that does not fit becomes a size that no firmware can allocate.
uint32_t block_size_for(const seed_sources& sources) {
  const uint64_t size = uint64_t{sources.variable_size} + sizeof(random_seed_table) +
                        (sources.generator != nullptr ? generator_bytes : 0) +
                        sources.previous_size;
  return saturated_word(size);
}

EFI_STATUS install_new_seed(const seed_sources& sources) {
  const uint32_t block_size = block_size_for(sources);
  random_seed_table* seed;
  if (EFI_STATUS status = allocate_pool(EfiACPIReclaimMemory, block_size, seed)) {
    log_printf(LOG_WARNING "Failed to allocate memory for RNG seed.\n");
    return status;
  }
  const EFI_STATUS status = gather_and_install(*seed, sources);
  if (status != EFI_SUCCESS) {
    wipe(seed, block_size);
    free_pool(seed);
    log_printf(LOG_WARNING "Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable\n");
  }
  return status;
}

}  // namespace

EFI_STATUS install_random_seed_table() {
  seed_sources sources = {};
  EFI_STATUS status = locate_protocol(EFI_RNG_PROTOCOL_GUID, sources.generator);
  if (status != EFI_SUCCESS) sources.generator = nullptr;
  read_variable(sources.variable_size, nullptr);  // leaves 0 when there is none
  if (sources.generator == nullptr && sources.variable_size == 0) return status;

  sources.previous =
      static_cast<random_seed_table*>(find_configuration_table(random_seed_table_guid));
  const bool previous_is_usable =
      sources.previous != nullptr && sources.previous->size <= largest_previous_seed;
  sources.previous_size = previous_is_usable ? sources.previous->size : 0;

  status = install_new_seed(sources);
  if (status == EFI_SUCCESS && sources.previous_size != 0) {
    wipe(bytes_behind(*sources.previous), sources.previous_size);
    free_pool(sources.previous);
  } else if (status != EFI_SUCCESS && sources.previous != nullptr) {
    log_printf(LOG_WARNING "Retaining bootloader-supplied seed only");
  }
  return status;
}

EFI_STATUS fill_random_bytes(uint32_t size, uint8_t* buffer) {
  EFI_RNG_PROTOCOL* generator;
  if (EFI_STATUS status = locate_protocol(EFI_RNG_PROTOCOL_GUID, generator)) return status;
  return generator->GetRNG(generator, nullptr, size, buffer);
}
