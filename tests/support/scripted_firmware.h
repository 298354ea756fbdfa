// UEFI firmware for the stub's C++ on the host: it does what a test scripts, fails on demand, and
// holds the stub to the rules.
//
// The rules: no boot service after the exit; nothing but GetMemoryMap between two attempts to exit;
// nothing freed that the stub does not hold, nor anything that a table still points at. Pool blocks
// come from the sanitizer's heap, and pages can be touched only while they are allocated.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "tests/support/bytes.h"
#include "tests/support/record_guids.h"
#include "tests/support/require.h"
#include "uefi/firmware/file_protocols.h"
#include "uefi/firmware/system_table.h"

inline constexpr EFI_STATUS EFI_DEVICE_ERROR = 0x80000007;
inline constexpr auto EfiRuntimeServicesData = static_cast<EFI_MEMORY_TYPE>(6);

/// The only pages that really exist. Others can be allocated by address, but not touched.
inline constexpr uint32_t ram_start = 0x60000000;
inline constexpr uint32_t ram_end = 0x90000000;

EFI_MEMORY_DESCRIPTOR free_region(uint64_t start, uint64_t size, uint64_t attributes = 0);
EFI_MEMORY_DESCRIPTOR runtime_region(uint64_t start, uint64_t pages);

class scripted_firmware {
 public:
  struct variable {
    bytes value;
    uint32_t attributes = 0;
  };
  struct pool_block {
    EFI_MEMORY_TYPE type;
    size_t size;
  };
  struct handoff {
    uint32_t kernel_address;
    const void* tree;
    uint32_t tree_size;
  };

  /// Becomes the firmware that the stub sees, and gives the stub's globals their first values back.
  scripted_firmware();
  scripted_firmware(const scripted_firmware&) = delete;
  ~scripted_firmware();
  static scripted_firmware& current();

  // The script

  void set_load_options(const bytes& options);
  void set_load_options(std::u16string_view options);
  void set_variable(const std::u16string& name, std::string_view vendor, variable contents);
  void set_table(const EFI_GUID& guid, void* table);
  void add_protocol(EFI_HANDLE handle, const EFI_GUID& guid, void* interface);

  /// Makes the `nth` call of a function from now on fail, counting from 1. "" stands for any.
  void fail(const std::string& function, int nth = 1, EFI_STATUS status = EFI_DEVICE_ERROR);

  std::vector<EFI_MEMORY_DESCRIPTOR> regions;
  int stale_map_keys = 0;
  bool key_is_pressed = false;
  uint32_t cpsr = 0x600001d3;
  uint32_t sctlr = 0x00c5187d;
  uint32_t hsctlr = 0x30c51835;
  uint32_t id_mmfr0 = 0x10201105;
  uint32_t kernel_size = 0x100000;
  uint32_t kernel_bss = 0;
  std::function<void(const std::string& function)> before_call;

  /// The devices that LocateDevicePath knows, by the nodes that lead to them.
  std::map<EFI_HANDLE, bytes> device_paths;

  // Running

  /// Calls the entry point. EFI_SUCCESS means that the stub handed over.
  EFI_STATUS boot();

  /// Every firmware function begins with this. It returns the failure that is due, if one is.
  EFI_STATUS enter(const std::string& function);

  void* allocate(EFI_MEMORY_TYPE type, size_t size);

  // What happened

  [[nodiscard]] void* table(std::string_view guid_text) const;
  /// The whole pool block of a record; empty when none is installed.
  [[nodiscard]] bytes record(std::string_view guid_text) const;
  [[nodiscard]] int count(const std::string& function) const;
  /// The sizes of the pool blocks that are held but not installed.
  [[nodiscard]] std::multiset<size_t> loose_blocks() const;
  [[nodiscard]] bool holds_nothing() const;

  EFI_SYSTEM_TABLE system{};
  EFI_LOADED_IMAGE_PROTOCOL image{};
  std::vector<std::string> calls;
  std::string console;                 // UTF-16 units cut to bytes, without carriage returns
  std::vector<std::u16string> pieces;  // as OutputString received them
  std::map<void*, pool_block> pool;
  std::vector<bytes> freed_blocks;     // as they were when they came back
  std::map<uint64_t, uint64_t> pages;  // from address to size
  std::vector<uint64_t> page_limits;   // of each AllocateMaxAddress
  std::map<std::pair<std::u16string, bytes>, variable> variables;
  std::vector<EFI_HANDLE> disconnected;
  int open_objects = 0;  // files and events
  uint64_t timer = 0;
  uint64_t stalled = 0;
  bool guard_bound_in_time = false;
  bool exited = false;
  bytes virtual_map;
  std::optional<handoff> handed_over;

  static constexpr uint32_t descriptor_size = 48;

 private:
  struct failure {
    std::string function;
    int countdown;
    EFI_STATUS status;
  };
  struct protocol {
    EFI_HANDLE handle;
    EFI_GUID guid;
    void* interface;
  };

  void script_pages();
  void script_pool_and_tables();
  void script_protocols();
  void script_console_and_events();
  void script_runtime_and_exit();
  [[nodiscard]] bool is_free(uint64_t start, uint64_t size) const;
  [[nodiscard]] std::optional<uint64_t> highest_room(uint64_t limit, uint64_t size) const;
  [[nodiscard]] std::vector<protocol> providers_of(const EFI_GUID& guid) const;

  EFI_BOOT_SERVICES boot_{};
  EFI_RUNTIME_SERVICES runtime_{};
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL input_{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL output_{};
  std::vector<EFI_CONFIGURATION_TABLE> tables_;
  std::vector<protocol> protocols_;
  std::vector<failure> failures_;
  bytes load_options_;
  UINTN map_key_ = 1;
};
