# The Windows build's libraries: built once by cmake/windows/third_party.sh into its cache
# (ORVANE_WINDOWS_CACHE), which writes prefixes.cmake there. Each is offered under the
# target name the Linux build finds it by, so the source folders link the same names.
if(NOT DEFINED ENV{ORVANE_WINDOWS_CACHE})
  message(FATAL_ERROR "ORVANE_WINDOWS_CACHE is not set: configure through 'make windows'")
endif()
include($ENV{ORVANE_WINDOWS_CACHE}/prefixes.cmake)
list(APPEND CMAKE_PREFIX_PATH ${ORVANE_WINDOWS_PREFIXES})

enable_language(RC)  # the program's icon (packaging/windows)

# Windows 10 and later; Unicode system calls.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
# The C++ runtime is linked in; the threads and OpenMP (OpenCV's parallel loops) are
# MinGW's DLLs, shipped beside the programs.
add_link_options(-static-libgcc -static-libstdc++ -fopenmp)
set(ORVANE_WINDOWS_DLLS)
foreach(runtime libwinpthread-1.dll libgcc_s_seh-1.dll libgomp-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND ORVANE_WINDOWS_DLLS ${runtime_path})
endforeach()

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
set(ZLIB_LIBRARY /usr/${ORVANE_MINGW}/lib/libz.a CACHE FILEPATH "zlib, linked in")
find_package(ZLIB REQUIRED)
find_package(Protobuf REQUIRED CONFIG)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs dnn)
find_package(JPEG REQUIRED)
find_package(exiv2 REQUIRED CONFIG)
find_package(libzip REQUIRED CONFIG)
find_package(GTest REQUIRED CONFIG)

# Boost.JSON from its headers, compiled once here.
add_library(orvane_boost_json STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_json.cpp)
target_include_directories(orvane_boost_json SYSTEM PUBLIC ${ORVANE_WINDOWS_HEADERS})
target_link_libraries(orvane_boost_json PUBLIC bcrypt)  # Boost.UUID's random source
add_library(Boost::json ALIAS orvane_boost_json)
set(RAPIDJSON_INCLUDE_DIR ${ORVANE_WINDOWS_HEADERS})

add_library(PkgConfig::XXHASH INTERFACE IMPORTED)
target_include_directories(PkgConfig::XXHASH SYSTEM INTERFACE ${ORVANE_WINDOWS_XXHASH})
target_compile_definitions(PkgConfig::XXHASH INTERFACE XXH_INLINE_ALL)

add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${ORVANE_WINDOWS_HTTPLIB})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)

add_library(PkgConfig::TURBOJPEG INTERFACE IMPORTED)
target_include_directories(PkgConfig::TURBOJPEG SYSTEM INTERFACE ${JPEG_INCLUDE_DIRS})
target_link_libraries(PkgConfig::TURBOJPEG INTERFACE ${JPEG_INCLUDE_DIRS}/../lib/libturbojpeg.a)

# An imported library of its own, so that the linker meets libjpeg after it.
add_library(PkgConfig::LIBRAW STATIC IMPORTED)
set_target_properties(PkgConfig::LIBRAW PROPERTIES IMPORTED_LOCATION ${ORVANE_WINDOWS_LIBRAW}/lib/libraw_r.a)
target_include_directories(PkgConfig::LIBRAW SYSTEM INTERFACE ${ORVANE_WINDOWS_LIBRAW}/include)
target_compile_definitions(PkgConfig::LIBRAW INTERFACE LIBRAW_NODLL)
target_link_libraries(PkgConfig::LIBRAW INTERFACE JPEG::JPEG ZLIB::ZLIB ws2_32)

add_library(PkgConfig::EXIV2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::EXIV2 INTERFACE exiv2lib)

add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBZIP INTERFACE libzip::zip)

# libvips is the npm package's DLL (C functions, GLib's among them); its C++ layer is
# compiled here from the package's own sources, with this compiler.
file(GLOB vips_cpp_sources ${ORVANE_WINDOWS_VIPS}/cplusplus/V*.cpp)  # VImage.cpp includes the operators
add_library(orvane_vips_cpp STATIC ${vips_cpp_sources})
target_include_directories(orvane_vips_cpp SYSTEM PUBLIC ${ORVANE_WINDOWS_VIPS}/include
  ${ORVANE_WINDOWS_VIPS}/include/glib-2.0 ${ORVANE_WINDOWS_VIPS}/lib/glib-2.0/include)
target_compile_options(orvane_vips_cpp PRIVATE -w)
target_link_libraries(orvane_vips_cpp PUBLIC ${ORVANE_WINDOWS_VIPS}/bin/libvips-42.dll)
add_library(PkgConfig::VIPS ALIAS orvane_vips_cpp)
list(APPEND ORVANE_WINDOWS_DLLS ${ORVANE_WINDOWS_VIPS}/bin/libvips-42.dll)
