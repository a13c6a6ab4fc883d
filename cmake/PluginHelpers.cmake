# After linking, JUCE runs helper programs that load the fresh plug-in and ask it to describe
# itself: the VST3 helper writes moduleinfo.json, the LV2 helper the bundle's Turtle files. JUCE
# builds both from its own sources here (Debian's prebuilt LV2 helper needs a newer C library
# than Debian 12 has; we include JUCE's CMake API directly and never import it).
#
# Loading the plug-in creates its processor, and the processor creates the user preset folder
# under the home folder. Building must leave the builder's home alone: each helper gets
# cmake/ScratchHome.cpp linked in, which points HOME and the XDG folders into the build tree
# before the helper's main() runs. Call after juce_add_plugin, which defines the helpers.
function(qrv_run_plugin_helpers_in_scratch_home)
    foreach(helper juce_vst3_helper juce_lv2_helper)
        if(TARGET ${helper})
            target_sources(${helper} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/ScratchHome.cpp")
            target_compile_definitions(${helper} PRIVATE
                QRV_SCRATCH_HOME="${CMAKE_BINARY_DIR}/plugin-helper-home/${helper}")
        endif()
    endforeach()
endfunction()
