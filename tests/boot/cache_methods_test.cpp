// Every row of the processor table, run as machine code on a core that claims the row's IDs.

#include <gmock/gmock.h>

#include "tests/support/built_image.h"
#include "tests/support/emulated_core.h"

namespace {

using operations = std::vector<std::string>;

constexpr uint32_t kernel_address = 0x80008000;
constexpr uint32_t image_address = 0x20000000;
constexpr uint32_t cortex_a15 = 0x410fc0f0;
const std::string ttbcr = "c2,c0,2";

// What each method does. Enabling starts from an SCTLR of 0x10000082, disabling from all ones.
const std::string drain = "c7,c10,4=0", barrier = "c7,c5,4=0", drop_tlb = "c8,c7,0=0",
                  drop_code = "c7,c5,0=0", drop_data = "c7,c6,0=0", drop_both = "c7,c7,0=0",
                  drop_v3 = "c7,c0,0=0", clean_all = "c7,c14,0=0";

operations mmu_on(const std::string& control) {
  return {"c2,c0,0=80004000", "c3,c0,0=ffffffff", "c1,c0,0=" + control, "c1,c0,0?", drop_tlb};
}

const operations mmu_v4_enable = operations{drain, drop_tlb} + mmu_on("100050bf");
const operations mmu_v6_enable =
    operations{"c1,c0,0=10400080", drain, drop_tlb} + mmu_on("104050bd");
const operations part526_enable = operations{drop_both, drain, drop_tlb} + mmu_on("1000108f");
const operations v7_enable = {"c1,c0,0=100000a2",
                              "isb",
                              drain,
                              drop_tlb,
                              "c2,c0,0=80004000",
                              "c3,c0,0=fffffffd",
                              "c2,c0,2=7fffffe8",
                              barrier,
                              "c1,c0,0=4050bd",
                              "c1,c0,0?",
                              barrier};
const operations mpu_v3_enable = {"c6,c7,0=3f", "c2,c0,0=80",       "c3,c0,0=80", "c5,c0,0=c000",
                                  drop_v3,      "c1,c0,0=1000008f", drop_v3};
const operations mpu_v4_enable = {"c6,c7,0=3f", "c6,c7,1=3f",   "c2,c0,0=80",       "c2,c0,1=80",
                                  "c3,c0,0=80", "c5,c0,1=c000", "c5,c0,0=c000",     drain,
                                  drop_code,    drop_data,      "c1,c0,0=100010af", drop_code,
                                  drop_data};

const operations mmu_v4_disable = {"c1,c0,0=fffffff2", drop_both, drop_tlb};
const operations mpu_v3_disable = {"c1,c0,0=fffffff2", drop_v3};
const operations mpu_v4_disable = {"c1,c0,0=fffffff2", drain, drop_data, drop_code};
const operations v7_disable = {"c1,c0,0=fffffffa", drop_tlb, "c7,c5,6=0", drain, barrier};

const operations v4_clean = {drop_code, drop_data, drain};
const operations v5tej_clean = {"c7,c14,3?", "c7,c14,3?", "c7,c14,3?", drop_code, drain};
const operations v6_clean = {clean_all, drop_code, "c7,c15,0=0", drain};
const operations v6_deferred = {drop_code, drain};
const operations part526_clean = {clean_all, drop_code, drain};
const operations v7_closing = {drain, drop_code, drain, barrier};

operations mpu_v4_clean() {
  operations lines;
  for (uint32_t segment = 8; segment-- != 0;) {
    for (uint32_t index = 64; index-- != 0;) {
      lines.push_back("c7,c14,2=" + hex(index << 26 | segment << 5));
    }
  }
  return lines + operations{drop_code, drain};
}

struct processor_row {
  uint32_t id_value;
  uint32_t id_mask;
  uint32_t example;  // a MIDR that no earlier row takes
  operations enable, disable, clean, deferred_clean;
};

const processor_row rows[] = {
    {0x41000000, 0xff00f000, 0x41020610, {}, {}, {}, {}},
    {0x41007000, 0xfff8fe00, 0x41027100, {}, {}, {}, {}},
    {0x41807200, 0xffffff00, 0x41807204, mmu_v4_enable, mmu_v4_disable, {}, {}},
    {0x41007400, 0xff00ff00, 0x41807401, mpu_v3_enable, mpu_v3_disable, {drop_v3}, {}},
    {0x41009400, 0xff00ff00, 0x41029402, mpu_v4_enable, mpu_v4_disable, mpu_v4_clean(), {}},
    {0x41069260, 0xff0ffff0, 0x41069261, mmu_v4_enable, mmu_v4_disable, v5tej_clean, {}},
    {0x00007000, 0x0000f000, 0x41027700, {}, {}, {}, {}},
    {0x4401a100, 0xffffffe0, 0x4401a11f, mmu_v4_enable, mmu_v4_disable, v4_clean, {}},
    {0x6901b110, 0xfffffff0, 0x6901b118, mmu_v4_enable, mmu_v4_disable, v4_clean, {}},
    {0x56056900, 0xffffff00, 0x56056931, mmu_v4_enable, mmu_v4_disable, v4_clean, {}},
    {0x56158000, 0xfffff000, 0x56158400, mmu_v4_enable, mmu_v4_disable, v5tej_clean, {}},
    {0x56050000, 0xff0f0000, 0x56251310, mmu_v4_enable, mmu_v4_disable, v5tej_clean, {}},
    {0x66015261, 0xff01fff1, 0x66055263, part526_enable, mmu_v4_disable, part526_clean, {}},
    {0x00020000, 0x000f0000, 0x41029200, mmu_v4_enable, mmu_v4_disable, v4_clean, {}},
    {0x00050000, 0x000f0000, 0x69052100, mmu_v4_enable, mmu_v4_disable, v4_clean, {}},
    {0x00060000, 0x000f0000, 0x4106a260, mmu_v4_enable, mmu_v4_disable, v5tej_clean, {}},
    {0x0007b000, 0x000ff000, 0x4107b000, mmu_v6_enable, mmu_v4_disable, v6_clean, v6_deferred},
    {0x000f0000, 0x000f0000, 0x560f0000, v7_enable, v7_disable,
     operations{"c7,c14,1=80008000"} + v7_closing, v7_closing},
    {0x00000000, 0x00000000, 0x66015260, {}, {}, {}, {}},
};

class CacheMethods : public testing::Test {
 protected:
  CacheMethods() {
    core.map(image_address, 0x80000);
    core.load(image_address, image.file);
    core.coprocessor[midr] = cortex_a15;
    core.coprocessor[ctr] = 0x8444c004;
    core.coprocessor[sctlr] = 0xffffffff;
  }

