# Precompiled headers: JUCE's module headers and GoogleTest's are most of what a test source
# parses. Each target gets its own, compiled with its own flags and its JUCE build's
# configuration. Building one takes about 20 s (Release, gcc), and each source that uses it
# compiles about 2.5 s faster: the unit tests (20 sources) and the host-level tests (12) gain;
# the tools, with 1 to 7 light sources each, lost time with one (qrv-demo 13 -> 28 s,
# qrv-measure 29 -> 31 s) and go without.
#
# qrv_precompile_headers(<target> PLUGIN|HOST [GTEST])
#   PLUGIN  the target compiles against the plug-in's JUCE build (qrv_use_juce_of ... QRVHmx07)
#   HOST    the target compiles against the hosting JUCE build (qrv_use_juce_of ... qrv_host)
#   GTEST   the target's sources are GoogleTest tests
set(QRV_PCH_PLUGIN_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_dsp/juce_dsp.h>)
set(QRV_PCH_HOST_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>)

function(qrv_precompile_headers target build)
    cmake_parse_arguments(PARSE_ARGV 2 _pch "GTEST" "" "")
    set(headers ${QRV_PCH_${build}_HEADERS})
    if(NOT headers)
        message(FATAL_ERROR "qrv_precompile_headers: unknown JUCE build '${build}' (PLUGIN or HOST)")
    endif()
    if(_pch_GTEST)
        list(APPEND headers <gtest/gtest.h>)
    endif()
    list(APPEND headers <cmath> <vector> <memory> <algorithm>)
    target_precompile_headers(${target} PRIVATE ${headers})
    # clang stamps the header's build time into it, which would keep ccache from reusing results
    # compiled against it (see CompilerCache.cmake).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    endif()
endfunction()
