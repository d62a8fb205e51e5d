#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build once, with MinGW-w64, into a cache
# outside the work tree: one folder per library, named by its version, so a new version is
# built beside the old one and a warm cache costs nothing. Sources are Debian's source
# packages; libvips is the prebuilt Windows DLL of an npm package. Prints the cache folder.
#
#   cmake/windows/third_party.sh            (ORVANE_WINDOWS_CACHE, default ~/.cache/orvane-windows)
#   cmake/windows/third_party.sh --warm     builds nothing: succeeds when every library is there
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export ORVANE_WINDOWS_CACHE=${ORVANE_WINDOWS_CACHE:-$HOME/.cache/orvane-windows}
CACHE=$ORVANE_WINDOWS_CACHE
JOBS=${ORVANE_WINDOWS_JOBS:-8}
TOOLCHAIN=$here/toolchain.cmake
HOST=x86_64-w64-mingw32

VIPS_NPM_VERSION=1.3.3   # libvips 8.18
LIBJPEG_TURBO=2.1.5
LIBPNG=1.6.39
PROTOBUF=3.21.12
OPENCV=4.6.0
EXPAT=2.5.0
EXIV2=0.27.6
LIBZIP=1.7.3
LIBRAW=0.20.2
HTTPLIB=0.11.4
GOOGLETEST=1.12.1
XXHASH=0.8.1

mkdir -p "$CACHE/sources"
log() { echo "windows third party: $*" >&2; }

# The source tree of Debian's source package `package` at upstream `version`, unpacked once.
source_tree() {
    local package=$1 version=$2 tree=$CACHE/sources/$1-$2
    if [ ! -d "$tree" ]; then
        local scratch=$CACHE/sources/.fetch-$package
        rm -rf "$scratch" && mkdir -p "$scratch"
        (cd "$scratch" && apt-get source -qq "$package=$(apt_version "$package" "$version")" > /dev/null)
        local unpacked
        unpacked=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d | head -1)
        mv "$unpacked" "$tree"
        rm -rf "$scratch"
    fi
    echo "$tree"
}

# The full Debian version of the source package whose upstream version is `version`.
apt_version() {
    apt-cache showsrc "$1" | awk -v up="$2" '/^Version:/ { v = $2; u = v; sub(/^[0-9]+:/, "", u);
        if (index(u, up) == 1) { print v; exit } }'
}

# Runs the build of `name` once; its prefix holds a stamp when it is complete.
built() { [ -f "$CACHE/$1/.complete" ]; }
finish() { touch "$CACHE/$1/.complete"; log "$1 ready"; }

cmake_build() {
    local name=$1 source=$2
    shift 2
    local work=$CACHE/sources/.build-$name
    rm -rf "$work" "${CACHE:?}/$name"
    nice -n 10 cmake -S "$source" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$CACHE/$name" \
        -DCMAKE_PREFIX_PATH="$CACHE/libjpeg-turbo-$LIBJPEG_TURBO;$CACHE/libpng-$LIBPNG;$CACHE/protobuf-$PROTOBUF;$CACHE/expat-$EXPAT" \
        -DBUILD_SHARED_LIBS=OFF "$@" > "$work.log" 2>&1 || { tail -30 "$work.log"; return 1; }
    nice -n 10 cmake --build "$work" -j "$JOBS" >> "$work.log" 2>&1 || { tail -30 "$work.log"; return 1; }
    cmake --install "$work" >> "$work.log" 2>&1
    rm -rf "$work" "$work.log"
}

libjpeg_turbo() {
    local name=libjpeg-turbo-$LIBJPEG_TURBO
    built "$name" && return
    cmake_build "$name" "$(source_tree libjpeg-turbo $LIBJPEG_TURBO)" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=ON \
        -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
    finish "$name"
}

libpng() {
    local name=libpng-$LIBPNG
    built "$name" && return
    cmake_build "$name" "$(source_tree libpng1.6 $LIBPNG)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    finish "$name"
}

protobuf() {
    local name=protobuf-$PROTOBUF
    built "$name" && return
    cmake_build "$name" "$(source_tree protobuf $PROTOBUF)/cmake" -Dprotobuf_BUILD_TESTS=OFF \
        -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_WITH_ZLIB=OFF
    finish "$name"
}

