#include "uefi/handover/device_tree.h"

#include <libfdt.h>

#include <cstring>

#include "lib/address.h"
#include "lib/tree_check.h"
#include "uefi/console/printer.h"
#include "uefi/firmware/system_table.h"

namespace {

constexpr int root_node = 0;

/// One copy of what libfdt's header would repeat at each use.
[[gnu::noinline]] bool set_u32(void* tree, int node, const char* name, uint32_t value) {
  return fdt_setprop_u32(tree, node, name, value) == 0;
}

bool open_source(void* tree, const tree_source& source) {
  const void* old_tree = pointer_to(source.address);
  if (source.size < sizeof(fdt_header) || fdt_check_header(old_tree) != 0) {
    log_printf(LOG_ERROR "Device Tree header not valid!\n");
    return false;
  }
  if (source.size < total_size_of(old_tree)) {
    log_printf(LOG_ERROR "Truncated device tree! foo!\n");
    return false;
  }
  return is_sound_tree(old_tree) && fdt_open_into(old_tree, tree, device_tree_buffer_size) == 0;
}

bool create_empty_tree(void* tree) {
  if (fdt_create_empty_tree(tree, device_tree_buffer_size) != 0) return false;
  set_u32(tree, root_node, "#address-cells", 2);
  set_u32(tree, root_node, "#size-cells", 2);
  return true;
}

/// The kernel learns of reserved memory from the firmware's map alone.
void delete_memory_reservations(void* tree) {
  for (int count = fdt_num_mem_rsv(tree); count > 0; --count) fdt_del_mem_rsv(tree, count - 1);
}

bool fill_chosen_node(void* tree, const char* command_line) {
  int node = fdt_subnode_offset(tree, root_node, "chosen");
  if (node < 0) node = fdt_add_subnode(tree, root_node, "chosen");
  if (node < 0) return false;

  // An empty line leaves the source's own arguments in force.
  const int length = static_cast<int>(strlen(command_line));
  if (length != 0 && fdt_setprop(tree, node, "bootargs", command_line, length + 1) != 0) {
    return false;
  }

  return fdt_setprop_u64(tree, node, system_table_property, address_of(system_table)) == 0 &&
         fdt_setprop_u64(tree, node, map_start_property, UINT64_MAX) == 0 &&
         set_u32(tree, node, map_size_property, UINT32_MAX) &&
         set_u32(tree, node, descriptor_size_property, UINT32_MAX) &&
         set_u32(tree, node, descriptor_version_property, UINT32_MAX);
}

}  // namespace

bool build_boot_device_tree(void* tree, const tree_source& source, const char* command_line) {
  const bool has_source = source.is_loaded || source.address != 0;
  if (!(has_source ? open_source(tree, source) : create_empty_tree(tree))) return false;
  delete_memory_reservations(tree);
  if (!fill_chosen_node(tree, command_line)) return false;
  fdt_pack(tree);
  return true;
}

EFI_STATUS write_memory_map_properties(void* tree, boot_memory_map& map) {
  const int node = fdt_path_offset(tree, "/chosen");
  const bool written =
      node >= 0 &&
      fdt_setprop_inplace_u64(tree, node, map_start_property, address_of(bytes_behind(map))) == 0 &&
      fdt_setprop_inplace_u32(tree, node, map_size_property, map.memory_map_size) == 0 &&
      fdt_setprop_inplace_u32(tree, node, descriptor_size_property, map.descriptor_size) == 0 &&
      fdt_setprop_inplace_u32(tree, node, descriptor_version_property, map.descriptor_version) == 0;
  return written ? EFI_SUCCESS : EFI_LOAD_ERROR;
}
