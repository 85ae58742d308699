// The root certificates that fetched servers must lead to, built into the program so
// that the machine's own store is never consulted. QV_ROOT_CERTIFICATES is the PEM file.
    .section .rodata.qv_root_certificates,"a",@progbits
    .globl qv_root_certificates
    .hidden qv_root_certificates
    .type qv_root_certificates, @object
qv_root_certificates:
    .incbin QV_ROOT_CERTIFICATES
    .globl qv_root_certificates_end
    .hidden qv_root_certificates_end
qv_root_certificates_end:
    .byte 0
    .size qv_root_certificates, . - qv_root_certificates
    .section .note.GNU-stack,"",@progbits
