# Every external dependency is found here; a missing one stops the configure
# step with a message that names the Debian package to install.
macro(vorn_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} was not found. Install it with: bash scripts/install-deps.sh (Debian package ${package})")
  endif()
endmacro()

find_package(Threads REQUIRED)

find_package(Qt5 5.15 QUIET COMPONENTS Core Gui Widgets)
vorn_require(Qt5_FOUND "Qt 5.15 (Core, Gui, Widgets)" qtbase5-dev)

find_package(Boost 1.74 QUIET COMPONENTS thread system chrono)
vorn_require(Boost_FOUND "Boost 1.74 (thread, system, chrono)" "libboost-thread1.74-dev libboost-system1.74-dev libboost-chrono1.74-dev")

find_package(Protobuf 3.21 QUIET)
vorn_require(Protobuf_FOUND "Protocol Buffers 3.21 with protoc" "libprotobuf-dev protobuf-compiler")
if(NOT Protobuf_PROTOC_EXECUTABLE)
  message(FATAL_ERROR "protoc was not found. Install it with: bash scripts/install-deps.sh (Debian package protobuf-compiler)")
endif()

find_package(PkgConfig QUIET)
vorn_require(PKG_CONFIG_FOUND "pkg-config" pkg-config)
# pkg-config gives the version and the folders. The imported target is made
# here, not by pkg_check_modules: Debian's libzmq.pc brings the compile flags
# of its private requirements (an -isystem folder of Kerberos among them),
# which a first configure puts among the include folders and a later one
# among the compile options, so every target that uses libzmq would rebuild
# after a second configure. libzmq's own header needs none of them.
pkg_check_modules(ZMQ QUIET libzmq>=4.3)
vorn_require(ZMQ_FOUND "libzmq 4.3" libzmq3-dev)
find_path(VORN_ZMQ_INCLUDE_DIR zmq.h HINTS ${ZMQ_INCLUDEDIR})
find_library(VORN_ZMQ_LIBRARY zmq HINTS ${ZMQ_LIBDIR})
if(NOT VORN_ZMQ_INCLUDE_DIR OR NOT VORN_ZMQ_LIBRARY)
  vorn_require(FALSE "libzmq's header and library" libzmq3-dev)
endif()
add_library(Vorn::zmq UNKNOWN IMPORTED)
set_target_properties(Vorn::zmq PROPERTIES
  IMPORTED_LOCATION "${VORN_ZMQ_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VORN_ZMQ_INCLUDE_DIR}")

find_package(OpenSSL 3.0 QUIET COMPONENTS Crypto)
vorn_require(OpenSSL_FOUND "OpenSSL 3 libcrypto" libssl-dev)

find_package(ZLIB QUIET)
vorn_require(ZLIB_FOUND "zlib" zlib1g-dev)

find_package(Eigen3 3.4 QUIET NO_MODULE)
vorn_require(Eigen3_FOUND "Eigen 3.4" libeigen3-dev)

find_package(GTest QUIET)
vorn_require(GTest_FOUND "GoogleTest and GoogleMock" "libgtest-dev libgmock-dev")
include(GoogleTest)

if(VORN_BUILD_BENCH)
  find_package(benchmark QUIET)
  vorn_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
endif()

# Python 3 from Debian (with numpy and scipy) for cross-checks.
# Tests that need it skip themselves when a module is missing.
set(VORN_PYTHON3 /usr/bin/python3 CACHE FILEPATH "Python 3 interpreter with Debian's numpy and scipy")
