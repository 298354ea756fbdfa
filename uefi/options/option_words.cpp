#include "uefi/options/option_words.h"

#include <cstring>

#include "include/boot_options.h"
#include "lib/character_class.h"
#include "uefi/firmware/system_table.h"
#include "uefi/options/arguments.h"
#include "uefi/options/command_line.h"
#include "uefi/options/video_option.h"

bool noinitrd_flag = false;
bool novamap_flag = false;
bool disable_pci_dma_flag = false;
bool nokaslr_flag = true;
bool nochunk_flag = false;
bool efi_option_flag = false;

namespace {

bool equals(const char* left, const char* right) { return strcmp(left, right) == 0; }

void apply_efi_items(const char* list) {
  nochunk_flag = option_list_contains(list, "nochunk");
  if (option_list_contains(list, "novamap")) novamap_flag = true;
  efi_option_flag = false;
  if (option_list_contains(list, "disable_early_pci_dma")) disable_pci_dma_flag = true;
  if (option_list_contains(list, "no_disable_early_pci_dma")) disable_pci_dma_flag = false;
  if (option_list_contains(list, "debug")) log_level = debug_log_level;
}

void apply_word(const char* name, const char* value) {
  if (equals(name, "nokaslr")) nokaslr_flag = true;
  if (equals(name, "quiet")) log_level = quiet_log_level;
  if (equals(name, "noinitrd")) noinitrd_flag = true;
  if (value == nullptr) return;
  if (equals(name, "efi")) apply_efi_items(value);
  if (equals(name, "video") && take_prefix(value, "efifb:")) parse_video_option(value);
}

}  // namespace

EFI_STATUS parse_command_line_options(const char* line) {
  if (line == nullptr) return EFI_SUCCESS;

  // Splitting writes into the text, and the kernel must get it as it was.
  const uint32_t length = strnlen(line, longest_command_line);
  char* copy;
  if (EFI_STATUS status = allocate_pool(EfiLoaderData, length + 1, copy)) return status;
  memcpy(copy, line, length);
  copy[length] = '\0';

  for (char* next = skip_white_space(copy); *next != '\0';) {
    char* name;
    char* value;
    next = next_command_line_arg(next, name, value);
    if (value == nullptr && equals(name, "--")) break;
    apply_word(name, value);
  }
  free_pool(copy);
  return EFI_SUCCESS;
}

bool efi_option_flag_is_clear() { return !efi_option_flag; }
