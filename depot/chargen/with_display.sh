#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the character generator under a virtual X server, so that it can
# render the clip pictures through OpenGL. Another build may take the display
# number xvfb-run picked, so a failed start is tried again.
#
#   with_display.sh XVFB_RUN command [args...]
xvfb_run="$1"
shift
for try in 1 2 3; do
  "$xvfb_run" -a env LIBGL_ALWAYS_SOFTWARE=1 "$@" && exit 0
done
exit 1
