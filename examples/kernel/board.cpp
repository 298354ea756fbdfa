#include "examples/kernel/board.h"

#include <cstdarg>
#include <cstdint>

#include "lib/address.h"
#include "lib/system_registers.h"
#include "uefi/console/formatter.h"

namespace {

// A PL011 on both boards.
constexpr uint32_t virt_uart = 0x09000000;
constexpr uint32_t vexpress_uart = 0x10009000;
constexpr uint32_t uart_flags = 0x18;
constexpr uint32_t uart_transmit_full = 1 << 5;

constexpr uint32_t vexpress_configuration_control = 0x100000a4;
constexpr uint32_t vexpress_shut_down = 0xc0800000;
constexpr uint32_t psci_system_off = 0x84000008;

volatile uint32_t& device_register(uint32_t address) { return *pointer_to<uint32_t>(address); }

bool is_vexpress() {
  constexpr uint32_t part_mask = 0xfff0;
  constexpr uint32_t cortex_a9 = 0xc090;
  uint32_t midr;
  asm volatile("mrc p15, 0, %0, c0, c0, 0" : "=r"(midr));
  return (midr & part_mask) == cortex_a9;
}

void send(char byte) {
  const uint32_t uart = is_vexpress() ? vexpress_uart : virt_uart;
  while (device_register(uart + uart_flags) & uart_transmit_full) continue;
  device_register(uart) = byte;
}

}  // namespace

void print(const char* format, ...) {
  char text[1100];  // the longest command line, with its label
  va_list arguments;
  va_start(arguments, format);
  bounded::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);

  for (const char* next = text; *next != '\0'; ++next) {
    if (*next == '\n') send('\r');
    send(*next);
  }
}

void power_off() {
  // PSCI is answered one level above us.
  if (is_vexpress()) {
    device_register(vexpress_configuration_control) = vexpress_shut_down;
  } else if (is_hyp_mode(read_cpsr())) {
    asm volatile(".arch_extension sec; mov r0, %0; smc #0" : : "r"(psci_system_off) : "r0");
  } else {
    asm volatile(".arch_extension virt; mov r0, %0; hvc #0" : : "r"(psci_system_off) : "r0");
  }
  for (;;) asm volatile("wfi");
}
