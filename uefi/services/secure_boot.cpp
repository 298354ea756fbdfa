#include "uefi/services/secure_boot.h"

#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"

namespace {

constexpr EFI_GUID mok_variable_vendor_guid = {
    0x605dab50, 0xe046, 0x4300, {0xab, 0xb6, 0x3d, 0xd8, 0x10, 0xdd, 0x8b, 0x23}};

EFI_STATUS read_byte_variable(const char16_t* name, const EFI_GUID& vendor, uint8_t& value,
                              uint32_t* attributes = nullptr) {
  UINTN size = sizeof value;
  value = 0;
  return runtime_services().GetVariable(name, &vendor, attributes, &size, &value);
}

bool is_in_setup_mode() {
  uint8_t value;
  read_byte_variable(u"SetupMode", EFI_GLOBAL_VARIABLE, value);
  return value == 1;
}

/// The machine's owner can turn verification off in the first-stage loader. Only a volatile
/// variable is sure to come from this boot: a running system could have stored a lasting one.
bool owner_turned_verification_off() {
  uint8_t value;
  uint32_t attributes;
  const EFI_STATUS status =
      read_byte_variable(u"MokSBStateRT", mok_variable_vendor_guid, value, &attributes);
  return status == EFI_SUCCESS && !(attributes & EFI_VARIABLE_NON_VOLATILE) && value == 1;
}

}  // namespace

secure_boot_state get_secure_boot_state() {
  uint8_t secure_boot;
  const EFI_STATUS status = read_byte_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, secure_boot);
  if (status == EFI_NOT_FOUND) return secure_boot_disabled;
  if (status != EFI_SUCCESS) {
    log_printf(LOG_ERROR "Could not determine UEFI Secure Boot status.\n");
    return secure_boot_unknown;
  }
  if (is_in_setup_mode() || secure_boot == 0 || owner_turned_verification_off()) {
    return secure_boot_disabled;
  }
  log_printf(LOG_INFO "UEFI Secure Boot is enabled.\n");
  return secure_boot_enabled;
}
