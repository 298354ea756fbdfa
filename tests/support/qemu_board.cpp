/*
 * Drives a QEMU machine whose RAM is a memory file shared with the test. Addresses are those that
 * the board sees; taking off `ram_base` turns them into file offsets. A test fills the RAM, starts
 * the machine and waits on its console. `expect_kernel` needs a started machine, and compares the
 * RAM with the image once the kernel has reported.
 */
#include "tests/support/qemu_board.h"

#include <gmock/gmock.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint32_t ram_size = 512 << 20;

// Takes the last place where the label occurs, and ten characters behind it: room for "0x" and
// eight digits. Base 16 accepts the prefix.
uint32_t number_behind(const std::string& text, const std::string& label) {
  return std::stoul(text.substr(text.rfind(label) + label.size(), 10), nullptr, 16);
}

}  // namespace

// The flags stay zero, because QEMU opens the inherited descriptor through /proc/self/fd, and
// close-on-exec would take it away.
qemu_board::qemu_board(board_model board) : model(std::move(board)), ram_(memfd_create("ram", 0)) {
  if (ftruncate(ram_, ram_size) != 0) throw std::runtime_error("no memory for the board");
}

qemu_board::~qemu_board() { close(ram_); }

void qemu_board::write(uint32_t address, const bytes& contents) const {
  if (pwrite(ram_, contents.data(), contents.size(), address - model.ram_base) < 0) {
    throw std::runtime_error("no RAM at " + hex(address));
  }
}

bytes qemu_board::read(uint32_t address, size_t size) const {
  bytes contents(size);
  if (pread(ram_, contents.data(), size, address - model.ram_base) != std::ssize(contents)) {
    throw std::runtime_error("no RAM at " + hex(address));
  }
  return contents;
}

process& qemu_board::start(const command_line& options) {
  // Without the unit, QEMU would take the number for mebibytes.
  const std::string size = std::to_string(ram_size) + "B";
  const command_line command = {"qemu-system-arm",
                                "-M",
                                model.machine + ",memory-backend=ram",
                                "-cpu",
                                model.cpu,
                                "-m",
                                size,
                                "-object",
                                "memory-backend-file,id=ram,share=on,size=" + size +
                                    ",mem-path=/proc/self/fd/" + std::to_string(ram_),
                                "-nodefaults",
                                "-display",
                                "none",
                                "-serial",
                                "mon:stdio"};
  // `emplace` destroys an earlier process first, which kills it, so two machines never share the
  // RAM.
  return qemu_.emplace(command + options, folder.path);
}

process& qemu_board::start_loader(uint32_t entry, const std::vector<uint32_t>& registers,
                                  bool user_mode) {
  // The loader gets the top 64 KiB: with RAM at 0x40000000 that is 0x5fff0000. Its arguments lie
  // right behind its code, the registers before the entry and the mode.
  const uint32_t loader = model.ram_base + ram_size - 0x10000;
  write(loader,
        read_file(ARM_BUILD "/test_loader.bin") + words(registers) + words({entry, user_mode}));
  return start({"-device", "loader,cpu-num=0,addr=" + std::to_string(loader)});
}

process& qemu_board::start_u_boot(const std::string& commands, const command_line& options) {
  process& console = start(command_line{"-bios", u_boot_binary} + options);
  console.expect("Hit any key to stop autoboot");
  console.send(" ");
  console.expect("=> ");
  console.send(commands + "\n");
  return console;
}

kernel_report qemu_board::expect_kernel(const built_image& image) {
  qemu_->expect("kernel: powering off");
  const std::string& console = qemu_->output;
  EXPECT_THAT(console, testing::HasSubstr("kernel: r0 0x00000000,"));
  EXPECT_THAT(console, testing::HasSubstr("kernel: " + model.mode + " mode"));
  EXPECT_THAT(console, testing::HasSubstr("kernel: MMU off, data cache off"));

  const kernel_report report = {.address = number_behind(console, "kernel: running at "),
                                .machine_type = number_behind(console, ", r1 "),
                                .boot_parameters = number_behind(console, ", r2 ")};
  // The kernel has given its one GOT word, the way to libfdt's guard, its run address.
  bytes expected = image.kernel;
  // The symbol's address serves as an offset into the binary, so the kernel must be linked at
  // zero. A word of 0x120 becomes 0x40008120 in a kernel that runs at 0x40008000.
  const uint32_t got = symbols_of(ARM_BUILD "/example_kernel.elf").at("got_start");
  std::ranges::copy(words({static_cast<uint32_t>(number_at(expected, got, 4)) + report.address}),
                    &expected[got]);
  EXPECT_TRUE(read(report.address, expected.size()) == expected) << "the kernel was damaged";
  return report;
}
