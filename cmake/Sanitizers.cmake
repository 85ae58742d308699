# QV_SANITIZERS=ON instruments every target (ours and the tests) with ASan and UBSan;
# the definition lets the code leave out what the instrumentation cannot run under.
if(QV_SANITIZERS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(QV_SANITIZERS)
endif()
