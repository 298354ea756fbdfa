// The UEFI road under EDK2 and U-Boot. What the kernel was given is read from the board's RAM, by
// offsets and GUIDs that are spelled out here.

#include <gmock/gmock.h>
#include <libfdt.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/damaged_trees.h"
#include "tests/support/qemu_board.h"
#include "tests/support/record_guids.h"
#include "tests/support/tree_builder.h"

namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

constexpr uint32_t loader_data = 2;
constexpr uint32_t acpi_reclaim_memory = 9;

/// Waits for the kernel, checks what every UEFI boot promises, and finds the rest on request.
class uefi_kernel {
 public:
  uefi_kernel(qemu_board& board, const built_image& image);

  [[nodiscard]] std::optional<bytes> property(const char* path, const char* name) const {
    return property_of(tree_.data(), path, name);
  }

  /// 0 when there is no such table.
  [[nodiscard]] uint32_t table(const char* guid_text) const;
  // Gives 0xffffffff unless a single region holds the whole range, so a range that crosses into a
  // second region fails even if both have the same type.
  [[nodiscard]] uint32_t memory_type(uint32_t address, uint32_t size) const;
  [[nodiscard]] bytes initrd() const;

  /// False when each runtime region kept its physical address.
  bool has_virtual_addresses = false;

 private:
  struct region {
    uint64_t type, physical, virtual_start, size;
    bool is_runtime;
  };

  [[nodiscard]] uint32_t chosen_number(const char* name, size_t size) const;
  void read_memory_map();

  qemu_board& board_;
  bytes tree_;
  std::vector<region> regions_;
};

// Waits for the kernel's report, then compares it with the records in RAM. The tree must be read
// first, since the map is found through /chosen, and the map next, since memory_type and table
// search regions_.
uefi_kernel::uefi_kernel(qemu_board& board, const built_image& image) : board_(board) {
  const kernel_report report = board.expect_kernel(image);
  EXPECT_EQ(report.address % 0x200000, 0x8000U);
  EXPECT_EQ(report.machine_type, 0xffffffff);
  tree_ = board.read(report.boot_parameters, 0x200000);
  EXPECT_EQ(fdt_check_full(tree_.data(), tree_.size()), 0);
  EXPECT_EQ(fdt_num_mem_rsv(tree_.data()), 0);

  read_memory_map();
  // The kernel lies 0x8000 above a 2 MiB boundary and its window begins at 0x3000, hence the
  // 0x5000. All 32 MiB must be in one region.
  EXPECT_EQ(memory_type(report.address - 0x5000, 0x2000000), loader_data);
  EXPECT_EQ(memory_type(report.boot_parameters, 0x200000), loader_data);
  EXPECT_EQ(memory_type(table(memory_map_guid), 24), acpi_reclaim_memory);
  // The descriptors follow the record's header of 24 bytes.
  EXPECT_EQ(table(memory_map_guid) + 24, chosen_number("quarn,uefi-mmap-start", 8));
  EXPECT_EQ(board.read(table(memory_map_guid), 12),
            words({chosen_number("quarn,uefi-mmap-size", 4),
                   chosen_number("quarn,uefi-mmap-desc-size", 4),
                   chosen_number("quarn,uefi-mmap-desc-ver", 4)}));
  EXPECT_EQ(board.read(table(memory_reserve_guid), 16), bytes(16));
  // Each of the two pairs is a CPSR and an SCTLR. The low five bits of the first give the mode,
  // 0x1a for HYP and 0x13 for supervisor; bit 0 of the second is the MMU's switch.
  for (const uint32_t state : {table(cpu_state_guid), table(cpu_state_guid) + 8}) {
    EXPECT_EQ(board.word(state) & 0x1f, board.model.mode == "HYP" ? 0x1aU : 0x13U);
    EXPECT_EQ(board.word(state + 4) & 1, 1U) << "the MMU was on";
  }
}

// Numbers in a tree are big-endian, so the bytes are reversed for number_at. A missing property
// throws in value().
uint32_t uefi_kernel::chosen_number(const char* name, size_t size) const {
  bytes value = property("/chosen", name).value();
  EXPECT_EQ(value.size(), size) << name;
  std::ranges::reverse(value);
  return number_at(value, 0, size);
}

