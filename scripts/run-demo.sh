#!/usr/bin/env bash
# Installs what Quorvale needs, builds it, attaches a simulated Ruzor with a
# new disk (its top-level folders only) and runs Quorvale on the example package in a window.
# On a machine without a display the window runs offscreen, a stand-in user
# clicks what the run waits for (Start, Continue, a further script, Yes,
# Close) and acknowledges message boxes, and the log is printed once the
# installation has ended; the command then ends with the run's status, not
# 0 when it failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

sim=$(mktemp -d)
trap 'rm -rf "$sim"' EXIT
# The Ruzor's disk does not exist yet: it is a new disk, which the
# simulated Ruzor makes with its top-level folders.
printf 'disk=%s\ndevice=winusb\n' "$sim/disk" > "$sim/pvr.state"
export QUORVALE_PVR_SIM="$sim/pvr.state"

package="$(pwd)/examples/demo"
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ./build/bin/Quorvale "/TestDir=$package" || status=$?
else
  QT_QPA_PLATFORM=offscreen QUORVALE_CLOCK_SPEED="${QUORVALE_CLOCK_SPEED:-5}" \
    ./build/bin/QuorvaleDemoPlayer "/TestDir=$package" || status=$?
fi
echo
echo "On the simulated Ruzor's disk now:"
(cd "$sim/disk" && find . -type f | sort)
exit "$status"
