#!/usr/bin/env bash
# Makes an installed console folder portable: copies in the Qt plug-ins it uses, every
# shared library they and the program need that the host does not provide, and the colour
# emoji font; points every run path at the folder and writes qt.conf, so that nothing is
# taken from a Qt on the host.
#   bundle.sh FOLDER QT_PLUGINS_DIR EMOJI_FONT   (run by `cmake --install ... --component bundle`)
#   bundle.sh --host-libraries                   prints the names of the libraries left to the host
set -euo pipefail

# What every desktop provides and must come from the host, as sonames (shell patterns).
# This is the one list: the bundle test checks the folder against it.
host_libraries=(
    # glibc: bound to the kernel and to the host's other libraries.
    'ld-linux-x86-64.so.*' 'libc.so.*' 'libm.so.*' 'libmvec.so.*' 'libdl.so.*' 'libpthread.so.*'
    'librt.so.*' 'libresolv.so.*' 'libutil.so.*' 'libanl.so.*' 'libnss_*.so.*'
    # The C++ runtime is not bundled either. The folder already needs glibc 2.35 or newer
    # (a host of 2022 or later), whose systems ship GCC 12's libstdc++ or newer; and a
    # bundled copy would shadow a newer one of the host's, which the host's own GL driver
    # (Mesa, through LLVM) may need.
    'libstdc++.so.*' 'libgcc_s.so.*'
    # OpenGL and EGL: the graphics driver's.
    'libGL.so.*' 'libEGL.so.*' 'libGLX.so.*' 'libGLdispatch.so.*' 'libOpenGL.so.*' 'libgbm.so.*' 'libdrm.so.*'
    # The display server's client libraries: X11, the xcb core (the xcb-util helpers
    # are bundled) and Wayland's, which the host's EGL driver links against itself.
    'libX11.so.*' 'libX11-xcb.so.*' 'libXau.so.*' 'libXdmcp.so.*' 'libXext.so.*' 'libXrender.so.*'
    'libXi.so.*' 'libSM.so.*' 'libICE.so.*' 'libxcb.so.*' 'libxcb-dri2.so.*' 'libxcb-dri3.so.*' 'libxcb-glx.so.*' 'libxcb-present.so.*'
    'libxcb-randr.so.*' 'libxcb-render.so.*' 'libxcb-shape.so.*' 'libxcb-shm.so.*' 'libxcb-sync.so.*'
    'libxcb-xfixes.so.*' 'libxcb-xinerama.so.*' 'libxcb-xinput.so.*' 'libxcb-xkb.so.*'
    'libwayland-client.so.*' 'libwayland-cursor.so.*' 'libwayland-egl.so.*'
    # Fonts: the host's configuration and rasteriser.
    'libfontconfig.so.*' 'libfreetype.so.*'
    # D-Bus: its library speaks to the host's bus daemon.
    'libdbus-1.so.*'
)

# The Qt plug-ins the console uses, relative to Qt's plug-in folder; a missing Wayland
# one is left out. The console loads no image files (PNG is built into Qt Gui), so
# no image-format plug-in is needed.
plugins=(
    platforms/libqxcb.so platforms/libqoffscreen.so
    platforms/libqwayland-egl.so platforms/libqwayland-generic.so
    wayland-shell-integration/libxdg-shell.so wayland-decoration-client/libbradient.so
    wayland-graphics-integration-client/libqt-plugin-wayland-egl.so
    platforminputcontexts/libcomposeplatforminputcontextplugin.so
    platforminputcontexts/libibusplatforminputcontextplugin.so
    # The Node.js installer download's TLS; the OpenSSL back end loads OpenSSL itself.
    tls/libqopensslbackend.so tls/libqcertonlybackend.so
)
# Loaded at run time by name, so no NEEDED entry leads to them.
loaded_by_name=(libssl.so.3 libcrypto.so.3)

if [ "${1:-}" = --host-libraries ]; then
    printf '%s\n' "${host_libraries[@]}"
    exit 0
