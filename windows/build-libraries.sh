#!/usr/bin/env bash
# Builds the workbook libraries for 64-bit Windows (MinGW-w64) from Debian's
# own source packages, as static libraries, into PREFIX: expat, minizip
# (from zlib's sources) and libxlsxwriter. zlib itself comes built, from
# Debian's libz-mingw-w64-dev.
#
#   windows/build-libraries.sh PREFIX
#
# Needs a deb-src line for the archive (apt-get source) and dpkg-dev. The
# result is kept: a PREFIX that holds a finished build is left as it is.
set -euo pipefail
prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
top="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
stamp="$prefix/.built"
[ -f "$stamp" ] && exit 0

cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
sources="$prefix/sources"
rm -rf "$sources"
mkdir -p "$sources" "$prefix/include/minizip" "$prefix/lib"
cd "$sources"
# apt-get source runs as the _apt user where it can; the folder is ours.
chmod a+rwx "$sources"
apt-get source -qq expat zlib libxlsxwriter >/dev/null 2>&1 || apt-get source expat zlib libxlsxwriter
expat_source="$(find "$sources" -maxdepth 1 -type d -name 'expat-*' | head -n 1)"
zlib_source="$(find "$sources" -maxdepth 1 -type d -name 'zlib-*' | head -n 1)"
xlsxwriter_source="$(find "$sources" -maxdepth 1 -type d -name 'libxlsxwriter*' | head -n 1)"

# expat: its CMake build, static, without its tools.
expat_cmake="$expat_source"
[ -f "$expat_cmake/CMakeLists.txt" ] || expat_cmake="$expat_source/expat"
cmake -S "$expat_cmake" -B "$sources/expat-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=OFF >/dev/null
cmake --build "$sources/expat-build" -j 4 >/dev/null
cmake --install "$sources/expat-build" >/dev/null

# minizip: the zip and unzip sources of zlib's contrib folder.
minizip="$zlib_source/contrib/minizip"
objects=()
for file in ioapi unzip zip iowin32; do
  "$cc" -O2 -c "$minizip/$file.c" -o "$sources/$file.o"
  objects+=("$sources/$file.o")
done
"$ar" rcs "$prefix/lib/libminizip.a" "${objects[@]}"
cp "$minizip"/{ioapi.h,unzip.h,zip.h,iowin32.h} "$prefix/include/minizip/"
# libxlsxwriter's search for minizip reads zlib's version beside it.
cp /usr/x86_64-w64-mingw32/include/{zlib.h,zconf.h} "$prefix/include/"

# libxlsxwriter: its CMake build, static, on the minizip above.
cmake -S "$xlsxwriter_source" -B "$sources/xlsxwriter-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=ON \
  -DMINIZIP_INCLUDE_DIR="$prefix/include" -DMINIZIP_LIBRARY="$prefix/lib/libminizip.a" \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF >/dev/null
cmake --build "$sources/xlsxwriter-build" -j 4 >/dev/null
cmake --install "$sources/xlsxwriter-build" >/dev/null

rm -rf "$sources"
touch "$stamp"
