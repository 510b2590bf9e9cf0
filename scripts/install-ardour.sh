#!/usr/bin/env bash
# Installs Ardour 7 and gdb from apt for the headless host soak (install-deps.sh installs Ardour alone).
set -euo pipefail

"$(dirname "$0")/install-packages.sh" ardour gdb

for f in /usr/bin/ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner; do
  [ -x "$f" ] || { echo "missing $f after install" >&2; exit 1; }
done
echo "Ardour: $(dpkg-query -W -f='${Version}' ardour)"
