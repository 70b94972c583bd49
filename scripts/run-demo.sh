#!/usr/bin/env bash
# Installs what Quorvale needs, builds it, attaches a simulated Ruzor with a
# new disk (its top-level folders only) and runs Quorvale on the example
# package in a window, as scripts/run-package.sh runs any package. On a
# machine without a display the window runs offscreen, a stand-in user
# clicks what the run waits for (Start, Continue, a further script, Yes,
# Close) and acknowledges message boxes, and the log is printed once the
# installation has ended; the command then ends with the run's status, not
# 0 when it failed.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/run-package.sh "$@" examples/demo