void uefi_kernel::read_memory_map() {
  const bytes map = board_.read(chosen_number("quarn,uefi-mmap-start", 8),
                                chosen_number("quarn,uefi-mmap-size", 4));
  uint64_t next_virtual = 0x20000000;
  // Steps by the firmware's own descriptor size, which may be larger than the 40 bytes read here.
  for (size_t at = 0; at < map.size(); at += chosen_number("quarn,uefi-mmap-desc-size", 4)) {
    const region found = {number_at(map, at, 4), number_at(map, at + 8, 8),
                          number_at(map, at + 16, 8), number_at(map, at + 24, 8) * 0x1000,
                          number_at(map, at + 32, 8) >> 63 != 0};
    regions_.push_back(found);
    if (!found.is_runtime || found.virtual_start == found.physical) continue;
    has_virtual_addresses = true;
    // Moved regions go upwards from 0x20000000 with gaps below 2 MiB. The subtraction is unsigned,
    // so a region that starts too low wraps to a huge number and fails as well.
    EXPECT_LT(found.virtual_start - next_virtual, 0x200000U);
    EXPECT_EQ(found.virtual_start % 0x10000, found.physical % 0x10000);
    next_virtual = found.virtual_start + found.size;
  }
}

uint32_t uefi_kernel::table(const char* guid_text) const {
  // The firmware has converted this pointer, so following it shows that it took the same addresses
  // that the kernel's map holds.
  const uint32_t system_table = chosen_number("quarn,uefi-system-table", 8);
  // A 32-bit system table has the number of configuration tables at 64 and the pointer to their
  // list at 68.
  const uint32_t pointer = board_.word(system_table + 68);
  const auto holder = std::ranges::find_if(regions_, [&](const region& r) {
    return r.is_runtime && pointer - r.virtual_start < r.size;
  });
  if (holder == regions_.end()) throw std::runtime_error("no region holds " + hex(pointer));

  // The board's RAM is read by physical address, so the offset within the region is carried over
  // from its virtual start to its physical one.
  const uint32_t list = pointer - holder->virtual_start + holder->physical;
  for (uint32_t i = 0; i < board_.word(system_table + 64); ++i) {
    // An entry is 20 bytes: a GUID of 16 and a 32-bit pointer.
    if (board_.read(list + 20 * i, 16) == guid(guid_text)) return board_.word(list + 20 * i + 16);
  }
  return 0;
}

uint32_t uefi_kernel::memory_type(uint32_t address, uint32_t size) const {
  const auto holder = std::ranges::find_if(regions_, [&](const region& r) {
    return address >= r.physical && address + size <= r.physical + r.size;
  });
  return holder != regions_.end() ? holder->type : -1;
}

bytes uefi_kernel::initrd() const {
  const uint32_t base = board_.word(table(initrd_guid));
  const uint32_t size = board_.word(table(initrd_guid) + 4);
  EXPECT_EQ(memory_type(base, size), loader_data);
  return board_.read(base, size);
}

// snapshot=on sends writes to the variables to a temporary file, so each run starts from the same
// settings and the installed file stays unchanged.
const command_line edk2 = {
    "-drive", "if=pflash,format=raw,readonly=on,file=/usr/share/AAVMF/AAVMF32_CODE.fd", "-drive",
    "if=pflash,format=raw,snapshot=on,file=/usr/share/AAVMF/AAVMF32_VARS.fd"};

// QEMU presents the folder as a FAT disk. The folder's name is also the drive's id, so two disks
// of one board need different folders. slot is the PCI device number that a device path has to
// name.
command_line disk_of(const std::string& folder, int slot) {
  return {"-drive", "if=none,format=raw,readonly=on,file=fat:" + folder + ",id=" + folder,
          "-device", "virtio-blk-pci,drive=" + folder + ",addr=" + std::to_string(slot)};
}

