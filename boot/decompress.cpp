#include "boot/decompress.h"

#include "boot/halt.h"
#include "boot/heap.h"
#include "include/payload.h"
#include "lib/address.h"
#include "lib/byte_order.h"
#include "lib/xz/crc32.h"
#include "lib/xz/xz.h"

uint32_t output_base;
uint32_t machine_type_id;

namespace {

xz_ret decode(const uint8_t* input, uint32_t length, uint8_t* output) {
  xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
  if (decoder == nullptr) return XZ_MEM_ERROR;

  xz_buf buffers = {
      .in = input,
      .in_pos = 0,
      .in_size = length,
      .out = output,
      .out_pos = 0,
      .out_size = read_le32(input + length - sizeof payload_size_word),
  };
  const xz_ret result = xz_dec_run(decoder, &buffers);
  xz_dec_end(decoder);
  return result == XZ_STREAM_END && buffers.out_pos != buffers.out_size ? XZ_DATA_ERROR : result;
}

const char* describe_failure(xz_ret result) {
  switch (result) {
    case XZ_MEM_ERROR: return "XZ decompressor ran out of memory";
    case XZ_FORMAT_ERROR: return "Input is not in the XZ format (wrong magic bytes)";
    case XZ_OPTIONS_ERROR:
      return "Input was encoded with settings that are not supported by this XZ decoder";
    case XZ_DATA_ERROR:
    case XZ_BUF_ERROR: return "XZ-compressed data is corrupt";
    default: return "Bug in the XZ decompressor";
  }
}

}  // namespace

int decompress_xz_payload(const uint8_t* input, uint32_t length, uint8_t* output,
                          void (*report_error)(const char* message)) {
  fill_crc32_table();
  const xz_ret result = decode(input, length, output);
  if (result == XZ_STREAM_END) return 0;
  report_error(describe_failure(result));
  return -1;
}

void run_kernel_decompression(uint32_t output, uint32_t heap_start, uint32_t heap_end,
                              uint32_t machine_type) {
  output_base = output;
  heap_base = heap_start;
  heap_limit = heap_end;
  machine_type_id = machine_type;

  write_boot_text("Uncompressing Quarn...");
  const uint32_t length = address_of(compressed_payload_end) - address_of(compressed_payload);
  if (decompress_xz_payload(compressed_payload, length, pointer_to(output), halt_with_message) !=
      0) {
    halt_with_message("decompressor returned an error");
  }
  write_boot_text(" done, booting the kernel.\n");
}