# OpenCV's core, image processing, codecs (JPEG, PNG and the formats it reads itself) and
# neural networks, the modules the program calls. Debian's source has no bundled
# libraries, so the network module's message formats are generated with Debian's protoc,
# of the same version as the protobuf built above.
opencv() {
    local name=opencv-$OPENCV
    built "$name" && return
    cmake_build "$name" "$(source_tree opencv $OPENCV)" -DBUILD_LIST=core,imgproc,imgcodecs,dnn \
        -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF \
        -DBUILD_ZLIB=OFF -DBUILD_JPEG=OFF -DBUILD_PNG=OFF -DBUILD_TIFF=OFF -DBUILD_WEBP=OFF \
        -DBUILD_OPENJPEG=OFF -DBUILD_JASPER=OFF -DBUILD_OPENEXR=OFF -DBUILD_PROTOBUF=OFF \
        -DWITH_PROTOBUF=ON -DPROTOBUF_UPDATE_FILES=ON -DProtobuf_PROTOC_EXECUTABLE=/usr/bin/protoc \
        -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF \
        -DWITH_IMGCODEC_HDR=ON -DWITH_IMGCODEC_SUNRASTER=ON -DWITH_IMGCODEC_PXM=ON -DWITH_IMGCODEC_PFM=ON \
        -DWITH_OPENMP=ON -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_LAPACK=OFF -DWITH_EIGEN=OFF \
        -DWITH_ADE=OFF -DWITH_QUIRC=OFF -DWITH_FFMPEG=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF \
        -DWITH_OBSRVR=OFF -DWITH_WIN32UI=OFF -DWITH_DIRECTX=OFF -DWITH_VTK=OFF -DWITH_GTK=OFF \
        -DOPENCV_GENERATE_PKGCONFIG=OFF -DZLIB_LIBRARY=/usr/$HOST/lib/libz.a \
        -DZLIB_INCLUDE_DIR=/usr/$HOST/include
    finish "$name"
}

expat() {
    local name=expat-$EXPAT
    built "$name" && return
    local tree
    tree=$(source_tree expat $EXPAT)
    # Debian's later fixes test XML_DTD against 1, which its own build defines and the
    # CMake configuration header leaves empty.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$tree/expat/expat_config.h.cmake"
    cmake_build "$name" "$tree/expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF
    finish "$name"
}

exiv2() {
    local name=exiv2-$EXIV2
    built "$name" && return
    cmake_build "$name" "$(source_tree exiv2 $EXIV2)" -DEXIV2_ENABLE_XMP=ON -DEXIV2_ENABLE_PNG=ON \
        -DEXIV2_ENABLE_NLS=OFF -DEXIV2_ENABLE_PRINTUCS2=OFF -DEXIV2_ENABLE_LENSDATA=ON \
        -DEXIV2_BUILD_SAMPLES=OFF -DEXIV2_BUILD_EXIV2_COMMAND=OFF -DEXIV2_BUILD_UNIT_TESTS=OFF \
        -DEXIV2_ENABLE_WIN_UNICODE=OFF -DEXIV2_ENABLE_BMFF=ON -DIconv_IS_BUILT_IN=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_Iconv=ON
    finish "$name"
}

libzip() {
    local name=libzip-$LIBZIP
    built "$name" && return
    cmake_build "$name" "$(source_tree libzip $LIBZIP)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
        -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF \
        -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOC=OFF
    finish "$name"
}

# LibRaw has no CMake project; its own MinGW makefile lists the sources. The thread-safe
# form, as on Linux: photos are decoded on many threads at once.
libraw() {
    local name=libraw-$LIBRAW
    built "$name" && return
    local tree
    tree=$(source_tree libraw $LIBRAW)
    rm -rf "${CACHE:?}/$name"
    local jpeg=$CACHE/libjpeg-turbo-$LIBJPEG_TURBO
    # Its rules build the single-threaded form only: the same rules without that switch.
    sed 's/ -DLIBRAW_NOTHREADS//' "$tree/Makefile.mingw" > "$tree/Makefile.mingw-r"
    (cd "$tree" && make -f Makefile.mingw-r clean > /dev/null 2>&1 || true
     nice -n 10 make -f Makefile.mingw-r -j "$JOBS" library CC=$HOST-gcc-posix CXX=$HOST-g++-posix \
        "CFLAGS=-O2 -I. -w -DUSE_JPEG -DUSE_ZLIB -I$jpeg/include" > /dev/null
     mkdir -p "$CACHE/$name/lib" "$CACHE/$name/include"
     cp lib/libraw.a "$CACHE/$name/lib/libraw_r.a"
     cp -r libraw "$CACHE/$name/include/")
    finish "$name"
}

