#pragma once
// Public-key files that are not one, shared by the build-time reader of the
// configuration and the updater's own reader at run time: both must refuse each.

inline constexpr const char* kBadPublicKeyFiles[] = {
    "untrusted comment: x",                                        // one line
    "RWQaCUwbsdBx9t55J3VG3NzQPYy/B/BWIKXKjfR4ahbZtuk3vFvaMTRX\n",  // no comment line
    "untrusted comment: x\nnot base64!\n",
    "untrusted comment: x\nAAAA\n",                                // too short for a key
    "comment: x\nRWQaCUwbsdBx9t55J3VG3NzQPYy/B/BWIKXKjfR4ahbZtuk3vFvaMTRX\n",
    // 42 bytes, but the algorithm is not "Ed"
    "untrusted comment: x\nRUQaCUwbsdBx9t55J3VG3NzQPYy/B/BWIKXKjfR4ahbZtuk3vFvaMTRX\n",
    "untrusted comment: x\nRWQaCUwbsdBx9t55J3VG3NzQPYy/B/BWIKXKjfR4ahbZtuk3vFvaMTRX\nextra\n",
    "",
};
