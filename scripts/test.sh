#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# on Qt's offscreen platform. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing_packages
configure_and_build
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure "$@"
