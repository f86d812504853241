#!/usr/bin/env bash
# The portable folder runs where no Qt is: `./dev bundle` lays it out beside the stand-in
# hub as on the drive, then, on a minimal Debian 12 root with only the host libraries of
# host/linux/bundle.sh's list, ldd resolves every library of the folder and the console
# starts its hub and hands over to the sign-in screen. The root is built once and kept in
# $VELMORA_BUNDLE_ROOT_CACHE (default /var/cache/velmora-bundle-root), keyed by its packages.
# Needs root (debootstrap, chroot, mounts); mounts live in a namespace of their own, so they
# go when the test ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS

[ "$(id -u)" -eq 0 ] || { echo "run_bundle_test.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }

# The root: a plain desktop's share of it, what runs the console's window and the hub.
packages=(xvfb xauth nodejs
    libc-bin libstdc++6 libgl1 libegl1 libopengl0 libx11-6 libx11-xcb1 libsm6 libice6
    libxcb1 libxcb-randr0 libxcb-render0 libxcb-shape0 libxcb-shm0 libxcb-sync1 libxcb-xfixes0
    libxcb-xinerama0 libxcb-xinput0 libxcb-xkb1 libxcb-glx0
    libwayland-client0 libwayland-cursor0 libwayland-egl1
    libfontconfig1 libfreetype6 fonts-dejavu-core libdbus-1-3)
# shellcheck source=../debian_root.sh
. tests/debian_root.sh

scratch_folder velmora-bundle-test

host_libraries=$(host/linux/bundle.sh --host-libraries)
from_host() {
    local pattern
    while read -r pattern; do
        # shellcheck disable=SC2053  # the pattern is meant to match
        [[ $1 == $pattern ]] && return 0
    done <<<"$host_libraries"
    return 1
}

# The folder as on the drive: velmora/ with server_core/ beside it.
drive=$work/drive
folder=$drive/velmora
./dev bundle "$folder"
[ -d server_core/node_modules ] || (cd server_core && npm ci --no-audit --no-fund)
mkdir -p "$drive/server_core"
cp -a server_core/package.json server_core/settings.json server_core/src server_core/node_modules "$drive/server_core/"

# The folder's own objects: run paths only inside it, and no library left to the host.
elves=()
while read -r file; do
    readelf -h "$file" >/dev/null 2>&1 && elves+=("$file")
done < <(find "$folder" -type f)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
declare -A host_needs
for file in "${elves[@]}"; do
    rel=${file#"$folder"/}
    from_host "$(basename "$file")" && fail "$rel is a host library"
    for entry in $(readelf -d "$file" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p' | tr ':' ' '); do
        case $entry in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) fail "$rel has the run path $entry" ;;
        esac
    done
    while read -r name arrow path _; do
        if [ "$arrow" = "=>" ] && from_host "$name" && [ -z "${host_needs[$path]:-}" ]; then
            host_needs[$path]=$(ldd "$path" | awk '$2 == "=>" { print $1 }')
        fi
    done < <(ldd "$file")
done
# Qt is installed here: every other library must resolve to the folder's copy. Only what a
# host library brings along itself (zlib for freetype, say) may come from the host.
brought=" $(echo "${host_needs[@]}" | tr '\n' ' ') "
for file in "${elves[@]}"; do
    while read -r name arrow path _; do
        [ "$arrow" = "=>" ] || continue
        from_host "$name" && continue
        case $path in
        "$folder"/*) ;;
        *) [[ $brought == *" $name "* ]] || fail "${file#"$folder"/} takes $name from $path" ;;
        esac
    done < <(ldd "$file")
done
[ "$failures" -eq 0 ] || { echo "run_bundle_test.sh: the folder is not self-contained ($failures)" >&2; exit 1; }
echo "Folder: \$ORIGIN-relative run paths only, no host library inside, none taken from this machine's Qt"

debian_root "${VELMORA_BUNDLE_ROOT_CACHE:-/var/cache/velmora-bundle-root}" "$work" "${packages[@]}"
root=$debian_root_path

# In the root: ldd, then the console in a virtual X server until it hands over to sign-in.
cat >"$work/in_root.sh" <<'EOF'
set -eu
folder=/mnt/drive/velmora
unresolved=0
for file in $(find "$folder" -type f \( -name velmora -o -name '*.so*' \)); do
    missing=$(ldd "$file" 2>&1 | grep 'not found' || true)
    [ -z "$missing" ] || { echo "FAIL: ${file#$folder/} on the root:"; echo "$missing"; unresolved=1; }
done
[ "$unresolved" -eq 0 ] || exit 1
echo "Root: ldd resolves every library of the folder"

cat >/tmp/console.sh <<'CONSOLE'
set -u
folder=/mnt/drive/velmora
VELMORA_REPORT_FIRST_FRAME=1 HUB_DATA_DIR=/tmp/hub "$folder/velmora" >/tmp/console.out 2>/tmp/console.log &
pid=$!
for _ in $(seq 60); do
    grep -q '^\[BOOT\] Health check OK' /tmp/console.log && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
done
# The boot hands over 800 ms after the healthy answer; the sign-in screen must stand.
sleep 3
status=0
if ! grep -q '^\[BOOT\] Node.js process started' /tmp/console.log || ! grep -q '^\[BOOT\] Health check OK' /tmp/console.log; then
    echo "FAIL: the console did not start its hub and pass the health check"
    status=1
elif ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the console ended after the hand-over"
    status=1
elif ! grep -q '^first-frame ' /tmp/console.out; then
    echo "FAIL: the console painted no frame"
    status=1
else
    echo "Root: the console started its hub and handed over to sign-in, with the plug-ins:"
    awk '$6 ~ /\.so/ { print $6 }' "/proc/$pid/maps" | sort -u | grep "^$folder/plugins/" | sed "s|^$folder/|    |"
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ "$status" -eq 0 ] || { echo "--- console log"; cat /tmp/console.log; }
exit "$status"
CONSOLE
xvfb-run -a -s '-screen 0 1280x800x24 -nolisten tcp' sh /tmp/console.sh
EOF

# The mounts and every process (hub, X server) end with the namespace, also on a failure;
# the hub's port is private to it.
cat >"$work/in_namespace.sh" <<'EOF'
set -eu
root=$1 work=$2
unmount() { for m in mnt tmp dev/shm dev proc; do umount -l "$root/$m" 2>/dev/null || true; done; }
trap unmount EXIT
ip link set lo up
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/dev/shm"
mount -t tmpfs tmpfs "$root/tmp"
mount --bind -o ro "$work" "$root/mnt"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8 sh /mnt/in_root.sh
EOF
unshare --mount --net --pid --fork --kill-child bash "$work/in_namespace.sh" "$root" "$work"

echo "Bundle test passed in $((SECONDS - started)) s"
