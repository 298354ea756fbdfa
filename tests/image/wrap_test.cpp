// The script behind `make image`, and the checks of its link.

#include <gmock/gmock.h>

#include "tests/support/built_image.h"
#include "tests/support/process.h"

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

TEST(Wrap, TheBytesDependOnTheKernelAlone) {
  const scratch_folder folder;
  write_file(folder / "an 'older' $kernel", arm_code(3001));
  write_file(folder / "-newer", arm_code(3002));

  run({wrap_kernel, "-newer", "0x10", "out/first", "elf"}, folder.path);
  const bytes first = read_file(folder / "out/first");
  run({wrap_kernel, "an 'older' $kernel", "16", "out/first"}, folder.path);
  EXPECT_EQ(read_file(folder / "out/first"), built_image(arm_code(3001), 16).file);

  run({"env", "XZ_OPT=--block-size=1000", wrap_kernel, "-newer", "016", "again"}, folder.path);
  EXPECT_EQ(read_file(folder / "again"), first);
}

TEST(Wrap, BadArgumentsGetOneLineAndLeaveTheOutputAlone) {
  const scratch_folder folder;
  write_file(folder / "kernel", {1});
  write_file(folder / "empty", {});
  write_file(folder / "out", bytes_of("as it was"));

  const struct {
    const char *kernel, *bss_size, *complaint;
  } cases[] = {
      {"", "0", "KERNEL=file"},
      {"absent", "0", "does not exist"},
      {"empty", "0", "is empty"},
      {"out", "0", "the kernel itself"},
      {".", "0", "not a readable file"},
      {"kernel", "12k", "not a number"},
      {"kernel", "-1", "not a number"},
      {"kernel", "", "not a number"},
      {"kernel", "4294967296", "not a number"},
      {"kernel", "0x10000000000000001", "not a number"},
  };
  for (const auto& [kernel, bss_size, complaint] : cases) {
    process make({"env", "-u", "MAKEFLAGS", "-u", "MAKELEVEL", "make", "-C", PROJECT_ROOT, "-s",
                  "image", "KERNEL=" + (*kernel != 0 ? (folder / kernel).string() : ""),
                  std::string("KERNEL_BSS_SIZE=") + bss_size, "OUT=" + (folder / "out").string()},
                 folder.path);
    EXPECT_NE(make.finish(), 0);
    EXPECT_THAT(make.output,
                MatchesRegex(std::string("error: [^\n]*") + complaint + "[^\n]*\nmake: [^\n]*\n"));
    EXPECT_EQ(read_file(folder / "out"), bytes_of("as it was"));
  }
}

TEST(Wrap, WarnsOfAKernelThatUefiWillRefuse) {
  const scratch_folder folder;
  write_file(folder / "kernel", bytes(0x1000));
  EXPECT_THAT(run({wrap_kernel, "kernel", "0x1ffa000", "out"}, folder.path),
              Not(HasSubstr("warning")));
  EXPECT_THAT(run({wrap_kernel, "kernel", "0x1ffa001", "out"}, folder.path),
              HasSubstr("UEFI will refuse"));
}

/// Each case links a copy of the image's parts with one more piece of code in it.
TEST(Wrap, TheLinkRefusesWhatWouldHangABoard) {
  const struct {
    const char *assembly, *complaint;
  } cases[] = {
      {".text; .word memcpy", "absolute address"},
      {".text; movw r0, #:lower16:system_table", "absolute address"},
      {".data; .word memcpy", "absolute address"},
      {".text; .word system_table(GOT)", "use of the global offset table"},
      {".section .start.cache_clean, \"ax\"; .space 0x400", "overwrite the code that performs it"},
      {".data; .space 0x200", "one file-alignment unit"},
      {".section .init_array; .word 0", "static constructors"},
  };
  for (const auto& [assembly, complaint] : cases) {
    const scratch_folder tree;
    // The reference from .text keeps the piece from being collected as garbage.
    write_file(tree / "extra.s", bytes_of(std::string(assembly) + "; 1: .text; .word 1b - .\n"));
    create_directory(tree / "build");
    run({"cp", "-r", std::string(PROJECT_ROOT) + "/scripts", std::string(PROJECT_ROOT) + "/image",
         "."},
        tree.path);
    run({"cp", "-r", ARM_BUILD "/link", "build"}, tree.path);
    run({"arm-none-eabi-as", "-march=armv7-a", "extra.s", "-o", "extra.o"}, tree.path);
    run({"arm-none-eabi-ar", "r", "build/link/libquarn.a", "extra.o"}, tree.path);

    process wrap({"scripts/wrap-kernel", "extra.s", "0", "out"}, tree.path);
    EXPECT_NE(wrap.finish(), 0) << assembly;
    EXPECT_THAT(wrap.output, HasSubstr(complaint));
    EXPECT_FALSE(exists(tree / "out"));
  }
}

}  // namespace
