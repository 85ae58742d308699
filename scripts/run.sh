#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# What ships: no test seams, whatever the build folder was last built for.
QV_TEST_SEAMS=OFF scripts/build.sh
exec "${QV_BUILD_DIR:-build}/qiro-vantor"
