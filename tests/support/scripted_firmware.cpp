/*
 * Plays the firmware, so that the stub can run as an ordinary function in a test. The constructor
 * reserves the RAM, resets the stub's globals and fills the service tables with lambdas that reach
 * the live object through `active`. `boot` then runs the stub, whose service calls go through
 * `enter`: it logs them, orders failures and checks on which side of the exit they come. Pages,
 * pool blocks and tables are accounted for, and changes to them age the map key. A boot ends with
 * a returned error or with the `handoff` exception.
 */
#include "tests/support/scripted_firmware.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "boot/libfdt_guard.h"
#include "include/boot_options.h"
#include "include/boot_registers.h"
#include "lib/address.h"
#include "lib/system_registers.h"
#include "uefi/entry.h"
#include "uefi/services/volume.h"

/// The leak checker hangs under qemu-i386. This firmware keeps its own account of what is held.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

// What the link and the processor supply on ARM.

uint8_t payload_size_word[4];
// `boot` sets this and the word above anew from the test's fields on each run.
uint32_t kernel_bss_size;

uint32_t read_cpsr() { return scripted_firmware::current().cpsr; }
uint32_t read_id_mmfr0() { return scripted_firmware::current().id_mmfr0; }
uint32_t read_sctlr() { return scripted_firmware::current().sctlr; }
uint32_t read_hsctlr() {
  // The low five bits hold the processor mode. In SVC mode a real processor would take an
  // undefined instruction exception here.
  require((read_cpsr() & 0x1f) == 0x1a, "HSCTLR read outside HYP mode");
  return scripted_firmware::current().hsctlr;
}

void bind_libfdt_guard() {
  scripted_firmware& firmware = scripted_firmware::current();
  // In time means before the first service call, while the log is still empty. The answer is not
  // judged until the hand-off.
  firmware.guard_bound_in_time = firmware.calls.empty();
}

void uefi_handoff_entry(uint32_t kernel_exec_address, const void* tree, uint32_t tree_size) {
  require(scripted_firmware::current().exited, "hand-off before the exit");
  // Real firmware does not show this: it has memory at the link addresses.
  require(scripted_firmware::current().guard_bound_in_time, "libfdt used without its guard");
  // A real hand-off never returns. Throwing leaves the stub's frames in one step and carries the
  // arguments to `boot`.
  throw scripted_firmware::handoff{kernel_exec_address, tree, tree_size};
}

