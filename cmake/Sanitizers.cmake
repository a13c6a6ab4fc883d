# Applies the chosen sanitizers to every target, JUCE included, so that instrumentation is complete.
#   QRV_SANITIZE="address;undefined"  AddressSanitizer + UndefinedBehaviorSanitizer
#   QRV_SANITIZE="thread"             ThreadSanitizer
# With QRV_BUILD_FUZZERS (clang only) every object is also built with libFuzzer's coverage
# instrumentation (-fsanitize=fuzzer-no-link), so one build serves the sanitizer test runs and
# the fuzz targets; only the fuzz executables link libFuzzer itself (see fuzz/CMakeLists.txt).
if(QRV_SANITIZE)
    string(REPLACE ";" "," _qrv_san "${QRV_SANITIZE}")
    set(_qrv_flags "-fsanitize=${_qrv_san} -fno-omit-frame-pointer -g")
    if("undefined" IN_LIST QRV_SANITIZE)
        string(APPEND _qrv_flags " -fno-sanitize-recover=undefined")
    endif()
    string(APPEND CMAKE_C_FLAGS " ${_qrv_flags}")
    string(APPEND CMAKE_CXX_FLAGS " ${_qrv_flags}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=${_qrv_san}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=${_qrv_san}")
    string(APPEND CMAKE_MODULE_LINKER_FLAGS " -fsanitize=${_qrv_san}")
    message(STATUS "Sanitizers: ${_qrv_san}")
endif()

if(QRV_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QRV_BUILD_FUZZERS needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    string(APPEND CMAKE_C_FLAGS " -fsanitize=fuzzer-no-link")
    string(APPEND CMAKE_CXX_FLAGS " -fsanitize=fuzzer-no-link")
    message(STATUS "libFuzzer coverage instrumentation on every target")
endif()
