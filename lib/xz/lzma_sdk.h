// The LZMA SDK's decoder, as this image configures it.
#pragma once

// Probabilities of a word each. ARM can scale the index of a word load, but not of a halfword load,
// which saves an instruction for every decoded bit.
#define _LZMA_PROB32

#include <LzmaDec.h>

#ifdef __cplusplus
extern "C" {
#endif

/// The SDK exports this for LZMA2, but leaves it out of its header.
void LzmaDec_InitDicAndState(CLzmaDec* decoder, Bool reset_dictionary, Bool reset_state);

#ifdef __cplusplus
}
#endif
