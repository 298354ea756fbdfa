// The boot-loader road in QEMU, with the example kernel as its witness.

#include <gmock/gmock.h>

#include "tests/support/damaged_trees.h"
#include "tests/support/placements.h"
#include "tests/support/qemu_board.h"
#include "tests/support/tree_builder.h"

namespace {

using testing::HasSubstr;

const board_model gic_v3_board = {"virt,highmem=off,virtualization=on,gic-version=3", "max",
                                  0x40000000, "HYP"};
const board_model cortex_a9_board = {"vexpress-a9", "cortex-a9", 0x60000000, "SVC"};

constexpr uint32_t machine_type = 0x8e0;
constexpr size_t kernel_size = 300'001;

void boot_at(const board_model& model, const built_image& image, uint32_t ram_base,
             const placement& place, bool user_mode = false) {
  SCOPED_TRACE(model.cpu + " in " + model.mode + " mode: " + place.name);
  const uint32_t tree_address = model.ram_base + 0x08000000;
  qemu_board board(model);
  board.write(place.load_address, image.file);
  board.write(tree_address, tree_with_ram_at(ram_base));
  const process& console =
      board.start_loader(place.load_address, {1, machine_type, tree_address}, user_mode);

  const kernel_report report = board.expect_kernel(image);
  EXPECT_EQ(report.address, ram_base + 0x8000);
  EXPECT_EQ(report.machine_type, machine_type);
  EXPECT_EQ(report.boot_parameters, tree_address);
  EXPECT_THAT(console.output, HasSubstr("IRQ off, FIQ off"));

  // The driver leaves the machine type in the data of whichever copy ran.
  const relocation move = relocation_of(image, place.load_address, report.address);
  const uint32_t offset = place.moves ? move.destination - move.source : 0;
  EXPECT_EQ(board.word(place.load_address + offset + image["machine_type_id"]), machine_type);
}

TEST(RealLoaders, EveryPlacementOnEveryBoard) {
  const built_image image(example_kernel(kernel_size));
  for (const board_model& model : {supervisor_board, hyp_board, gic_v3_board, cortex_a9_board}) {
    const uint32_t ram_base = model.ram_base + 0x01000000;
    for (const placement& place :
         placements_around(image, ram_base + 0x8000, model.mode == "HYP" ? 32 : 4)) {
      boot_at(model, image, ram_base, place);
    }
  }
}

TEST(RealLoaders, UserModeAsksTheSemihostingMonitor) {
  boot_at(supervisor_board, built_image(example_kernel(kernel_size)), 0x41000000,
          {"from user mode", 0x41008000, true, false}, /*user_mode=*/true);
}

TEST(RealLoaders, ADamagedTreeDoesNotStopTheBoot) {
  const built_image image(example_kernel(kernel_size));
  const bytes sound = tree_with_ram_at(0x41000000);
  for (const auto& [tree, kernel_address] :
       {std::pair{with_endless_reservations(sound), 0x41008000U},
        std::pair{with_endless_property(sound, "/memory", "reg"), 0x50008000U}}) {
    qemu_board board(supervisor_board);
    board.write(0x54000000, image.file);
    board.write(0x48000000, tree);
    board.start_loader(0x54000000, {0, machine_type, 0x48000000});
    EXPECT_EQ(board.expect_kernel(image).address, kernel_address);
  }
}

TEST(RealLoaders, QemuStartsTheImage) {
  // With chunks of both kinds, and matches that reach back over them.
  const bytes mixture = noise(150'001) + arm_code(700'000) + bytes(3'000'000);
  const built_image image(example_kernel(kernel_size) + mixture + mixture);
  for (const board_model& model : {supervisor_board, hyp_board}) {
    qemu_board board(model);
    write_file(board.folder / "image", image.file);
    process& console = board.start({"-kernel", "image", "-append", "from QEMU"});
    EXPECT_EQ(board.expect_kernel(image).address, 0x40008000U);
    EXPECT_THAT(console.output, HasSubstr("bootargs \"from QEMU\""));
    EXPECT_EQ(console.finish(), 0);
  }
}

TEST(RealLoaders, UBootStartsTheImage) {
  const built_image image(example_kernel(kernel_size));
  for (const board_model& model : {supervisor_board, hyp_board}) {
    qemu_board board(model);
    board.write(0x50000000, image.file);
    const process& console =
        board.start_u_boot("setenv bootargs from U-Boot; bootz 50000000 - $fdtcontroladdr");
    EXPECT_EQ(board.expect_kernel(image).address, 0x50008000U);
    EXPECT_THAT(console.output, HasSubstr("bootargs \"from U-Boot\""));
  }
}

}  // namespace
