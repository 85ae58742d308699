# The page is bundled by esbuild (tools/frontend/build.mjs) into ${QV_WEB_DIR};
# the asset table is generated from that folder. Every page source is a dependency,
# so an edit under frontend/ rebuilds the bundle and the table, and nothing else.
set(QV_WEB_DIR ${CMAKE_BINARY_DIR}/web)
find_program(NODE_EXECUTABLE node REQUIRED)
file(GLOB_RECURSE QV_FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/frontend/*)
# The help site's and the manuals' sources and generator (tools/help_site) go into the
# same folder.
file(GLOB_RECURSE QV_HELP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/docs/help/* ${CMAKE_SOURCE_DIR}/docs/manual/* ${CMAKE_SOURCE_DIR}/tools/help_site/*)
set(QV_WEB_STAMP ${CMAKE_BINARY_DIR}/web.stamp)
add_custom_command(
  OUTPUT ${QV_WEB_STAMP}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/frontend/build.mjs --out ${QV_WEB_DIR}
          --maker-host ${QV_MAKER_HOST} --timing-api-host ${QV_TIMING_API_HOST}
          --fsbk-host ${QV_FSBK_LIVE_TIMING_HOST} --promosport-host ${QV_PROMOSPORT_LIVE_TIMING_HOST}
          --support-address ${QV_SUPPORT_ADDRESS} --updates ${QV_UPDATES}
  COMMAND ${CMAKE_COMMAND} -E touch ${QV_WEB_STAMP}
  DEPENDS ${QV_FRONTEND_SOURCES} ${QV_HELP_SOURCES} ${CMAKE_SOURCE_DIR}/tools/frontend/build.mjs
          ${CMAKE_SOURCE_DIR}/tools/frontend/symbol_font.mjs
          ${CMAKE_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Bundling the page into ${QV_WEB_DIR}"
  VERBATIM)
add_custom_target(qv_web ALL DEPENDS ${QV_WEB_STAMP})
