#!/usr/bin/env bash
# Installs the packages keepsake needs to build, test and run (Debian).
# Further package names on the command line are installed too (CI adds
# clang and the packaging tools).
set -euo pipefail
need=()
for pkg in cmake ninja-build g++ pkg-config libgtest-dev libncurses-dev arj tmux bash-completion strace dosbox mtools "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "Installing: ${need[*]}"
  $SUDO apt-get update -q
  # env, so that sudo (which keeps no variables) passes it on
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi
