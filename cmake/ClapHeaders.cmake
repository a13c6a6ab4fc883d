# The CLAP 1.1.1 headers, unpacked by scripts/setup.sh from Debian trixie's dpf-source package
# (headers only, MIT). Sources include them as <clap/entry.h>, <clap/ext/params.h>, ...

set(QRV_CLAP_INCLUDE_DIR "${CMAKE_SOURCE_DIR}/.deps/clap/include" CACHE PATH "Folder holding the clap/ header folder")

if(NOT EXISTS "${QRV_CLAP_INCLUDE_DIR}/clap/entry.h")
    message(FATAL_ERROR "CLAP headers not found under ${QRV_CLAP_INCLUDE_DIR}; run scripts/setup.sh first")
endif()

file(STRINGS "${QRV_CLAP_INCLUDE_DIR}/clap/version.h" _qrv_clap_version REGEX "define CLAP_VERSION_(MAJOR|MINOR|REVISION) ")
string(REGEX MATCHALL "\\)[0-9]+\\)" _qrv_clap_parts "${_qrv_clap_version}")
string(REGEX REPLACE "[^0-9;]" "" _qrv_clap_parts "${_qrv_clap_parts}")
string(REPLACE ";" "." QRV_CLAP_VERSION "${_qrv_clap_parts}")
message(STATUS "CLAP ${QRV_CLAP_VERSION} headers from ${QRV_CLAP_INCLUDE_DIR}")

if(NOT TARGET qrv_clap_headers)
    add_library(qrv_clap_headers INTERFACE)
    # SYSTEM: the headers are C and not ours; our warning flags stay on our own code.
    target_include_directories(qrv_clap_headers SYSTEM INTERFACE "${QRV_CLAP_INCLUDE_DIR}")
endif()
