# Applies the chosen sanitizers to every target, JUCE included, so that instrumentation is complete.
#   QRV_SANITIZE="address;undefined"  AddressSanitizer + UndefinedBehaviorSanitizer
#   QRV_SANITIZE="thread"             ThreadSanitizer
# With QRV_BUILD_FUZZERS (clang only) every object is also built with libFuzzer's coverage
# instrumentation (-fsanitize=fuzzer-no-link), so one build serves the sanitizer test runs and
# the fuzz targets; only the fuzz executables link libFuzzer itself (see fuzz/CMakeLists.txt).
if(QRV_SANITIZE)
    string(REPLACE ";" "," _qrv_san "${QRV_SANITIZE}")
    # -O1 (see the end of this block for JUCE's modules): the instrumented tests run faster and
    # the sanitizers still see what they look for; no sibling-call optimisation, so the reports'
    # stacks keep every frame.
    set(_qrv_flags "-fsanitize=${_qrv_san} -fno-omit-frame-pointer -fno-optimize-sibling-calls -g -O1")
    # UndefinedBehaviorSanitizer stays recoverable: its runtime suppressions (third-party code
    # only, tests/sanitizers/ubsan.supp) work only for recoverable checks. The test programs and
    # fuzz targets make every report fatal by default (halt_on_error, see
    # tests/support/AllocationGuard.cpp and fuzz/FuzzSupport.cpp), as scripts/test.sh does.
    string(APPEND CMAKE_C_FLAGS " ${_qrv_flags}")
    string(APPEND CMAKE_CXX_FLAGS " ${_qrv_flags}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=${_qrv_san}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=${_qrv_san}")
    string(APPEND CMAKE_MODULE_LINKER_FLAGS " -fsanitize=${_qrv_san}")
    message(STATUS "Sanitizers: ${_qrv_san}")

    # Instrumented Debug objects are large: GNU ld needs tens of minutes for the plug-in module,
    # lld (or gold) a few seconds.
    find_program(QRV_LLD NAMES ld.lld ld.lld-14)
    if(QRV_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(_qrv_linker lld)
    else()
        set(_qrv_linker gold)
    endif()
    foreach(_kind EXE SHARED MODULE)
        string(APPEND CMAKE_${_kind}_LINKER_FLAGS " -fuse-ld=${_qrv_linker}")
    endforeach()
    message(STATUS "Sanitizer builds link with ${_qrv_linker}")

    # clang links the sanitizer runtime into executables only; a plug-in module takes the
    # runtime's symbols from the host program when it is loaded. JUCE links plug-in modules
    # with --no-undefined, which would refuse that: lift it (after JUCE's option, hence deferred
    # to the end of the configuration) for the sanitizer builds only.
    function(_qrv_allow_runtime_symbols_in_modules)
        foreach(_target QRVHmx07_VST3 QRVHmx07_LV2)
            if(TARGET ${_target})
                target_link_options(${_target} PRIVATE "-Wl,-z,undefs")
            endif()
        endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _qrv_allow_runtime_symbols_in_modules)

    # JUCE's recommended flags put -O0 on every target in a Debug build, after the flags above:
    # append -O1 to them so it comes last. JUCE's own modules other than the signal-processing
    # ones stay at -O0: optimising them doubled the instrumented build's time (the GUI, graphics
    # and hosting modules alone took 19 of its 24 CPU-minutes) and the tests spend little time
    # in them. Source options come after the target's, so -O0 wins there.
    function(_qrv_optimise_sanitized_debug)
        target_compile_options(juce_recommended_config_flags INTERFACE "$<$<CONFIG:Debug>:-O1>")
        file(GLOB _juce_module_sources "${QRV_JUCE_MODULES_DIR}/*/*.cpp")
        list(FILTER _juce_module_sources EXCLUDE REGEX "/(juce_audio_basics|juce_dsp)/[^/]*$")
        set_property(SOURCE ${_juce_module_sources}
            DIRECTORY "${CMAKE_SOURCE_DIR}/source" "${CMAKE_SOURCE_DIR}/hosting"
            APPEND PROPERTY COMPILE_OPTIONS -O0)
    endfunction()
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _qrv_optimise_sanitized_debug)
endif()

if(QRV_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QRV_BUILD_FUZZERS needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    string(APPEND CMAKE_C_FLAGS " -fsanitize=fuzzer-no-link")
    string(APPEND CMAKE_CXX_FLAGS " -fsanitize=fuzzer-no-link")
    message(STATUS "libFuzzer coverage instrumentation on every target")
endif()
