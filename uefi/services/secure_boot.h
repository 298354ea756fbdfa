#pragma once

enum secure_boot_state {
  secure_boot_unknown = 1,
  secure_boot_disabled = 2,
  secure_boot_enabled = 3,
};

/// Reads the firmware's variables anew on each call.
secure_boot_state get_secure_boot_state();
