// Load options of any content, through a whole boot: the command line, the option words, the video
// option and the search for file names.

#include <algorithm>

#include "tests/support/scripted_devices.h"
#include "tests/support/tree_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  full_machine machine;
  scripted_firmware& firmware = machine.firmware;
  firmware.set_load_options(bytes_at(data, size));

  if (firmware.boot() == EFI_SUCCESS) {
    const auto line = property_of(firmware.handed_over->tree, "/chosen", "bootargs");
    require(!line || (line->size() <= 1024 && std::ranges::count(*line, '\n') == 0),
            "a bad command line");
  } else {
    require(firmware.loose_blocks().empty(), "a pool block is left over");
  }
  require(firmware.open_objects == 0, "a file or an event is left open");
  return 0;
}