fi
if [ $# -ne 3 ]; then
    sed -n '6,7p' "$0" >&2
    exit 2
fi
folder=$1 qt_plugins=$2 emoji_font=$3
command -v patchelf >/dev/null || { echo "bundle.sh: patchelf is missing (apt-get install patchelf)" >&2; exit 1; }

from_host() {
    local name=$1 pattern
    for pattern in "${host_libraries[@]}"; do
        # shellcheck disable=SC2053  # the pattern is meant to match
        [[ $name == $pattern ]] && return 0
    done
    return 1
}

rm -rf "$folder/lib" "$folder/plugins"
mkdir -p "$folder/lib" "$folder/plugins" "$folder/data/fonts"

# Objects to walk, by the file they come from: the program, the app library, the plug-ins
# and the libraries loaded by name.
walk=("$folder/velmora" "$folder/data/libapp.so")
declare -A bundled
for plugin in "${plugins[@]}"; do
    [ -f "$qt_plugins/$plugin" ] || continue
    mkdir -p "$folder/plugins/$(dirname "$plugin")"
    cp "$qt_plugins/$plugin" "$folder/plugins/$plugin"
    walk+=("$qt_plugins/$plugin")
done
bundle() {
    bundled[$1]=$2
    cp -L "$2" "$folder/lib/$1"
    chmod u+w "$folder/lib/$1"
    walk+=("$2")
}
for name in "${loaded_by_name[@]}"; do
    path=$(ldconfig -p | awk -v n="$name" '$1 == n && /x86-64/ && !found { print $NF; found = 1 }')
    [ -n "$path" ] || { echo "bundle.sh: $name is not installed" >&2; exit 1; }
    bundle "$name" "$path"
done

# Each object's direct needs, where the build machine's loader finds them; a library left
# to the host is not followed, as the host brings what that one needs.
while [ ${#walk[@]} -gt 0 ]; do
    object=${walk[0]}
    walk=("${walk[@]:1}")
    for name in $(patchelf --print-needed "$object"); do
        [ -n "${bundled[$name]:-}" ] && continue
        from_host "$name" && continue
        path=$(ldd "$object" | awk -v n="$name" '$1 == n && $2 == "=>" && $3 ~ /^\// { print $3 }')
        [ -n "$path" ] || { echo "bundle.sh: $name (needed by $object) not found" >&2; exit 1; }
        bundle "$name" "$path"
    done
done

# Run paths, relative to each object's own folder.
patchelf --set-rpath '$ORIGIN/lib' "$folder/velmora"
patchelf --set-rpath '$ORIGIN/../lib' "$folder/data/libapp.so"
for library in "$folder"/lib/*.so*; do patchelf --set-rpath '$ORIGIN' "$library"; done
for plugin in "$folder"/plugins/*/*.so; do patchelf --set-rpath '$ORIGIN/../../lib' "$plugin"; done

cp "$emoji_font" "$folder/data/fonts/"
# Paths are relative to this file's folder; Qt's built-in ones would name the host's Qt.
cat >"$folder/qt.conf" <<'EOF'
[Paths]
Prefix = .
Libraries = lib
Plugins = plugins
EOF

echo "Bundled libraries ($(ls "$folder/lib" | wc -l)):"
(cd "$folder/lib" && du -h -- * | sort -k2 | sed 's/^/    /')
echo "Qt plug-ins:"
(cd "$folder/plugins" && ls -- */* | sed 's/^/    /')
newest() { objdump -T "$folder"/velmora "$folder"/data/libapp.so "$folder"/lib/* "$folder"/plugins/*/* \
    | grep -o "$1[0-9.]*" | sort -uV | tail -1; }
echo "The host must provide: ${host_libraries[*]}"
echo "    at least $(newest GLIBC_) and $(newest GLIBCXX_) (GCC 12's libstdc++)"
echo "Folder: $(du -sh "$folder" | cut -f1) in $folder"
