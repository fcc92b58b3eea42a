#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Quorvane.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing_packages
configure_and_build --target quorvane

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: start Quorvane under a virtual one with: xvfb-run -a ${BUILD_DIR}/quorvane" >&2
  exit 1
fi
exec "${BUILD_DIR}/quorvane" "$@"