namespace {

// The services are plain function pointers without captures, so they find their object here. The
// newest object wins, so two should not be in use at once.
scripted_firmware* active;

// A tuple of references: assigning to it writes to the globals themselves.
auto stub_globals() {
  return std::tie(log_level, noinitrd_flag, novamap_flag, disable_pci_dma_flag, nokaslr_flag,
                  nochunk_flag, efi_option_flag, video_mode_request, device_path_from_text_cache);
}

// Parameters taken by value turn the references into copies, which the constructor puts back so
// that no boot sees the options of an earlier one.
const auto first_values =
    std::apply([](auto... values) { return std::tuple(values...); }, stub_globals());

bool operator==(const EFI_GUID& left, const EFI_GUID& right) {
  return memcmp(&left, &right, sizeof left) == 0;
}

/// The pages also lose their contents.
void protect(uint64_t start, uint64_t size, int access) {
  // A test's regions may lie outside the RAM window. Nothing is mapped for them here, so they are
  // just accounted for.
  if (start < ram_start || start + size > ram_end) return;
  // A new mapping in place of the old one gives zeroed pages, where `mprotect` would keep the
  // contents. With PROT_NONE, a late access to freed pages faults.
  require(mmap(pointer_to(start), size, access, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
              MAP_FAILED,
          "the host has no memory");
}

/// The way in which firmware returns data of a size that the caller cannot know.
EFI_STATUS deliver(const bytes& data, UINTN* size, void* buffer) {
  // The true size is stored in either case, and the old value is what gets compared: room for 10
  // with 24 bytes to deliver sets 24 and fails, so the caller can come back with enough room.
  if (std::exchange(*size, data.size()) < data.size()) return EFI_BUFFER_TOO_SMALL;
  std::ranges::copy(data, static_cast<uint8_t*>(buffer));
  return EFI_SUCCESS;
}

}  // namespace

EFI_MEMORY_DESCRIPTOR free_region(uint64_t start, uint64_t size, uint64_t attributes) {
  // The size should be whole pages, as the division drops the rest: 0x12800 bytes make 0x12 pages.
  return {EfiConventionalMemory, 0, start, 0, size / EFI_PAGE_SIZE, attributes};
}

EFI_MEMORY_DESCRIPTOR runtime_region(uint64_t start, uint64_t pages) {
  return {EfiRuntimeServicesData, 0, start, 0, pages, EFI_MEMORY_RUNTIME};
}

scripted_firmware& scripted_firmware::current() { return *active; }

scripted_firmware::scripted_firmware()
    : regions{free_region(ram_start, ram_end - ram_start), runtime_region(0x9fff1000, 3)} {
  // Being static, the reservation is made once per process and shared by all later objects. The
  // flag makes it fail rather than replace a mapping of the host.
  static const void* const ram = mmap(pointer_to(ram_start), ram_end - ram_start, PROT_NONE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // Comparing the address also catches a host kernel that does not know the flag and treats the
  // address as a mere hint.
  require(ram == pointer_to(ram_start), "the addresses of the firmware's RAM are taken");
  active = this;
  stub_globals() = first_values;
  system_table = &system;

  system.Hdr.Signature = number_at(bytes_of("IBI SYST"), 0, 8);
  system.ConIn = &input_;
  system.ConOut = &output_;
  system.BootServices = &boot_;
  system.RuntimeServices = &runtime_;
  add_protocol(&image, EFI_LOADED_IMAGE_PROTOCOL_GUID, &image);
  script_pages();
  script_pool_and_tables();
  script_protocols();
  script_console_and_events();
  script_runtime_and_exit();
}

scripted_firmware::~scripted_firmware() {
  for (const auto& block : pool) free(block.first);
  // Closes the pages that the stub still held, so that the next object starts with RAM that faults
  // on access. The reservation itself stays.
  for (const auto& [start, size] : pages) protect(start, size, PROT_NONE);
}

void scripted_firmware::set_load_options(const bytes& options) {
  // The image holds just a pointer, so the options are copied into a member that lives as long as
  // it does.
  load_options_ = bytes_at(options.data(), options.size());
  image.LoadOptions = reinterpret_cast<const char16_t*>(load_options_.data());
  image.LoadOptionsSize = load_options_.size();
}

void scripted_firmware::set_load_options(std::u16string_view options) {
  set_load_options(bytes_at(options.data(), options.size() * sizeof(char16_t)));
}

void scripted_firmware::set_variable(const std::u16string& name, std::string_view vendor,
                                     variable contents) {
  variables[{name, guid(vendor)}] = std::move(contents);
}

void scripted_firmware::set_table(const EFI_GUID& id, void* table) {
  // The old entry goes first, so a GUID stands in the list once at most, and a null table simply
  // removes it.
  std::erase_if(tables_, [&](const auto& entry) { return entry.VendorGuid == id; });
  if (table != nullptr) tables_.push_back({id, table});
  // The vector may have moved its entries, so the pointer is set anew after each change.
  system.ConfigurationTable = tables_.data();
  system.NumberOfTableEntries = tables_.size();
  // Ages the key: a memory map fetched before this no longer serves for the exit.
  ++map_key_;
}

void scripted_firmware::add_protocol(EFI_HANDLE handle, const EFI_GUID& id, void* interface) {
  protocols_.push_back({handle, id, interface});
}

// `nth` counts matching calls from now on, and an empty name matches all services: with "" and 3,
// the third call from here fails, whatever it is.
void scripted_firmware::fail(const std::string& function, int nth, EFI_STATUS status) {
  failures_.push_back({function, nth, status});
}

EFI_STATUS scripted_firmware::boot() {
  memcpy(payload_size_word, &kernel_size, sizeof kernel_size);
  kernel_bss_size = kernel_bss;
  // Takes away what the constructor set, so the stub cannot lean on it and has to use the table in
  // its arguments.
  system_table = nullptr;
  try {
    const EFI_STATUS status = uefi_image_entry(&image, &system);
    // Success leaves through the exception below. A normal return must therefore carry an error
    // and come before the exit.
    require(status != EFI_SUCCESS && !exited, "the stub returned from a boot that did not fail");
    return status;
  } catch (const handoff& arguments) {
    handed_over = arguments;
    // Under qemu-i386 ASan may lose track of the stack, and would then keep the red zones of the
    // lost frames.
    constexpr size_t depth = 0x10000;
    // The stack grows downwards, so the lost frames lie below this one; the 64 KiB there are
    // cleared of marks.
    __asan_unpoison_memory_region(static_cast<char*>(__builtin_frame_address(0)) - depth, depth);
    return EFI_SUCCESS;
  }
}

EFI_STATUS scripted_firmware::enter(const std::string& function) {
  // After the exit SetVirtualAddressMap is the one service left, and before it the one that is
  // forbidden.
  require(exited == (function == "SetVirtualAddressMap"),
          function + " on the wrong side of the exit");
  // The hook runs before the call is logged, so it sees in `calls` just what came earlier.
  if (before_call) before_call(function);
  calls.push_back(function);

  EFI_STATUS due = EFI_SUCCESS;
  for (failure& entry : failures_) {
    const bool counts = entry.function.empty() || entry.function == function;
    // All matching entries count down, even if one is due already. With a countdown of 2, the
    // first call leaves 1 and the second fails. If several fall due together, the last one ordered
    // gives the status.
    if (counts && --entry.countdown == 0) due = entry.status;
  }
  return due;
}

void* scripted_firmware::allocate(EFI_MEMORY_TYPE type, size_t size) {
  // The fill is not zero, so a field that the stub forgets to set does not pass for a cleared one.
  void* block = memset(malloc(size), 0xa5, size);
  pool[block] = {type, size};
  ++map_key_;
  return block;
}

void* scripted_firmware::table(std::string_view guid_text) const {
  for (const EFI_CONFIGURATION_TABLE& entry : tables_) {
    if (bytes_at(&entry.VendorGuid, sizeof(EFI_GUID)) == guid(guid_text)) return entry.VendorTable;
  }
  return nullptr;
}

bytes scripted_firmware::record(std::string_view guid_text) const {
  void* block = table(guid_text);
  // The size is known for pool blocks alone, so `at` throws if the table points at anything else.
  // A table that is not there gives empty bytes.
  return block != nullptr ? bytes_at(block, pool.at(block).size) : bytes();
}

int scripted_firmware::count(const std::string& function) const {
  return std::ranges::count(calls, function);
}

std::multiset<size_t> scripted_firmware::loose_blocks() const {
  std::multiset<size_t> sizes;
  for (const auto& [address, block] : pool) {
    // A block that a table points at is meant to outlive the stub, so it is not loose. Equal sizes
    // are kept apart by the multiset.
    if (std::ranges::count(tables_, address, &EFI_CONFIGURATION_TABLE::VendorTable) == 0) {
      sizes.insert(block.size);
    }
  }
  return sizes;
}

bool scripted_firmware::holds_nothing() const {
  // Stricter than `loose_blocks`: a block that belongs to a table counts here as well.
  return pool.empty() && pages.empty() && open_objects == 0;
}

bool scripted_firmware::is_free(uint64_t start, uint64_t size) const {
  // The range must fit into a single region, so one that spans two adjoining free regions does not
  // count as free.
  const auto holds_it = [&](const EFI_MEMORY_DESCRIPTOR& region) {
    return region.Type == EfiConventionalMemory && start >= region.PhysicalStart &&
           start + size <= region.PhysicalStart + region.NumberOfPages * EFI_PAGE_SIZE;
  };
  const auto overlaps = [&](const auto& taken) {
    // The ends are exclusive, so neighbours do not overlap: 0x1000 to 0x2000 and 0x2000 to 0x3000
    // can both be held.
    return start < taken.first + taken.second && taken.first < start + size;
  };
  return std::ranges::any_of(regions, holds_it) && std::ranges::none_of(pages, overlaps);
}

std::optional<uint64_t> scripted_firmware::highest_room(uint64_t limit, uint64_t size) const {
  // The limit is the last byte that may be used: 0x4fffffff gives an end of 0x50000000, and so
  // does 0x50000000 itself, after rounding down.
  uint64_t end = std::min<uint64_t>(align_down(limit + 1, EFI_PAGE_SIZE), ram_end);
  // Goes down page by page, so the first fit is the highest.
  for (; end >= ram_start + size; end -= EFI_PAGE_SIZE) {
    if (is_free(end - size, size)) return end - size;
  }
  return std::nullopt;
}

std::vector<scripted_firmware::protocol> scripted_firmware::providers_of(const EFI_GUID& id) const {
  std::vector<protocol> found = protocols_;
  std::erase_if(found, [&](const protocol& entry) { return !(entry.guid == id); });
  return found;
}

// A function that gives something back does so even when it is made to fail: the stub could do
// nothing about it, and what it holds stays countable.

void scripted_firmware::script_pages() {
  boot_.AllocatePages = [](EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN count,
                           uint64_t* address) {
    require(type == EfiLoaderData, "pages of the wrong type");
    // Noted before `enter`, so the limits of refused requests are on record too.
    if (how == AllocateMaxAddress) active->page_limits.push_back(*address);
    if (EFI_STATUS failure = active->enter("AllocatePages")) return failure;

    // Widened before the multiplication: 0x100000 pages are 2^32 bytes, which 32 bits would turn
    // into zero.
    const uint64_t size = uint64_t{count} * EFI_PAGE_SIZE;
    const auto start = how == AllocateAddress ? *address : active->highest_room(*address, size);
    if (!start) return EFI_OUT_OF_RESOURCES;
    // This matters for a fixed address, which may be taken or lie outside free memory. A room that
    // was searched for passes again.
    if (!active->is_free(*start, size)) return EFI_NOT_FOUND;
    active->pages[*address = *start] = size;
    protect(*start, size, PROT_READ | PROT_WRITE);
    ++active->map_key_;
    return EFI_SUCCESS;
  };
  boot_.FreePages = [](uint64_t start, UINTN count) {
    const uint64_t end = start + uint64_t{count} * EFI_PAGE_SIZE;
    // `upper_bound` finds the first block that begins behind `start`, so the one before it is the
    // only one that can hold the range.
    auto held = active->pages.upper_bound(start);
    require(count != 0 && held != active->pages.begin(), "pages freed that are not held");
    const auto [first, size] = *--held;
    require(end <= first + size, "pages freed that are not held");

    // A part may be freed, and the rest stays held: if 0x12000 to 0x14000 goes out of 0x10000 to
    // 0x18000, 0x2000 bytes remain at 0x10000 and 0x4000 at 0x14000.
    active->pages.erase(held);
    if (first != start) active->pages[first] = start - first;
    if (end != first + size) active->pages[end] = first + size - end;
    protect(start, end - start, PROT_NONE);
    ++active->map_key_;
    return active->enter("FreePages");
  };
  boot_.GetMemoryMap = [](UINTN* size, void* buffer, UINTN* key, UINTN* stride, uint32_t* version) {
    if (EFI_STATUS failure = active->enter("GetMemoryMap")) return failure;
    bytes map;
    // The map shows the regions as the test set them, without what is allocated. Any room that the
    // stride leaves behind a descriptor is 0xdd, so a caller that steps by the structure's own
    // size reads nonsense.
    for (const EFI_MEMORY_DESCRIPTOR& region : active->regions) {
      map = map + bytes_at(&region, sizeof region) + bytes(descriptor_size - sizeof region, 0xdd);
    }
    *key = active->map_key_;
    *stride = descriptor_size;
    *version = 1;
    return deliver(map, size, buffer);
  };
}

void scripted_firmware::script_pool_and_tables() {
  boot_.AllocatePool = [](EFI_MEMORY_TYPE type, UINTN size, void** block) {
    if (EFI_STATUS failure = active->enter("AllocatePool")) return failure;
    if (size > ram_end - ram_start) return EFI_OUT_OF_RESOURCES;
    *block = active->allocate(type, size);
    return EFI_SUCCESS;
  };
  boot_.FreePool = [](void* block) {
    require(active->pool.contains(block), "a pool block freed that is not held");
    require(std::ranges::count(active->tables_, block, &EFI_CONFIGURATION_TABLE::VendorTable) == 0,
            "a table points at freed memory");
    // The contents are saved before the block goes, so a test can check what was still in it.
    active->freed_blocks.push_back(bytes_at(block, active->pool[block].size));
    active->pool.erase(block);
    free(block);
    ++active->map_key_;
    return active->enter("FreePool");
  };
  boot_.InstallConfigurationTable = [](const EFI_GUID* id, void* table) {
    const EFI_STATUS failure = active->enter("InstallConfigurationTable");
    // A removal takes effect even when it is made to fail, but an installation does not.
    if (failure == EFI_SUCCESS || table == nullptr) active->set_table(*id, table);
    return failure;
  };
}

void scripted_firmware::script_protocols() {
  boot_.HandleProtocol = [](EFI_HANDLE handle, const EFI_GUID* id, void** interface) {
    if (EFI_STATUS failure = active->enter("HandleProtocol")) return failure;
    for (const protocol& entry : active->providers_of(*id)) {
      if (entry.handle != handle) continue;
      *interface = entry.interface;
      return EFI_SUCCESS;
    }
    return EFI_UNSUPPORTED;
  };
  boot_.LocateProtocol = [](const EFI_GUID* id, void*, void** interface) {
    if (EFI_STATUS failure = active->enter("LocateProtocol")) return failure;
    if (active->providers_of(*id).empty()) return EFI_NOT_FOUND;
    *interface = active->providers_of(*id)[0].interface;
    return EFI_SUCCESS;
  };
  boot_.LocateHandle = [](EFI_LOCATE_SEARCH_TYPE, const EFI_GUID* id, void*, UINTN* size,
                          void** buffer) {
    if (EFI_STATUS failure = active->enter("LocateHandle")) return failure;
    std::vector<uint32_t> handles;
    for (const protocol& entry : active->providers_of(*id)) {
      handles.push_back(address_of(entry.handle));
    }
    // Having no handles is an error and not an empty list. Handles are packed as 32-bit words, the
    // size of a pointer here.
    return handles.empty() ? EFI_NOT_FOUND : deliver(words(handles), size, buffer);
  };
  boot_.LocateDevicePath = [](const EFI_GUID* id, const EFI_DEVICE_PATH_PROTOCOL** path,
                              void** device) {
    if (EFI_STATUS failure = active->enter("LocateDevicePath")) return failure;
    // A provider matches if its nodes begin the given path. The path then moves past them: behind
    // a 5-byte disk node the caller is left with the file node.
    const auto* given = reinterpret_cast<const uint8_t*>(*path);
    for (const protocol& entry : active->providers_of(*id)) {
      // A handle without a path gets an empty entry here, which has to be skipped, as it would
      // match any path.
      const bytes& nodes = active->device_paths[entry.handle];
      // Byte by byte: the given path may be the shorter one, and memcmp would read past its end.
      if (nodes.empty() ||
          !std::equal(nodes.begin(), nodes.end(), given, [](int a, int b) { return a == b; })) {
        continue;
      }
      *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(given + nodes.size());
      *device = entry.handle;
      return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
  };
  boot_.DisconnectController = [](EFI_HANDLE device, EFI_HANDLE driver, EFI_HANDLE child) {
    require(driver == nullptr && child == nullptr, "only some drivers disconnected");
    active->disconnected.push_back(device);
    return active->enter("DisconnectController");
  };
}

void scripted_firmware::script_console_and_events() {
  output_.OutputString = [](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const char16_t* text) {
    // `pieces` keeps the text of each call as it came, and `console` joins them without carriage
    // returns. The narrowing to `char` suits ASCII text.
    for (const char16_t unit : active->pieces.emplace_back(text)) {
      if (unit != u'\r') active->console += static_cast<char>(unit);
    }
    return active->enter("OutputString");
  };
  // An event is no more than an address here, so any distinct one will do for the keyboard.
  input_.WaitForKey = &input_;
  input_.ReadKeyStroke = [](EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* key) {
    // One press gives one key: reading takes it back, and a second read aborts.
    require(std::exchange(active->key_is_pressed, false), "no key to read");
    *key = {0, u'k'};
    return active->enter("ReadKeyStroke");
  };
  boot_.CreateEvent = [](uint32_t type, UINTN, void*, void*, EFI_EVENT* event) {
    require(type == 0x80000000, "an event that is no timer");
    if (EFI_STATUS failure = active->enter("CreateEvent")) return failure;
    *event = &active->timer;
    // Timers and files share this count, so an event left open also keeps `holds_nothing` false.
    ++active->open_objects;
    return EFI_SUCCESS;
  };
  boot_.SetTimer = [](EFI_EVENT event, EFI_TIMER_DELAY delay, uint64_t time) {
    require(event == &active->timer && delay == 2, "a timer that is not relative");
    active->timer = time;
    return active->enter("SetTimer");
  };
  boot_.WaitForEvent = [](UINTN count, EFI_EVENT* events, UINTN* index) {
    // No time passes: a pressed key comes first, and otherwise the timer fires at once.
    EFI_EVENT first = active->key_is_pressed ? active->input_.WaitForKey : &active->timer;
    *index = std::find(events, events + count, first) - events;
    // The event that is due is not among those waited for, so real firmware would wait for ever.
    require(*index != count, "a wait that would never end");
    return active->enter("WaitForEvent");
  };
  boot_.CloseEvent = [](EFI_EVENT) {
    // The comparison sees the count before it is lowered, so closing with nothing open aborts.
    require(active->open_objects-- != 0, "an event closed twice");
    return active->enter("CloseEvent");
  };
  boot_.Stall = [](UINTN microseconds) {
    // Adds up the delays without sleeping, so the test stays fast and can check the sum.
    active->stalled += microseconds;
    return active->enter("Stall");
  };
}

void scripted_firmware::script_runtime_and_exit() {
  runtime_.GetVariable = [](const char16_t* name, const EFI_GUID* vendor, uint32_t* attributes,
                            UINTN* size, void* buffer) {
    if (EFI_STATUS failure = active->enter("GetVariable")) return failure;
    const auto found = active->variables.find({name, bytes_at(vendor, sizeof *vendor)});
    if (found == active->variables.end()) return EFI_NOT_FOUND;
    if (attributes != nullptr) *attributes = found->second.attributes;
    return deliver(found->second.value, size, buffer);
  };
  runtime_.SetVariable = [](const char16_t* name, const EFI_GUID* vendor, uint32_t, UINTN size,
                            void*) {
    // A size of zero deletes the variable, and that is the one change allowed here.
    require(size == 0, "a variable written");
    if (EFI_STATUS failure = active->enter("SetVariable")) return failure;
    return active->variables.erase({name, bytes_at(vendor, sizeof *vendor)}) ? EFI_SUCCESS
                                                                             : EFI_NOT_FOUND;
  };
  runtime_.SetVirtualAddressMap = [](UINTN size, UINTN stride, uint32_t version, void* map) {
    require(stride == descriptor_size && version == 1, "a virtual map of the wrong form");
    // Copied at once, so that the test can read the map after the boot has ended.
    active->virtual_map = bytes_at(map, size);
    return active->enter("SetVirtualAddressMap");
  };
  boot_.ExitBootServices = [](EFI_HANDLE handle, UINTN key) {
    require(handle == &active->image && key == active->map_key_, "an exit with an old map");
    const auto first_attempt = std::ranges::find(active->calls, "ExitBootServices");
    // Once an exit has been tried, a new map is all that the stub may ask for. The present attempt
    // is not logged yet, so the second one must find exactly GetMemoryMap behind the first, and a
    // third would abort.
    require(first_attempt == active->calls.end() ||
                std::vector(first_attempt + 1, active->calls.end()) ==
                    std::vector<std::string>{"GetMemoryMap"},
            "more than GetMemoryMap since the first attempt to exit");
    if (EFI_STATUS failure = active->enter("ExitBootServices")) return failure;
    // With `stale_map_keys` at 1, the first attempt fails and ages the key, and the second
    // succeeds if it brings the key of a new map.
    if (active->stale_map_keys-- > 0) {
      ++active->map_key_;
      return EFI_INVALID_PARAMETER;
    }
    active->exited = true;
    return EFI_SUCCESS;
  };
}
