# shellcheck shell=bash
# Sourced by the scripts that run something on a minimal Debian 12 root: the root is made
# once by debootstrap (minbase) from this machine's apt mirror and kept in a cache folder,
# keyed by the packages it is made with. Needs root.
#   debian_root CACHE WORK [PACKAGE...]
# sets $debian_root_path to the root and holds the cache's lock on descriptor 9 until the
# caller closes it or ends; WORK is a scratch folder for debootstrap's log.

# A scratch folder in $work, deleted when the script ends; left in place while anything is
# mounted under it, so nothing is deleted through a mount.
#   scratch_folder NAME
scratch_folder() {
    scratch_name=$1
    work=$(mktemp -d "/tmp/$scratch_name.XXXXXX")
    trap remove_scratch_folder EXIT
}

remove_scratch_folder() {
    if mounted_under "$work"; then
        echo "$scratch_name: $work still has mounts; left in place" >&2
    else
        rm -rf "$work"
    fi
}

# Whether anything is mounted at or under a path.
mounted_under() {
    local mounts
    mounts=$(findmnt -rn -o TARGET)
    grep -q "^$1" <<<"$mounts"
}

# The machine's own Debian mirror, from its apt sources.
debian_mirror() {
    local sources
    sources=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null || true)
    {
        echo "$sources" | awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\//) { print $i; break } }'
        echo "$sources" | awk '$1 == "URIs:" { print $2 }'
    } | awk '!/security/ && /\/debian\/?$/ && !found { print; found = 1 } END { exit !found }'
}

debian_root() {
    local cache=$1 work=$2 suite=bookworm
    shift 2
    local key
    key=$(echo "$suite minbase $*" | sha256sum | cut -c1-16)
    debian_root_path=$cache/$key
    mkdir -p "$cache"
    exec 9>"$cache/lock"
    flock 9
    if [ -f "$debian_root_path/.velmora-complete" ]; then
        echo "Debian root: cached in $debian_root_path"
        return
    fi
    local mirror
    mirror=$(debian_mirror) || { echo "debian_root: no Debian mirror in /etc/apt/sources.list*" >&2; return 1; }
    echo "Debian root: building $suite in $debian_root_path from $mirror"
    local building=$SECONDS
    if mounted_under "$cache/"; then
        echo "debian_root: something is mounted under $cache; not touching it" >&2
        return 1
    fi
    rm -rf "$debian_root_path.partial"
    # debootstrap mounts proc and sys in the root while it installs: in a mount namespace
    # of its own, an interrupted run leaves no mount behind.
    local include=()
    [ $# -eq 0 ] || include=(--include="$(IFS=,; echo "$*")")
    unshare --mount debootstrap --variant=minbase "${include[@]}" \
        "$suite" "$debian_root_path.partial" "$mirror" >"$work/debootstrap.log" 2>&1 \
        || { tail -30 "$work/debootstrap.log" >&2; return 1; }
    touch "$debian_root_path.partial/.velmora-complete"
    mv "$debian_root_path.partial" "$debian_root_path"
    # Roots for other package lists are stale.
    find "$cache" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
    echo "Debian root: built in $((SECONDS - building)) s"
}
