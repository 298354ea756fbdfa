// The file, read the way outside loaders read it.

#include <gtest/gtest.h>

#include "tests/support/built_image.h"
#include "tests/support/process.h"

namespace {

constexpr uint32_t kernel_bss = 0x38ebc;

TEST(Layout, HeadersDescribeTheFile) {
  const built_image image(arm_code(50001), kernel_bss);
  const auto file_size = static_cast<uint32_t>(image.file.size());
  const uint32_t data = file_size - 0x200;
  const uint32_t text_size = data - 0x1000;
  const uint32_t data_size = (0x200 + 1048 + 0x1000 + 0x10000 + 0x1ff) & ~0x1ff;
  const uint32_t nop = 0xe1a00000;

  const bytes boot_header =
      words({0xe2255a4d, 0xe2255a4d, nop, nop, nop, nop, nop, nop, 0xea0003f6, 0x016f2818, 0,
             file_size, 0x04030201, 0x45454545, image["extension_table"], 0x40});
  const bytes coff_header = words({0x4550, 0x0002'01c2, 0, 0, 0, 0x0306'0090});
  const bytes optional_header =
      words({0x1402'010b, text_size, data_size, 0, image["uefi_image_entry"], 0x1000, data}) +
      words({0, 0x1000, 0x200, 0, 3, 0, 0, data + data_size, 0x1000, 0, 10, 0, 0, 0, 0, 0, 6}) +
      bytes(48);
  const bytes text_section = bytes_of(".text") + bytes(3) +
                             words({text_size, 0x1000, text_size, 0x1000, 0, 0, 0, 0x60000020});
  const bytes data_section =
      bytes_of(".data") + bytes(3) + words({data_size, data, 0x200, data, 0, 0, 0, 0xc0000040});

  EXPECT_EQ(slice(image.file, 0, 0x1000),
            boot_header + coff_header + optional_header + text_section + data_section +
                words({0xe320f000, 0xe320f000}) + bytes(0x1000 - 0x140));
  EXPECT_EQ(data % 0x1000, 0U);
  EXPECT_EQ(image["decompressor_heap"], file_size + 1048 + 0x1000);
}

TEST(Layout, ExtensionTableLeadsToAStandardStream) {
  const built_image image(arm_code(50001), kernel_bss);
  const uint32_t payload = image["compressed_payload"];
  const uint32_t size_word = image["payload_size_word"];
  EXPECT_EQ(slice(image.file, image["extension_table"], 28),
            words({6, 0x5a534c4b, size_word, kernel_bss, 0x8000, 0x10000, 0}));
  EXPECT_EQ(number_at(image.file, size_word, 4), 50001U);
  EXPECT_EQ(slice(image.file, payload + 6, 2), (bytes{0, 1}));
  EXPECT_EQ(slice(image.file, payload + 12, 8), (bytes{2, 1, 0x07, 0, 0x21, 1, 0x1a, 0}));

  const scratch_folder folder;
  write_file(folder / "kernel.xz", slice(image.file, payload, size_word - payload));
  run({"xz", "-d", "kernel.xz"}, folder.path);
  EXPECT_EQ(read_file(folder / "kernel"), image.kernel);
}

TEST(Layout, FitsItsBudgetWithTheRoutinesThatNothingCalls) {
  const built_image image(bytes{1});
  EXPECT_LE(image["compressed_payload"], 0x10000U);
  for (const char* routine :
       {"hvc_restart_in_hyp", "relocate_image", "parse_int_list", "parse_size_with_suffix",
        "efi_option_flag_is_clear", "fill_random_bytes", "apply_image_memory_attributes",
        "uefi_empty_routine"}) {
    EXPECT_LT(image[routine], image["extension_table"]) << routine;
  }
}

}  // namespace