libvips() {
    local name=libvips-npm-$VIPS_NPM_VERSION
    built "$name" && return
    local scratch=$CACHE/sources/.npm-vips
    rm -rf "$scratch" "${CACHE:?}/$name" && mkdir -p "$scratch" "$CACHE/$name"
    (cd "$scratch" && npm pack --silent "@img/sharp-libvips-win32-x64@$VIPS_NPM_VERSION" \
        "@img/sharp-libvips-dev@$VIPS_NPM_VERSION" > /dev/null)
    for tarball in "$scratch"/*.tgz; do tar -xzf "$tarball" -C "$scratch" && cp -r "$scratch/package/." "$CACHE/$name/"; rm -rf "$scratch/package"; done
    mkdir -p "$CACHE/$name/bin" && mv "$CACHE/$name"/lib/*.dll "$CACHE/$name/bin/"
    # Only libvips's and GLib's headers are offered: the package's copies of libjpeg's,
    # zlib's and the others' are of its own builds, not of the libraries linked here.
    mkdir -p "$CACHE/$name/bundled-headers"
    find "$CACHE/$name/include" -mindepth 1 -maxdepth 1 ! -name vips ! -name glib-2.0 \
        -exec mv -t "$CACHE/$name/bundled-headers" {} +
    rm -rf "$scratch"
    finish "$name"
}

httplib() {
    local name=cpp-httplib-$HTTPLIB
    built "$name" && return
    mkdir -p "$CACHE/$name/include"
    cp "$(source_tree cpp-httplib $HTTPLIB)/httplib.h" "$CACHE/$name/include/"
    finish "$name"
}

googletest() {
    local name=googletest-$GOOGLETEST
    built "$name" && return
    cmake_build "$name" "$(source_tree googletest $GOOGLETEST)" -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
    finish "$name"
}

# Boost.JSON (built from its headers) and RapidJSON are header-only and the same for every
# platform: the system's headers are used as they are.
headers() {
    local name=headers-boost-rapidjson
    built "$name" && return
    mkdir -p "$CACHE/$name/include"
    ln -sfn /usr/include/boost "$CACHE/$name/include/boost"
    ln -sfn /usr/include/rapidjson "$CACHE/$name/include/rapidjson"
    finish "$name"
}

# xxHash is used header-only (every function inlined), from the system's header.
xxhash() {
    local name=xxhash-$XXHASH
    built "$name" && return
    mkdir -p "$CACHE/$name/include"
    ln -sfn /usr/include/xxhash.h "$CACHE/$name/include/xxhash.h"
    finish "$name"
}

LIBRARIES=("libjpeg-turbo-$LIBJPEG_TURBO" "libpng-$LIBPNG" "protobuf-$PROTOBUF" "opencv-$OPENCV" "expat-$EXPAT"
  "exiv2-$EXIV2" "libzip-$LIBZIP" "libraw-$LIBRAW" "libvips-npm-$VIPS_NPM_VERSION" "cpp-httplib-$HTTPLIB"
  "googletest-$GOOGLETEST" headers-boost-rapidjson "xxhash-$XXHASH")
if [ "${1:-}" = --warm ]; then
    for library in "${LIBRARIES[@]}"; do built "$library" || exit 1; done
    exit 0
fi

libjpeg_turbo
libpng
protobuf
opencv
expat
exiv2
libzip
libraw
libvips
httplib
googletest
headers
xxhash

# What the Windows build is configured with.
cat > "$CACHE/prefixes.cmake" <<CMAKE
set(ORVANE_WINDOWS_PREFIXES
  $CACHE/libjpeg-turbo-$LIBJPEG_TURBO $CACHE/libpng-$LIBPNG $CACHE/protobuf-$PROTOBUF
  $CACHE/opencv-$OPENCV $CACHE/expat-$EXPAT $CACHE/exiv2-$EXIV2 $CACHE/libzip-$LIBZIP
  $CACHE/googletest-$GOOGLETEST)
set(ORVANE_WINDOWS_LIBRAW $CACHE/libraw-$LIBRAW)
set(ORVANE_WINDOWS_VIPS $CACHE/libvips-npm-$VIPS_NPM_VERSION)
set(ORVANE_WINDOWS_HTTPLIB $CACHE/cpp-httplib-$HTTPLIB/include)
set(ORVANE_WINDOWS_HEADERS $CACHE/headers-boost-rapidjson/include)
set(ORVANE_WINDOWS_XXHASH $CACHE/xxhash-$XXHASH/include)
CMAKE
echo "$CACHE"
