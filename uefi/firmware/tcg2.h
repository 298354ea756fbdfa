// The TPM's protocol and event logs, as the TCG defines them. Events lie at any alignment.
#pragma once

#include "uefi/firmware/types.h"

inline constexpr uint32_t EV_NO_ACTION = 3;
inline constexpr uint32_t EV_EVENT_TAG = 6;

/// An event of a TCG 1.2 log, and the first event of a crypto-agile one. Its data follows.
struct [[gnu::packed]] TCG_PCR_EVENT {
  uint32_t PCRIndex;
  uint32_t EventType;
  uint8_t Digest[20];
  uint32_t EventSize;
};
static_assert(sizeof(TCG_PCR_EVENT) == 32);

/// A crypto-agile event. Its digests follow, each behind a 16-bit algorithm ID; then the 32-bit
/// size of its data, and the data.
struct [[gnu::packed]] TCG_PCR_EVENT2 {
  uint32_t PCRIndex;
  uint32_t EventType;
  uint32_t DigestCount;
};

/// The data of a crypto-agile log's first event. Its algorithms follow.
struct [[gnu::packed]] TCG_EfiSpecIDEventStruct {
  char signature[16];
  uint8_t platform_class_and_versions[8];
  uint32_t numberOfAlgorithms;
};
static_assert(sizeof(TCG_EfiSpecIDEventStruct) == 28);

struct [[gnu::packed]] TCG_EfiSpecIdEventAlgorithmSize {
  uint16_t algorithmId;
  uint16_t digestSize;
};

/// Crypto-agile events follow: those logged since the log was first asked for.
struct [[gnu::packed]] EFI_TCG2_FINAL_EVENTS_TABLE {
  uint64_t Version;
  uint64_t NumberOfEvents;
};
constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID = {
    0x1e2ed096, 0x30e2, 0x4254, {0xbd, 0x89, 0x86, 0x3b, 0xbe, 0xf8, 0x23, 0x25}};

struct [[gnu::packed]] EFI_TCG2_EVENT_HEADER {
  uint32_t HeaderSize;
  uint16_t HeaderVersion;
  uint32_t PCRIndex;
  uint32_t EventType;
};
inline constexpr uint16_t EFI_TCG2_EVENT_HEADER_VERSION = 1;

/// An event to be logged. Its data follows.
struct [[gnu::packed]] EFI_TCG2_EVENT {
  uint32_t Size;
  EFI_TCG2_EVENT_HEADER Header;
};

/// The data of an EV_EVENT_TAG event. The tagged data follows.
struct [[gnu::packed]] TCG_PCClientTaggedEvent {
  uint32_t taggedEventID;
  uint32_t taggedEventDataSize;
};

inline constexpr uint32_t EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1;
inline constexpr uint32_t EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2;

struct EFI_TCG2_PROTOCOL {
  using Self = EFI_TCG2_PROTOCOL;
  unused_function GetCapability;
  EFI_STATUS (*GetEventLog)(Self*, uint32_t format, uint64_t* start, uint64_t* last, bool* cut);
  EFI_STATUS (*HashLogExtendEvent)(Self*, uint64_t flags, uint64_t data, uint64_t, EFI_TCG2_EVENT*);
};
constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID = {
    0x607f766c, 0x7455, 0x42be, {0x93, 0x0b, 0xe4, 0xd7, 0x6d, 0xb2, 0x72, 0x0f}};
