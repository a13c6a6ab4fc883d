# Compiles through ccache when it is installed. The cache is keyed on paths relative to the
# source folder (CCACHE_BASEDIR) and ignores the build folder's own path (CCACHE_NOHASHDIR), so a
# second clone, or the same clone built in another folder, reuses a warm cache. The sloppiness
# lets ccache cache the translation units that use a precompiled header (its own manual's
# conditions: pch_defines and time_macros, and clang's PCH timestamp off, see
# PrecompiledHeaders.cmake); include files are still hashed by content.
find_program(QRV_CCACHE ccache)
if(QRV_CCACHE)
    set(_qrv_ccache_launcher env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=true"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${QRV_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_qrv_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_qrv_ccache_launcher})
endif()