/// swtpm and QEMU inherit the two ends of a socket, so neither has to wait for the other.
class software_tpm {
 public:
  // Both programs are given numbers of open descriptors, so the pair must exist before either
  // starts: end 0 goes to swtpm here, end 1 to QEMU through qemu_options.
  explicit software_tpm(const std::filesystem::path& folder) {
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends_);
    swtpm_.emplace(command_line{"swtpm", "socket", "--tpm2", "--tpmstate", "dir=.", "--ctrl",
                                "type=unixio,clientfd=" + std::to_string(ends_[0])},
                   folder);
  }
  ~software_tpm() {
    for (const int end : ends_) close(end);
  }

  [[nodiscard]] command_line qemu_options() const {
    return {"-chardev", "socket,id=tpm,fd=" + std::to_string(ends_[1]),
            "-tpmdev",  "emulator,id=tpm,chardev=tpm",
            "-device",  "tpm-tis-device,tpmdev=tpm"};
  }

 private:
  int ends_[2];
  std::optional<process> swtpm_;
};

// The model tells which of several trees the kernel was given.
bytes tree_of_model(const std::string& model) {
  return build_tree({{"", "model", text_value(model)}}, 2);
}

class RealFirmware : public testing::Test {
 protected:
  /// Starts the image from EDK2's shell, once for each line of options.
  process& start_from_shell(qemu_board& board, const std::vector<std::string>& options,
                            const command_line& devices = {}) {
    // A start that fails returns to the shell, which prints the status and goes on to the next
    // line. One that boots the kernel doesn't return, so it has to be the last.
    std::string script;
    for (const std::string& line : options) {
      script += "fs0:\\quarn.efi " + line + "\r\necho status %lasterror%\r\n";
    }
    write_file(board.folder / "home/quarn.efi", image.file);
    write_file(board.folder / "home/startup.nsh", bytes_of(script));
    process& console = board.start(edk2 + disk_of("home", 1) + devices);
    // The shell counts down before it runs startup.nsh; the space cuts the wait short.
    console.expect("any other key to continue");
    console.send(" ");
    return console;
  }

