# The fetch proxy's address parser and the PDF extraction, included at the end of
# fuzz/CMakeLists.txt (after qv_fuzz_target and ${utf8} are defined).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(POPPLER_CORE REQUIRED IMPORTED_TARGET poppler)

qv_fuzz_target(web_url src/lib/commands/web_url.cpp ${utf8})
target_link_libraries(fuzz_web_url PRIVATE PkgConfig::ICU)

# poppler's interface passes libstdc++ types (its strings are std::strings), so this
# target is built against libstdc++ instead of libc++; the sources it runs use nothing
# that clang 16 lacks there.
qv_fuzz_target(pdf_text src/lib/commands/pdf_text_extractor.cpp src/lib/commands/pdf_text_layout.cpp ${utf8})
foreach(property COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(options fuzz_pdf_text ${property})
  list(REMOVE_ITEM options -stdlib=libc++)
  set_target_properties(fuzz_pdf_text PROPERTIES ${property} "${options}")
endforeach()
target_link_libraries(fuzz_pdf_text PRIVATE PkgConfig::POPPLER_CORE)
