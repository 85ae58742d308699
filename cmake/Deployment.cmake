# Deployment settings: the hosts the policy, the updater, the native fetch and the page
# name, and the maker's support address. The defaults are reserved example names; a
# release build sets the real ones. The page receives every host and the support
# address (cmake/Frontend.cmake), the context all hosts.
set(QV_MAKER_HOST "vantor.marlune.example" CACHE STRING
  "Host of the maker's server (update manifest, rider space, weather, team sharing)")
set(QV_TIMING_API_HOST "timing-api.ewc.example" CACHE STRING
  "Host of the championship's timing API, read by the page")
set(QV_FSBK_LIVE_TIMING_HOST "live.fsbk.example" CACHE STRING
  "Host of the FSBK live-timing site, reached through the native fetch")
set(QV_PROMOSPORT_LIVE_TIMING_HOST "live.promosport.example" CACHE STRING
  "Host of the Promosport live-timing site, reached through the native fetch")
# Empty: the build has no key, offers no update and hides the update entry. A release
# build names the maker's key; a test build may name a throwaway one.
set(QV_UPDATER_PUBKEY_FILE "" CACHE FILEPATH
  "minisign public-key file against which update packages are verified (empty: no updates)")
# Build folders made when a keyless default key file stood in config/ still name it.
if(QV_UPDATER_PUBKEY_FILE STREQUAL "${CMAKE_SOURCE_DIR}/config/updater.pub" AND NOT EXISTS "${QV_UPDATER_PUBKEY_FILE}")
  set(QV_UPDATER_PUBKEY_FILE "" CACHE FILEPATH
    "minisign public-key file against which update packages are verified (empty: no updates)" FORCE)
endif()
if(QV_UPDATER_PUBKEY_FILE)
  set(QV_UPDATER_KEY_ARGUMENT ${QV_UPDATER_PUBKEY_FILE})
  set(QV_UPDATES on)
else()
  set(QV_UPDATER_KEY_ARGUMENT none)
  set(QV_UPDATES off)
endif()
set(QV_SUPPORT_ADDRESS "support@vantor.marlune.example" CACHE STRING
  "E-mail address of the maker's support, to which the page's error report is addressed")
