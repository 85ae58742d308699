#pragma once

namespace qv::shell {

// Carries the former edition's web-view profile over to this one. It reads
// LOCALAPPDATA itself and does nothing when it is unset; it reports on its own and
// never stops the start-up.
void migrate_webview_profile();

}  // namespace qv::shell
