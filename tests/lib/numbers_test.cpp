#include "lib/numbers.h"

#include <gtest/gtest.h>

#include "lib/character_class.h"

namespace {

TEST(CharacterClasses, AreThoseOfLatin1) {
  const std::pair<int, int> entries[] = {
      {0x00, 0x08}, {0x09, 0x28}, {0x0d, 0x28}, {0x0e, 0x08}, {0x20, 0xa0}, {0x21, 0x10},
      {0x39, 0x04}, {0x41, 0x41}, {0x47, 0x01}, {0x60, 0x10}, {0x66, 0x42}, {0x7a, 0x02},
      {0x7f, 0x08}, {0x9f, 0x00}, {0xa0, 0xa0}, {0xbf, 0x10}, {0xd7, 0x10}, {0xde, 0x01},
      {0xdf, 0x02}, {0xf7, 0x10}, {0xff, 0x02}};
  for (const auto& [byte, classes] : entries) {
    EXPECT_EQ(character_class_table[byte], classes) << byte;
  }
}

TEST(Numbers, Unsigned) {
  const struct {
    const char* text;
    uint32_t base;
    uint64_t value;
    const char* rest;
  } cases[] = {
      {"0x1f", 0, 31, ""},
      {"0X1Fg", 0, 31, "g"},
      {"017", 0, 15, ""},
      {"09", 0, 0, "9"},
      {"0xg", 0, 0, "xg"},
      {"12ab", 10, 12, "ab"},
      {"ff", 16, 255, ""},
      {"0x", 16, 0, ""},
      {"0x1", 10, 0, "x1"},
      {" 1", 0, 0, " 1"},
      {"18446744073709551617", 0, 1, ""},
  };
  for (const auto& [text, base, value, rest] : cases) {
    const char* end;
    EXPECT_EQ(parse_unsigned_number(text, &end, base), value) << text;
    EXPECT_STREQ(end, rest);
  }
}

TEST(Numbers, SizesWithSuffixes) {
  const struct {
    const char* text;
    uint64_t value;
    const char* rest;
  } cases[] = {{"3", 3, ""},
               {"4KB", 4096, "B"},
               {"0x2m", 2 << 20, ""},
               {"5G", 5ULL << 30, ""},
               {"1t", 1ULL << 40, ""},
               {"1P", 1ULL << 50, ""},
               {"17E", 1ULL << 60, ""},
               {"1q", 1, "q"}};
  for (const auto& [text, value, rest] : cases) {
    const char* end;
    EXPECT_EQ(parse_size_with_suffix(text, &end), value) << text;
    EXPECT_STREQ(end, rest);
  }
}

TEST(Numbers, OneOfAList) {
  const struct {
    const char* text;
    int result, value;
    const char* rest;
  } cases[] = {{"", 0, 99, ""},   {"x", 0, 0, "x"},   {"-x", 0, 0, "x"},
               {"-3", 1, -3, ""}, {"5,6", 2, 5, "6"}, {"5-7", 3, 5, "-7"}};
  for (const auto& [text, result, value, rest] : cases) {
    const char* cursor = text;
    int32_t found = 99;
    EXPECT_EQ(parse_int_option(&cursor, &found), result) << text;
    EXPECT_EQ(found, value);
    EXPECT_STREQ(cursor, rest);
  }
}

TEST(Numbers, ListsStayInsideTheirArray) {
  const struct {
    const char* text;
    int32_t count;
    std::vector<int32_t> values;  // 99: untouched
    const char* rest;
  } cases[] = {
      {"1-3,7 x", 6, {4, 1, 2, 3, 7, 99}, " x"},
      {"5-3", 3, {0, 5, 99}, "3"},
      {"1,2,3", 3, {2, 1, 2}, "3"},
      {"-2-8,1", 3, {10, -2, -1}, "8,1"},
      {"1-3,7", 0, {4}, ""},
      {"1,0-2147483647,5", 4, {INT32_MAX, 1, 0, 1}, "2147483647,5"},
      {"-2147483648-2147483647,5", 3, {INT32_MAX, INT32_MIN, INT32_MIN + 1}, "2147483647,5"},
      {"0-2147483647,0-2147483647", 0, {INT32_MAX}, ""},
  };
  for (const auto& [text, count, values, rest] : cases) {
    std::vector<int32_t> found(values.size(), 99);
    EXPECT_STREQ(parse_int_list(text, count, found.data()), rest) << text;
    EXPECT_EQ(found, values) << text;
  }
}

}  // namespace