  /// Also checks that the start code's registers survive.
  operations run(const std::string& entry, uint32_t kernel,
                 const std::vector<uint32_t>& range = {}) {
    const std::pair<int, uint32_t> live[] = {
        {4, kernel}, {5, 55}, {6, 66}, {7, 77}, {emulated_core::sp, 88}};
    for (const auto& [number, value] : live) core.set(number, value);
    core.map((kernel - 0x4000) & ~0x3fff, 0x4000);
    core.trace.clear();
    core.call(image_address + image[entry], range);
    for (const auto& [number, value] : live) EXPECT_EQ(core.get(number), value) << "r" << number;
    return core.trace;
  }

  const built_image image{bytes{1}};
  emulated_core core;
};

TEST_F(CacheMethods, EachRowIssuesItsOperationsInOrder) {
  uint32_t address = image["processor_cache_table"];
  for (const processor_row& row : rows) {
    SCOPED_TRACE("MIDR " + hex(row.example));
    EXPECT_EQ(slice(image.file, address, 8), words({row.id_value, row.id_mask}));
    address += 20;

    core.coprocessor[midr] = row.example;
    core.coprocessor[sctlr] = 0x10000082;
    core.coprocessor[ttbcr] = 0xffffffff;
    EXPECT_EQ(run("turn_caches_on", kernel_address), row.enable);

    core.coprocessor[sctlr] = 0xffffffff;
    const std::vector<uint32_t> range = {0x80008010, 0x80008011};
    EXPECT_EQ(run("clean_flush_caches", kernel_address, range), row.clean);
    EXPECT_EQ(run("clean_flush_caches", kernel_address | 1, range), row.deferred_clean);
    EXPECT_EQ(run("turn_caches_off", kernel_address), row.disable);
  }
}

TEST_F(CacheMethods, PageTableMakesTheWindowAndTheCodeCacheable) {
  const struct {
    uint32_t midr, kernel, directory, first_cacheable, last_cacheable, flags;
  } cases[] = {
      {cortex_a15, 0x80008000, 0x80004000, 0x800, 0x8ff, 0xc0e},
      {cortex_a15, 0x80048000, 0x80044000, 0x801, 0x900, 0xc0e},
      {cortex_a15, 0xf8008000, 0xf8004000, 0xf80, 0xfff, 0xc0e},  // the window ends at 4 GiB
      {0x41069261, 0x0000a000, 0x00004000, 0x000, 0x0ff, 0xc1e},
      {0x66015261, 0x80008000, 0x80004000, 0x800, 0x8ff, 0xc1e},
  };
  for (const auto& test : cases) {
    core.coprocessor[midr] = test.midr;
    run("turn_caches_on", test.kernel);
    for (uint32_t i = 0; i < 0x1000; ++i) {
      const bool cacheable =
          (i >= test.first_cacheable && i <= test.last_cacheable) || i - (image_address >> 20) < 2;
      ASSERT_EQ(core.word(test.directory + 4 * i), i << 20 | (cacheable ? test.flags : 0xc12))
          << "kernel " << hex(test.kernel) << ", section " << hex(i);
    }
  }
}

TEST_F(CacheMethods, V7WithoutAVmsaGetsTheCachesAlone) {
  core.coprocessor[id_mmfr0] = 0x00210030;
  core.coprocessor[sctlr] = 0x20;
  core.on_access = [](uint32_t address, bool is_write) { EXPECT_FALSE(is_write) << hex(address); };
  EXPECT_EQ(run("turn_caches_on", kernel_address),
            (operations{drain, barrier, "c1,c0,0=40503c", "c1,c0,0?", barrier}));
}

TEST_F(CacheMethods, V7CleansExactlyTheLinesOfTheRange) {
  const struct {
    uint32_t ctr, start, end, first_line, line_size, lines;
  } cases[] = {
      {0x8444c004, 0x80008000, 0x80008000, 0, 64, 0},
      {0x8444c004, 0x8000803f, 0x80008041, 0x80008000, 64, 2},
      {0x8444c004, 0x7fff0000, 0x80010000, 0x7fff0000, 64, 2048},
      {0x8444c004, 0xffffff70, 0, 0xffffff40, 64, 3},
      {0x83338003, 0x80008020, 0x80008080, 0x80008020, 32, 3},
  };
  for (const auto& test : cases) {
    operations lines;
    for (uint32_t i = 0; i < test.lines; ++i) {
      lines.push_back("c7,c14,1=" + hex(test.first_line + i * test.line_size));
    }
    core.coprocessor[ctr] = test.ctr;
    EXPECT_EQ(run("clean_flush_caches", kernel_address, {test.start, test.end}),
              lines + v7_closing);
  }

  core.coprocessor[id_mmfr1] = 0x00010000;
  core.coprocessor[sctlr] = 0;
  EXPECT_EQ(run("clean_flush_caches", kernel_address, {0, 0x1000}),
            (operations{"c1,c0,0=20", "isb", clean_all} + v7_closing));
}

TEST_F(CacheMethods, V4EvictsByReadingTwiceTheCache) {
  constexpr uint32_t id = 0x41029200;
  const struct {
    uint32_t ctr, size, stride;
  } cases[] = {{id, 0x10000, 32},
               {5 << 18 | 2 << 12, 0x8000, 32},
               {3 << 18 | 1 << 14 | 1 << 12, 0x3000, 16}};
  for (const auto& test : cases) {
    std::vector<uint32_t> reads;
    core.on_access = [&](uint32_t address, bool) {
      if (address >= image_address + image["v4_clean_flush"] - 64) reads.push_back(address);
    };
    core.coprocessor[midr] = id;
    core.coprocessor[ctr] = test.ctr;
    run("clean_flush_caches", kernel_address);

    ASSERT_EQ(reads.size(), test.size / test.stride);
    EXPECT_EQ(reads.front() % 64, 0U);
    EXPECT_EQ(reads.back() - reads.front(), test.size - test.stride);
  }
}

}  // namespace
