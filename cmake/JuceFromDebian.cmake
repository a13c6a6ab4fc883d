# Brings in JUCE 8 from the Debian "trixie" packages unpacked by scripts/setup.sh.
#
# The package's JUCEConfig.cmake hard-codes /usr paths (and would pick up a system-wide JUCE 7),
# and its prebuilt juceaide needs a newer glibc than Debian 12 has. So we include JUCE's own
# CMake API files directly and declare juceaide as a tool that fails loudly if anything calls it.
# On Linux juceaide is only needed for juce_generate_juce_header, juce_add_binary_data and
# web-browser plug-ins, none of which this project uses.

set(QRV_JUCE_ROOT "${CMAKE_SOURCE_DIR}/.deps/juce" CACHE PATH "Folder the JUCE 8 Debian packages were unpacked into")

file(GLOB _qrv_juce_cmake_dirs "${QRV_JUCE_ROOT}/usr/lib/*/cmake/JUCE-8.0.*")
list(LENGTH _qrv_juce_cmake_dirs _qrv_n)
if(NOT _qrv_n EQUAL 1)
    message(FATAL_ERROR "JUCE 8 CMake files not found under ${QRV_JUCE_ROOT}; run scripts/setup.sh first")
endif()
list(GET _qrv_juce_cmake_dirs 0 QRV_JUCE_CMAKE_DIR)
set(QRV_JUCE_MODULES_DIR "${QRV_JUCE_ROOT}/usr/share/juce/modules")

file(STRINGS "${QRV_JUCE_MODULES_DIR}/juce_core/juce_core.h" _qrv_juce_version REGEX "^[ \t]*version:")
if(NOT _qrv_juce_version MATCHES "8\\.0\\.[0-9]+")
    message(FATAL_ERROR "Expected JUCE 8.0.x modules in ${QRV_JUCE_MODULES_DIR}, found: ${_qrv_juce_version}")
endif()
string(REGEX MATCH "8\\.0\\.[0-9]+" QRV_JUCE_VERSION "${_qrv_juce_version}")
message(STATUS "JUCE ${QRV_JUCE_VERSION} from ${QRV_JUCE_ROOT}")

if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED GLOBAL)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${CMAKE_SOURCE_DIR}/cmake/juceaide-unavailable.sh")
endif()

set(JUCE_MODULES_DIR "${QRV_JUCE_MODULES_DIR}" CACHE INTERNAL "The path to JUCE modules")
include("${QRV_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${QRV_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

# Only the modules this project uses.
foreach(_m juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
           juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
           juce_audio_utils juce_audio_plugin_client juce_dsp)
    juce_add_module("${QRV_JUCE_MODULES_DIR}/${_m}" ALIAS_NAMESPACE juce)
endforeach()

# Debian strips JUCE's bundled zlib/libpng/libjpeg/FLAC/Ogg: use the system libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRV_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg freetype2 fontconfig)

add_library(qrv_juce_config INTERFACE)
target_compile_definitions(qrv_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_JACK=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(qrv_juce_config INTERFACE PkgConfig::QRV_SYSLIBS)

# Lets a plain target (tests, tools) compile against the JUCE build of `juce_target`:
# same module include paths and configuration macros, JUCE objects linked from that library.
function(qrv_use_juce_of target juce_target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${juce_target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:${juce_target},COMPILE_DEFINITIONS>,EXCLUDE,JUCE_SHARED_CODE>)
    target_link_libraries(${target} PRIVATE ${juce_target})
endfunction()
