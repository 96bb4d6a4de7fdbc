#!/usr/bin/env bash
# Runs the README's two commands, exactly as written, in a fresh Debian 12
# root made with debootstrap (variant minbase) that has only build-essential,
# cmake and git: a package that scripts/setup.sh forgets to install, or a tool
# that only this machine has, fails here. Needs root (debootstrap, chroot and
# the /proc and /dev mounts). The TSan and fuzz stages of scripts/test.sh stay
# outside (QDR_CLEAN_ROOM=1); the release build and the ASan test run are done.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$PWD
# The Debian mirror this machine's apt is configured for: the first "deb" source
# of the main suite (not the security archive), in the deb822 files of
# sources.list.d or the one-line sources.list. QDR_DEBIAN_MIRROR overrides it.
machine_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -r "$file" ]] || continue
    awk '
      function flush() { if (deb && uri != "" && suites !~ /-security/) { print uri; found = 1; exit } deb = 0; uri = ""; suites = "" }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { suites = $0 }
      END { if (!found) flush() }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -r "$file" ]] || continue
    awk '$1 == "deb" {
      i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) !~ /-security/) { print $i; exit } }' "$file"
  done
}
MIRROR=${QDR_DEBIAN_MIRROR:-$(machine_mirror | head -n 1)}
if [[ -z "$MIRROR" ]]; then
  echo "scripts/clean-room.sh: no Debian mirror in this machine's apt sources; set QDR_DEBIAN_MIRROR" >&2
  exit 1
fi
ROOT=$(mktemp -d /tmp/qdr_clean_room_XXXXXX)
# The root of the new system must be searchable by every user, as / is (tests
# run services as other users).
chmod 755 "$ROOT"

cleanup() {
  for mount in "$ROOT/dev" "$ROOT/proc"; do
    if mountpoint -q "$mount"; then umount -R "$mount" 2>/dev/null || umount -l "$mount"; fi
  done
  rm -rf --one-file-system "$ROOT"
}
trap cleanup EXIT

if ! command -v debootstrap >/dev/null; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi
start=$(date +%s)
debootstrap --variant=minbase --include=build-essential,cmake,git bookworm "$ROOT" "$MIRROR" >"$ROOT.log" 2>&1 ||
  { tail -n 20 "$ROOT.log"; rm -f "$ROOT.log"; exit 1; }
rm -f "$ROOT.log"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
mount -t proc proc "$ROOT/proc"
mount --rbind /dev "$ROOT/dev"
mount --make-rslave "$ROOT/dev"

# The committed tree, as a fresh clone sees it.
git clone -q "$SOURCE" "$ROOT/root/qdr_system"
chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 CI=true QDR_CLEAN_ROOM=1 \
  /bin/bash -c 'cd /root/qdr_system && bash scripts/setup.sh && bash scripts/test.sh'
echo "clean room passed in $(( $(date +%s) - start )) s"
