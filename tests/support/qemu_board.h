// A board under QEMU, whose RAM the test can fill before the start and read after the end.
#pragma once

#include <optional>

#include "tests/support/built_image.h"
#include "tests/support/process.h"

struct board_model {
  std::string machine;
  std::string cpu;
  uint32_t ram_base;
  std::string mode;  // in which it starts: "SVC" or "HYP"
};

inline const board_model supervisor_board = {"virt,highmem=off", "cortex-a15", 0x40000000, "SVC"};
inline const board_model hyp_board = {"virt,highmem=off,virtualization=on", "cortex-a15",
                                      0x40000000, "HYP"};

/// What the example kernel printed about itself.
struct kernel_report {
  uint32_t address;
  uint32_t machine_type;
  uint32_t boot_parameters;
};

class qemu_board {
 public:
  explicit qemu_board(board_model model);
  qemu_board(const qemu_board&) = delete;
  ~qemu_board();

  void write(uint32_t address, const bytes& contents) const;
  [[nodiscard]] bytes read(uint32_t address, size_t size) const;
  [[nodiscard]] uint32_t word(uint32_t address) const { return number_at(read(address, 4), 0, 4); }

  /// QEMU runs in `folder`. Its console is the serial port, and its monitor after Ctrl-A c.
  process& start(const command_line& options);

  /// Starts tests/support/loader.S, which jumps to `entry` with r0 to r2.
  process& start_loader(uint32_t entry, const std::vector<uint32_t>& registers,
                        bool user_mode = false);

  /// Starts U-Boot and types a line at its prompt.
  process& start_u_boot(const std::string& commands, const command_line& options = {});

  /// Waits for the example kernel. It must have arrived whole, with r0 = 0, in the board's mode,
  /// and with the MMU and the data cache off.
  kernel_report expect_kernel(const built_image& image);

  const board_model model;
  const scratch_folder folder;

 private:
  int ram_;
  std::optional<process> qemu_;
};
