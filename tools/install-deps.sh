#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when any is missing.
set -euo pipefail
packages=(cmake ninja-build python3 g++ clang libclang-rt-14-dev pkg-config
  libsimdjson-dev libspdlog-dev libfmt-dev libcli11-dev libncurses-dev libpcap-dev uuid-dev libcbor-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 util-linux tmux tshark tcpdump
  clang-format clang-tidy dpkg-dev help2man python3-clang-14
  python3 mono-mcs mono-runtime
  python3-jsonschema python3-cbor2)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  # tshark asks whether non-root users may capture; the default answer is fine.
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
