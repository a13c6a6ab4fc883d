# Embeds files into a static library without juceaide: a small CMake script turns each file into
# a byte array and writes JUCE's usual BinaryData-style lookup functions.
function(qrv_add_binary_resources target namespace)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(out_cpp "${out_dir}/${namespace}.cpp")
    set(out_h "${out_dir}/${namespace}.h")
    add_custom_command(
        OUTPUT "${out_cpp}" "${out_h}"
        COMMAND ${CMAKE_COMMAND} "-DNAMESPACE=${namespace}" "-DOUT_CPP=${out_cpp}" "-DOUT_H=${out_h}"
                "-DFILES=${ARGN}" -P "${CMAKE_SOURCE_DIR}/cmake/GenerateBinaryResources.cmake"
        DEPENDS ${ARGN} "${CMAKE_SOURCE_DIR}/cmake/GenerateBinaryResources.cmake"
        COMMENT "Embedding resources for ${namespace}"
        VERBATIM)
    add_library(${target} STATIC "${out_cpp}" "${out_h}")
    target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
