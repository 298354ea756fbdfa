// The image's own memory, string and division routines, as machine code, beside the host's.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/built_image.h"
#include "tests/support/emulated_core.h"

namespace {

constexpr uint32_t image_address = 0x80000000;
constexpr uint32_t area = 0x90000000;

class Runtime : public testing::Test {
 protected:
  Runtime() {
    core.load(image_address, image.file);
    core.map(area - 0x1000, 0x2000);
    core.set(emulated_core::sp, area);
  }

  uint32_t call(const std::string& routine, const std::vector<uint32_t>& arguments) {
    return core.call(image_address + image[routine], arguments);
  }

  int sign_of_call(const std::string& routine, const std::vector<uint32_t>& arguments) {
    return sign(static_cast<int32_t>(call(routine, arguments)));
  }

  static int sign(int value) { return (value > 0) - (value < 0); }

  const built_image image{bytes{1}};
  emulated_core core;
};

TEST_F(Runtime, MovesAndFillsAtEveryAlignment) {
  for (const uint32_t to : {0, 1, 4, 8, 11, 64}) {
    for (const uint32_t from : {0, 2, 4, 11}) {
      for (const uint32_t size : {0, 1, 15, 16, 37}) {
        bytes expected = noise(128);
        core.load(area, expected);
        memmove(&expected[to], &expected[from], size);
        EXPECT_EQ(call(to == 64 ? "memcpy" : "memmove", {area + to, area + from, size}), area + to);
        memset(&expected[108 + from], 0xfe, size / 4);
        EXPECT_EQ(call("memset", {area + 108 + from, 0x1fe, size / 4}), area + 108 + from);
        ASSERT_EQ(core.read(area, 128), expected) << to << " " << from << " " << size;
      }
    }
  }
}

TEST_F(Runtime, ComparesAndSearchesLikeTheHost) {
  const char* const texts[] = {"", "a", "ab", "abab", "aab", "b", "a\xff"};
  const uint32_t left = area + 1;
  const uint32_t right = area + 0x102;
  for (const char* a : texts) {
    const auto place = [&](const void* found) -> uint32_t {
      return found != nullptr ? left + (static_cast<const char*>(found) - a) : 0;
    };
    core.load(left, bytes_at(a, strlen(a) + 1));
    EXPECT_EQ(call("strlen", {left}), strlen(a));
    EXPECT_EQ(call("strnlen", {left, 2}), strnlen(a, 2));
    for (const int wanted : {0x61, 0x162, 0xff, 0}) {
      const auto argument = static_cast<uint32_t>(wanted);
      EXPECT_EQ(call("strchr", {left, argument}), place(strchr(a, wanted)));
      EXPECT_EQ(call("strrchr", {left, argument}), place(strrchr(a, wanted)));
      EXPECT_EQ(call("memchr", {left, argument, call("strlen", {left})}),
                place(memchr(a, wanted, strlen(a))));
    }
    for (const char* b : texts) {
      SCOPED_TRACE(std::string(a) + " and " + b);
      core.load(right, bytes_at(b, strlen(b) + 1));
      const uint32_t common = std::min(strlen(a), strlen(b)) + 1;
      EXPECT_EQ(sign_of_call("strcmp", {left, right}), sign(strcmp(a, b)));
      EXPECT_EQ(sign_of_call("strncmp", {left, right, 2}), sign(strncmp(a, b, 2)));
      EXPECT_EQ(sign_of_call("memcmp", {left, right, common}), sign(memcmp(a, b, common)));
      EXPECT_EQ(call("strstr", {left, right}), place(strstr(a, b)));
    }
  }
}

TEST_F(Runtime, Divides) {
  const uint32_t values[] = {1, 2, 7, 48, 10000, 0x7fffffff, 0x80000000, 0xfffffff9, 0xffffffff};
  for (const uint32_t divisor : values) {
    EXPECT_EQ(call("__aeabi_uidiv", {0, divisor}), 0U);
    for (const uint32_t dividend : values) {
      SCOPED_TRACE(hex(dividend) + " / " + hex(divisor));
      EXPECT_EQ(call("__aeabi_uidiv", {dividend, divisor}), dividend / divisor);
      EXPECT_EQ(call("__aeabi_uidivmod", {dividend, divisor}), dividend / divisor);
      EXPECT_EQ(core.get(1), dividend % divisor);

      const int64_t a = static_cast<int32_t>(dividend);
      const int64_t b = static_cast<int32_t>(divisor);
      EXPECT_EQ(call("__aeabi_idiv", {dividend, divisor}), static_cast<uint32_t>(a / b));
      EXPECT_EQ(call("__aeabi_idivmod", {dividend, divisor}), static_cast<uint32_t>(a / b));
      EXPECT_EQ(core.get(1), static_cast<uint32_t>(a % b));
    }
  }
}

/// The global offset table still holds link addresses here, as it does under the UEFI stub.
TEST_F(Runtime, FatalStopsNeedNoFixUp) {
  for (const auto& [routine, message] :
       {std::pair{"__aeabi_uidiv", "Attempting division by 0!"},
        std::pair{"__stack_chk_fail", "detected buffer overflow"}}) {
    std::string text;
    core.on_instruction = [&](uint32_t address) {
      if (address == image_address + image["write_boot_text"]) text += core.text(core.get(0));
    };
    core.set(0, 1);
    core.set(1, 0);
    core.run(image_address + image[routine]);
    EXPECT_EQ(text, std::string("\n\n") + message + "\n\n -- System halted");
  }
}

}  // namespace
