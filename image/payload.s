@ The kernel. This is the only source that depends on it; scripts/wrap-kernel assembles it anew for
@ each image, beside payload.xz and with given_payload_size defined.

        .section .payload, "a"
        .balign 8
        .global compressed_payload, payload_size_word, compressed_payload_end
compressed_payload:
        .incbin "payload.xz"
payload_size_word:
        .word   given_payload_size
compressed_payload_end:
