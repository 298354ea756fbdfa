#include "uefi/console/key_wait.h"

#include <iterator>

#include "uefi/firmware/system_table.h"

namespace {

constexpr UINTN no_notify_level = 0;
constexpr uint64_t timer_ticks_per_microsecond = 10;

EFI_STATUS wait_for_key_or_timer(EFI_SIMPLE_TEXT_INPUT_PROTOCOL& input, EFI_EVENT timer,
                                 EFI_INPUT_KEY& key) {
  EFI_EVENT events[] = {input.WaitForKey, timer};
  UINTN first;
  if (EFI_STATUS status = boot_services().WaitForEvent(std::size(events), events, &first)) {
    return status;
  }
  return first == 0 ? input.ReadKeyStroke(&input, &key) : EFI_TIMEOUT;
}

}  // namespace

EFI_STATUS wait_for_key_with_timeout(uint32_t microseconds, EFI_INPUT_KEY& key) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = system_table->ConIn;
  if (input == nullptr) return EFI_UNSUPPORTED;

  const EFI_BOOT_SERVICES& services = boot_services();
  EFI_EVENT timer;
  EFI_STATUS status = services.CreateEvent(EVT_TIMER, no_notify_level, nullptr, nullptr, &timer);
  if (status != EFI_SUCCESS) return status;
  status = services.SetTimer(timer, TimerRelative, microseconds * timer_ticks_per_microsecond);
  if (status == EFI_SUCCESS) status = wait_for_key_or_timer(*input, timer, key);
  services.CloseEvent(timer);
  return status;
}
