#!/usr/bin/env bash
# Installs Ardour 7 from apt for the headless host soak (opt-in; not part of install-deps.sh).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(ardour gdb)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

for f in /usr/bin/ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner; do
  [ -x "$f" ] || { echo "missing $f after install" >&2; exit 1; }
done
echo "Ardour: $(dpkg-query -W -f='${Version}' ardour)"
