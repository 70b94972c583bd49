#!/usr/bin/env bash
# Runs Quorvale on a package folder as the program is meant to be run: from
# its own folder, which holds the package, the program, the driver
# libraries it loads by bare name and the firmware tool, with its settings
# file and its log beside it. That folder is build/run/<package name>: the
# package is copied into it afresh for every run (nothing in the package
# folder itself is written or deleted, whatever the script does), and the
# settings file kept there from one run to the next.
#
# By default a simulated Ruzor is attached over USB, with a new disk for
# this run (or the disk folder --disk names, kept); --ftp PORT connects to
# an FTP server at 127.0.0.1 (or --ftp-host) instead. Installs and builds
# what is needed first. Without a display the window runs offscreen and a
# stand-in user clicks what the run waits for; the command then ends with
# the run's status.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/run-package.sh [--disk DIR] [--ftp PORT [--ftp-host HOST]] PACKAGE

  PACKAGE          the package folder (Installer.cfg, Source/, ...)
  --disk DIR       the simulated Ruzor's disk: DIR, kept after the run (a
                   folder not there yet becomes a new disk); without it a new
                   disk for this run only
  --ftp PORT       connect over FTP to PORT (1 to 9999, as the settings
                   screen takes) instead of the simulated Ruzor
  --ftp-host HOST  the FTP server's address or host name (default 127.0.0.1)
EOF
}

disk=""
ftp_port=""
ftp_host="127.0.0.1"
package=""
while [ $# -gt 0 ]; do
  case "$1" in
    --disk) disk=${2:?--disk needs a folder}; shift 2 ;;
    --ftp) ftp_port=${2:?--ftp needs a port}; shift 2 ;;
    --ftp-host) ftp_host=${2:?--ftp-host needs a host}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) usage >&2; exit 2 ;;
    *) [ -z "$package" ] || { usage >&2; exit 2; }; package=$1; shift ;;
  esac
done
[ -n "$package" ] || { usage >&2; exit 2; }
[ -d "$package" ] || { echo "No package folder $package" >&2; exit 2; }
if [ -n "$ftp_port" ] && ! [[ "$ftp_port" =~ ^[0-9]{1,4}$ && "$ftp_port" -ge 1 ]]; then
  echo "The FTP port must be 1 to 9999 (the settings screen's four places)" >&2
  exit 2
fi
package=$(cd "$package" && pwd)
[ -z "$disk" ] || disk=$(realpath -m "$disk")

cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

headless=""
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ] || headless=1
program=Quorvale
[ -z "$headless" ] || program=QuorvaleDemoPlayer

# The program's folder: the package, then the program and what it loads
# beside itself (over any Windows files of the same names the package
# brings), and the settings file of the runs before.
name=$(basename "$package")
[ "$name" != / ] || name=root
run="$(pwd)/build/run/$name"
case "$run/" in "$package"/*) echo "The package folder is or holds the program's folder $run" >&2; exit 2 ;; esac
case "$package/" in "$run"/*) echo "The package folder lies in the program's folder $run" >&2; exit 2 ;; esac
mkdir -p "$run"
kept=$(mktemp)
sim=$(mktemp -d)
trap 'rm -rf "$kept" "$sim"' EXIT
if [ -f "$run/Quorvale.ini" ]; then cp "$run/Quorvale.ini" "$kept"; else : > "$kept"; fi
find "$run" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
cp -a "$package/." "$run/"
for file in "$program" XP.DLL Vista.DLL tfWinUsb.DLL TFDLL.DLL SetupApi.dll TFDN_USB.exe; do
  cp -f "build/bin/$file" "$run/$file"
done
[ ! -s "$kept" ] || cp "$kept" "$run/Quorvale.ini"

# The connection the settings file chooses; the address fields always name
# a server of this run, never the settings' default address.
settings=("Comms Settings/Mode=0" "FTP Settings/IDType=0" "FTP Settings/Port=${ftp_port:-21}")
ip=127.0.0.1
if [ -n "$ftp_port" ]; then
  settings[0]="Comms Settings/Mode=1"
  if [[ "$ftp_host" =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]]; then
    ip=$ftp_host
  else
    settings[1]="FTP Settings/IDType=1"
    settings+=("FTP Settings/Server Name=$ftp_host")
  fi
fi
IFS=. read -r a b c d <<< "$ip"
settings+=("FTP Settings/IP Field 1=$a" "FTP Settings/IP Field 2=$b"
           "FTP Settings/IP Field 3=$c" "FTP Settings/IP Field 4=$d")
python3 scripts/set-ini-keys.py "$run/Quorvale.ini" "${settings[@]}"

# The simulated Ruzor, over USB: its disk is a new one unless --disk names
# a folder that is there.
if [ -z "$ftp_port" ]; then
  [ -n "$disk" ] || disk="$sim/disk"
  printf 'disk=%s\ndevice=winusb\n' "$disk" > "$sim/pvr.state"
  export QUORVALE_PVR_SIM="$sim/pvr.state"
fi

status=0
if [ -z "$headless" ]; then
  (cd "$run" && "./$program") || status=$?
else
  (cd "$run" && QT_QPA_PLATFORM=offscreen QUORVALE_CLOCK_SPEED="${QUORVALE_CLOCK_SPEED:-5}" \
    "./$program") || status=$?
fi
echo
echo "The program's folder, with the log and the settings file: $run"
if [ -z "$ftp_port" ]; then
  if [ "$disk" = "$sim/disk" ]; then
    echo "On the simulated Ruzor's disk now (a new disk for this run only):"
  else
    echo "On the simulated Ruzor's disk now ($disk):"
  fi
  if [ -d "$disk" ]; then
    (cd "$disk" && find . -mindepth 1 \( -type d -printf '  %P/\n' \) -o -printf '  %P\n' | sort)
  else
    echo "  nothing: no connection was made to it"
  fi
fi
exit "$status"