  const built_image image{example_kernel(300'001)};
};

TEST_F(RealFirmware, Edk2WithEveryDevice) {
  qemu_board board(supervisor_board);
  const bytes initrd = noise(100'001);
  const std::string options = "video=efifb:640x480 efi=disable_early_pci_dma";
  write_file(board.folder / "image", image.file);
  write_file(board.folder / "initrd", initrd);

  const software_tpm tpm(board.folder.path);
  const command_line files = {"-kernel", "image", "-initrd", "initrd", "-append", options};
  const command_line devices = {"-device",     "ramfb",
                                "-device",     "pci-bridge,id=bridge,chassis_nr=1,addr=3",
                                "-device",     "virtio-rng-pci,bus=bridge,addr=1",
                                "-no-shutdown"};
  process& console = board.start(edk2 + files + devices + tpm.qemu_options());
  const uefi_kernel kernel(board, image);
  EXPECT_THAT(
      console.output,
      HasSubstr("records memory-map cpu-state memory-reserve initrd screen tpm-log random-seed\n"));
  EXPECT_THAT(console.output,
              AllOf(HasSubstr("bootargs \"" + options), Not(HasSubstr("EFI stub: ERROR"))));
  EXPECT_TRUE(kernel.has_virtual_addresses);
  EXPECT_TRUE(kernel.initrd() == initrd);

  const uint32_t screen = kernel.table(screen_guid);
  // Width, height and depth are 16-bit fields from 0x12 on, and 0x1c has the size, 640 * 480 * 4 =
  // 1228800 bytes.
  EXPECT_EQ(board.read(screen + 0x12, 6), number(640, 2) + number(480, 2) + number(32, 2));
  EXPECT_EQ(board.word(screen + 0x1c), 640U * 480 * 4);

  EXPECT_EQ(board.word(kernel.table(seed_guid)), 32U);
  // Random bytes would give 32 / 256 zeros on average, so eight or more mean that the seed wasn't
  // filled.
  EXPECT_LT(std::ranges::count(board.read(kernel.table(seed_guid) + 4, 32), 0), 8);

  const uint32_t log = kernel.table(tpm_log_guid);
  const bytes last_event = words({0x8f3b22ed, 26}) + text_value("LOADED_IMAGE::LoadOptions");
  // The record has the log's size at 0, a version at 8 and the events from 9 on. Counting back
  // from the log's end shows that the load options were the last event in it.
  EXPECT_EQ(board.read(log + 8, 1), bytes{2});
  EXPECT_EQ(board.read(log + 9 + board.word(log) - last_event.size(), last_event.size()),
            last_event);

  // The expected digest comes from separate tools. basenc wants capitals for base 16, hence the
  // second tr.
  run({"sh", "-c", "sha256sum initrd | head -c 64 | tr a-f A-F | basenc --base16 -d >digest"},
      board.folder.path);
  // The initrd is measured after the log was fetched, so its digest is looked for in the final
  // events table.
  const bytes final_events = board.read(kernel.table(final_events_guid), 0x1000);
  const bytes digest = read_file(board.folder / "digest");
  EXPECT_NE(memmem(final_events.data(), final_events.size(), digest.data(), 32), nullptr);

  // The bridge's Command register, through the monitor: its windows are open, but it is no master.
  console.send("\001cxp /1hx 0x3f018004\n");
  // Waiting for the address and then for the line's end makes sure that the whole value has
  // arrived before it is matched.
  console.expect("3f018004: ");
  console.expect("\n");
  // A last digit of 2 or 3 means that bit 1, memory, is set and bit 2, bus master, is clear; bit
  // 0, I/O, may be either.
  EXPECT_THAT(console.output, ContainsRegex("3f018004: 0x...[23]\n"));
}

// The first start returns EFI_LOAD_ERROR, 0x80000001, to the shell. The second must succeed in the
// same firmware session, so the first may leave nothing behind that stands in its way.
TEST_F(RealFirmware, Edk2GoesOnAfterAFailedBootAndLoadsATreeByName) {
  qemu_board board(supervisor_board);
  write_file(board.folder / "home/boot/a.dtb", tree_of_model("by name"));
  const process& console = start_from_shell(board, {"dtb=absent", "dtb=/boot/a.dtb efi=novamap"});
  const uefi_kernel kernel(board, image);
  EXPECT_THAT(console.output, HasSubstr("EFI stub: ERROR: Failed to open file: absent\n"));
  EXPECT_THAT(console.output, HasSubstr("status 0x80000001\n"));
  EXPECT_EQ(kernel.property("/", "model"), text_value("by name"));
  EXPECT_FALSE(kernel.has_virtual_addresses);
}

TEST_F(RealFirmware, Edk2LoadsATreeByDevicePath) {
  qemu_board board(supervisor_board);
  write_file(board.folder / "other/b.dtb", tree_of_model("by path"));
  // Pci(0x2,0x0) is the slot given to the second disk below. The image itself starts from slot 1,
  // whose folder has no b.dtb, so only the path leads to the file.
  start_from_shell(board, {"dtb=PciRoot(0x0)/Pci(0x2,0x0)/HD(1,MBR,0xBE1AFDFA,0x3F,0xFBFC1)/b.dtb"},
                   disk_of("other", 2));
  EXPECT_EQ(uefi_kernel(board, image).property("/", "model"), text_value("by path"));
}

TEST_F(RealFirmware, UBootInBothModes) {
  // 0x2000000 is the size of the whole window, which leaves no room for the kernel itself.
  const built_image huge(image.kernel, 0x2000000);
  for (const board_model& model : {supervisor_board, hyp_board}) {
    qemu_board board(model);
    write_file(board.folder / "home/quarn.efi", image.file);
    write_file(board.folder / "home/huge.efi", huge.file);
    write_file(board.folder / "home/one", noise(5001, 1));
    write_file(board.folder / "home/two", noise(7000, 2));

    const auto start = [](const std::string& file) {
      return "load virtio 0 50000000 " + file + "; bootefi 50000000";
    };
    process& console = board.start_u_boot(start("huge.efi"), disk_of("home", 1));
    console.expect("EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\n");
    // 9 is EFI_OUT_OF_RESOURCES without its error bit. The prompt has to be back before the next
    // command is sent.
    console.expect("r = 9\n");
    console.expect("=> ");
    console.send("setenv bootargs initrd=one initrd=two; " + start("quarn.efi") + "\n");

    const uefi_kernel kernel(board, image);
    EXPECT_THAT(console.output, HasSubstr("EFI stub: Booting Quarn Kernel...\n"
                                          "EFI stub: Entering in " +
                                          model.mode +
                                          " mode with MMU enabled\n"
                                          "EFI stub: Loaded initrd from command line option\n"
                                          "EFI stub: Using DTB from configuration table\n"
                                          "EFI stub: Exiting boot services...\n"));
    EXPECT_EQ(kernel.property("/chosen", "bootargs"), text_value("initrd=one initrd=two"));
    EXPECT_TRUE(kernel.has_virtual_addresses);
    // The files are joined in the order of the options with no gap, so the second starts at byte
    // 5001 of 12001.
    EXPECT_TRUE(kernel.initrd() == noise(5001, 1) + noise(7000, 2));
    EXPECT_EQ(kernel.table(screen_guid) | kernel.table(tpm_log_guid), 0U);
  }
}

// Both damaged trees are refused only while the new tree is built, after the message about leaving
// boot services. The firmware has to be still usable then, because the next start loads its files
// through it.
TEST_F(RealFirmware, BothComeBackFromDamagedTreesAndGoOn) {
  const bytes sound = tree_of_model("sound");
  const std::vector<std::string> options = {"dtb=reserved", "dtb=length", "dtb=sound"};
  for (const bool is_edk2 : {true, false}) {
    qemu_board board(supervisor_board);
    write_file(board.folder / "home/quarn.efi", image.file);
    write_file(board.folder / "home/reserved", with_endless_reservations(sound));
    write_file(board.folder / "home/length", with_endless_property(sound, "/", "model"));
    write_file(board.folder / "home/sound", sound);

    std::string commands;
    // U-Boot gets all starts as one command line and loads the image afresh for each, so none runs
    // on a used copy.
    for (const std::string& line : options) {
      commands +=
          "setenv bootargs " + line + "; load virtio 0 50000000 quarn.efi; bootefi 50000000;";
    }
    process& console = is_edk2 ? start_from_shell(board, options)
                               : board.start_u_boot(commands, disk_of("home", 1));
    for (int refusal = 0; refusal < 2; ++refusal) {
      console.expect(
          "EFI stub: Exiting boot services...\n"
          "EFI stub: ERROR: Unable to construct new device tree.\n"
          "EFI stub: ERROR: Failed to update FDT and exit boot services\n");
      // Both are EFI_LOAD_ERROR; the shell prints the top bit that marks an error, U-Boot doesn't.
      console.expect(is_edk2 ? "status 0x80000001\n" : "r = 1\n");
    }
    EXPECT_EQ(uefi_kernel(board, image).property("/", "model"), text_value("sound"));
  }
}

/// No firmware here starts an application with the MMU off.
TEST_F(RealFirmware, HandOffWithTheMmuOff) {
  for (const board_model& model : {supervisor_board, hyp_board}) {
    qemu_board board(model);
    const bytes tree = tree_of_model("MMU off");
    board.write(0x50000000, image.file);
    board.write(0x48000000, tree);
    // Enters at the uefi_handoff_entry symbol with the kernel's address, the tree's address and
    // the tree's size.
    const process& console =
        board.start_loader(0x50000000 + image["uefi_handoff_entry"],
                           {0x40208000, 0x48000000, static_cast<uint32_t>(tree.size())});

    const kernel_report report = board.expect_kernel(image);
    EXPECT_EQ(report.address, 0x40208000U);
    EXPECT_EQ(report.machine_type, 0xffffffff);
    EXPECT_EQ(report.boot_parameters, 0x48000000U);
    // The table lies 0x4000 below the kernel, and each entry of four bytes covers 1 MiB. Entry
    // 0x402 stands for address 0x40200000 and holds that same base, so the kernel's first MiB is
    // mapped to itself.
    EXPECT_EQ(board.word(0x40204000 + 4 * 0x402), 0x40200c0eU) << "the boot page table";
    EXPECT_THAT(console.output, HasSubstr(model.mode == "HYP" ? "IRQ off" : "IRQ on"));
  }
}

}  // namespace
