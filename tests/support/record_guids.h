// The GUIDs that a kernel looks for, spelled out apart from the stub's own constants.
#pragma once

inline constexpr char memory_map_guid[] = "800f683f-d08b-423a-a293-965c3c6fe2b4";
inline constexpr char memory_reserve_guid[] = "888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2";
inline constexpr char cpu_state_guid[] = "ef79e4aa-3c3d-4989-b902-07a943e550d2";
inline constexpr char initrd_guid[] = "5568e427-68fc-4f3d-ac74-ca555231cc68";
inline constexpr char tpm_log_guid[] = "b7799cb0-eca2-4943-9667-1fae07b747fa";
inline constexpr char screen_guid[] = "e03fc20a-85dc-406e-b90e-4ab502371d95";
inline constexpr char seed_guid[] = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b";

// The firmware's own table of the TPM events that came after its log.
inline constexpr char final_events_guid[] = "1e2ed096-30e2-4254-bd89-863bbef82325";
