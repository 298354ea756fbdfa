// Counts the instructions of a whole boot, and of liblzma decoding the same stream. It runs on
// QEMU's virt board with -icount shift=0, where the counter is driven by the instructions alone.

#include <lzma.h>

#include <cstdlib>
#include <cstring>

#include "examples/kernel/board.h"
#include "include/layout.h"
#include "lib/address.h"
#include "lib/byte_order.h"

/// Run addresses, from bench/run.
struct settings {
  uint32_t image;
  uint32_t compressed_payload;
  uint32_t payload_size_word;
  uint32_t decompressor_stack;
  uint32_t decompressor_heap;
};

extern "C" void boot_and_return(uint32_t image, uint32_t boot_parameters);

namespace {

constexpr uint32_t ram_base = 0x40000000;  // QEMU's device tree lies here
constexpr uint32_t liblzma_heap = 0x51000000;
constexpr uint32_t liblzma_output = 0x54000000;
constexpr uint32_t instructions_per_tick = 16;
constexpr uint8_t paint = 0xa5;

uint32_t liblzma_heap_used;

uint32_t read_ticks() {
  uint32_t low;
  uint32_t high;
  asm volatile("isb; mrrc p15, 1, %0, %1, c14" : "=r"(low), "=r"(high));  // CNTVCT
  return low;
}

template <typename Work>
uint64_t count_instructions(Work work) {
  const uint32_t start = read_ticks();
  work();
  return uint64_t{read_ticks() - start} * instructions_per_tick;
}

/// There is no 64-bit division here, and this needs few enough steps to do without.
uint32_t scaled_ratio(uint64_t numerator, uint64_t denominator, uint32_t scale) {
  uint32_t result = 0;
  for (uint64_t sum = denominator / 2; sum < numerator * scale; sum += denominator) ++result;
  return result;
}

void print_row(const char* name, uint64_t instructions, uint32_t size, uint32_t heap) {
  const uint32_t tenths = scaled_ratio(instructions, size, 10);
  print("%-10s%14llu%8u.%u%12u", name, instructions, tenths / 10, tenths % 10, heap);
}

uint32_t heap_bytes_written(const uint8_t* heap) {
  uint32_t size = decompressor_heap_size;
  while (size != 0 && heap[size - 1] == paint) --size;
  return size;
}

uint32_t stack_bytes_written(const uint8_t* stack) {
  uint32_t untouched = 16;  // clearing the BSS spills into these
  while (untouched != decompressor_stack_size && stack[untouched] == paint) ++untouched;
  return decompressor_stack_size - untouched;
}

bool decode_with_liblzma(const settings& run, size_t size) {
  uint64_t memory_limit = UINT64_MAX;
  size_t in_position = 0;
  size_t out_position = 0;
  return lzma_stream_buffer_decode(&memory_limit, 0, nullptr, pointer_to(run.compressed_payload),
                                   &in_position, run.payload_size_word - run.compressed_payload,
                                   pointer_to(liblzma_output), &out_position, size) == LZMA_OK;
}

}  // namespace

void* malloc(size_t size) {
  void* block = pointer_to(liblzma_heap + liblzma_heap_used);
  liblzma_heap_used += align_up(size, alignof(uint64_t));
  return block;
}

void* calloc(size_t count, size_t size) { return malloc(count * size); }  // RAM starts out zero

void free(void* /*block*/) {}

extern "C" [[noreturn]] void run_benchmark(const settings& run) {
  const uint32_t size = read_le32(pointer_to(run.payload_size_word));
  bool decoded = false;
  const uint64_t theirs = count_instructions([&] { decoded = decode_with_liblzma(run, size); });

  memset(pointer_to(run.decompressor_stack), paint, decompressor_stack_size);
  memset(pointer_to(run.decompressor_heap), paint, decompressor_heap_size);
  const uint64_t ours = count_instructions([&] { boot_and_return(run.image, ram_base); });

  if (!decoded ||
      memcmp(pointer_to(ram_base + kernel_text_offset), pointer_to(liblzma_output), size) != 0) {
    print("error: the two decoders disagree\n");
    power_off();
  }

  print("%-10s%14s%10s%12s%13s\n", "", "instructions", "a byte", "heap bytes", "stack bytes");
  print_row("boot", ours, size, heap_bytes_written(pointer_to(run.decompressor_heap)));
  print("%13u\n", stack_bytes_written(pointer_to(run.decompressor_stack)));
  print_row("liblzma", theirs, size, liblzma_heap_used);
  const uint32_t thousandths = scaled_ratio(ours, theirs, 1000);
  print("\n%-10s%10u.%03u\n", "ratio", thousandths / 1000, thousandths % 1000);
  power_off();
}
