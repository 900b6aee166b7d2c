#!/usr/bin/env bash
# Builds the Debian package of the service, domivo_<version>_<arch>.deb:
#
#   scripts/package.sh [<build tree> [<output folder>]]     (defaults: build/ and the checkout's root)
#
# It builds what the tree installs (configuring a release tree first when there is none), installs it
# with the prefix /usr into a staging folder, adds the systemd unit and the configuration (from
# packaging/, with the package's paths), the maintainer scripts and metadata of packaging/debian/, takes
# the libraries' dependencies from dpkg-shlibdeps and packs with dpkg-deb. The version is the first line
# of VERSION. Prints the package's path. Needs dpkg-dev (dpkg-shlibdeps); runs without root.
set -euo pipefail
umask 022
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build}")
out=$(realpath -m "${2:-$top}")

version=$(head -n 1 "$top/VERSION")
arch=$(dpkg --print-architecture)
deb="$out/domivo_${version}_${arch}.deb"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -G Ninja -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$build" -j"${DOMIVO_JOBS:-4}" --target domivo_installed >&2

stage=$(mktemp -d "${TMPDIR:-/tmp}/domivo-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
# The layout dpkg-shlibdeps expects: debian/control naming the package, its files in debian/domivo.
root="$stage/debian/domivo"
mkdir -p "$root"
printf 'Source: domivo\n\nPackage: domivo\nArchitecture: any\n' > "$stage/debian/control"
DESTDIR="$root" cmake --install "$build" --prefix /usr >&2

# The package's executable lives in /usr/lib/domivo, not in /usr/local as for an installation by hand.
sed -e 's|/usr/local/lib/domivo|/usr/lib/domivo|g' \
    -e 's|^# The Domivo home server as a systemd service\..*|# The Domivo home server as a systemd service, installed by the domivo package.|' \
    -e '/^# (see "Installing the service" in README.md)\.$/d' \
    "$top/packaging/domivo.service" > "$stage/domivo.service"
install -D -m 0644 "$stage/domivo.service" "$root/lib/systemd/system/domivo.service"
sed -e 's|^installDir=.*|installDir=/usr/lib/domivo|' "$top/packaging/conf.txt.example" > "$stage/conf.txt"
install -D -m 0644 "$stage/conf.txt" "$root/etc/domivo/conf.txt"

# The changelog's date is the last commit's, so that the same checkout gives the same package.
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
doc="$root/usr/share/doc/domivo"
install -D -m 0644 "$top/packaging/debian/copyright" "$doc/copyright"
sed -e "s|@VERSION@|$version|g" -e "s|@DATE@|$(date -R -u -d "@$SOURCE_DATE_EPOCH")|" \
    "$top/packaging/debian/changelog" | gzip -9n > "$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

# dpkg-shlibdeps finds the package's root by its DEBIAN folder.
mkdir -m 0755 "$root/DEBIAN"
elves=()
while IFS= read -r -d '' file; do
  if [ "$(head -c 4 "$stage/$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; then elves+=("-e$file"); fi
done < <(cd "$stage" && find debian/domivo -type f -perm -u+x -print0)
shlibs=$(cd "$stage" && dpkg-shlibdeps -O "${elves[@]}")
shlibs=${shlibs#shlibs:Depends=}
if [ -z "$shlibs" ]; then
  echo "package.sh: dpkg-shlibdeps named no library of ${elves[*]}" >&2
  exit 1
fi

size=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f 1)
# The conffiles, all in etc/, are left out of md5sums, as dpkg keeps their sums itself.
(cd "$root" && find . \( -path ./DEBIAN -o -path ./etc \) -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
   xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/md5sums"
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@INSTALLED_SIZE@|$size|" \
    -e "s|@SHLIBS_DEPENDS@|$shlibs|" "$top/packaging/debian/control" > "$root/DEBIAN/control"
install -m 0644 "$top/packaging/debian/conffiles" "$root/DEBIAN/conffiles"
for script in postinst prerm postrm; do
  install -m 0755 "$top/packaging/debian/$script" "$root/DEBIAN/$script"
done

mkdir -p "$out"
dpkg-deb --root-owner-group --build "$root" "$deb" >&2
echo "$deb"
