# QV_SANITIZERS=ON instruments every target (ours and the tests) with ASan and UBSan.
if(QV_SANITIZERS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
