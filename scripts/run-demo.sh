#!/usr/bin/env bash
# Installs what Quorvale needs, builds it and runs it on the example package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec ./build/bin/Quorvale "/TestDir=$(pwd)/examples/demo"
