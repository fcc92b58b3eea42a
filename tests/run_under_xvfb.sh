#!/bin/sh
# Runs a test program on a real X server of its own (Xvfb), for what only
# X11 has, such as the root window's properties. Skipped without xvfb-run.
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not found: skipped"; exit 77; }
exec xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb "$@"
