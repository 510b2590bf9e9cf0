# Compiles our patched copy of JUCE's VST3 wrapper into the VST3 plug-in instead of the original.
#
# JUCE adds the wrapper to a plug-in's VST3 target through the INTERFACE_SOURCES of
# juce::juce_audio_plugin_client_VST3, whose only source that builds anything for VST3 is
# juce_audio_plugin_client_VST3.cpp (it includes VST3/juce_VST3_Wrapper.cpp). That entry is
# replaced by the patched wrapper, generated at build time from the installed JUCE and
# cmake/juce-patches/juce_VST3_Wrapper.patch. The patched wrapper includes a patched copy of
# juce_audio_processors/format_types/juce_VST3Common.h (juce_VST3Common.patch) generated beside it.
# Only the plug-in client changes: hosts built on juce_audio_processors (our test host) keep JUCE's
# own code.
#
# Call from the directory that creates the plug-in's VST3 target (the generated file must be
# produced in the directory of the target that compiles it).

function(tonquill_use_patched_juce_vst3_wrapper)
  find_program(TONQUILL_PATCH_EXECUTABLE patch REQUIRED)

  get_target_property(modules_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
  get_target_property(client_target juce::juce_audio_plugin_client_VST3 ALIASED_TARGET)

  set(patches_dir "${PROJECT_SOURCE_DIR}/cmake/juce-patches")
  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/juce-patched")
  set(original_entry "${modules_dir}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

  # The module sources we patch (paths below the modules folder), and their patches.
  set(wrapper juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
  set(files ${wrapper} juce_audio_processors/format_types/juce_VST3Common.h)
  set(patch_files "${patches_dir}/juce_VST3_Wrapper.patch" "${patches_dir}/juce_VST3Common.patch")

  set(originals "")
  set(outputs "")

  foreach(relative IN LISTS files)
    list(APPEND originals "${modules_dir}/${relative}")
    list(APPEND outputs "${output_dir}/${relative}")
  endforeach()

  string(REPLACE ";" "|" files_arg "${files}")
  string(REPLACE ";" "|" patch_files_arg "${patch_files}")

  get_target_property(sources ${client_target} INTERFACE_SOURCES)
  list(FIND sources "${original_entry}" entry_index)

  if(entry_index EQUAL -1)
    message(FATAL_ERROR "${client_target} no longer compiles ${original_entry}: "
                        "cmake/JucePatches.cmake is made for JUCE 7.0.5")
  endif()

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}"
            "-DMODULES_DIR=${modules_dir}"
            "-DFILES=${files_arg}"
            "-DPATCH_FILES=${patch_files_arg}"
            "-DOUTPUT_DIR=${output_dir}"
            "-DPATCH_EXECUTABLE=${TONQUILL_PATCH_EXECUTABLE}"
            -P "${patches_dir}/ApplyPatch.cmake"
    DEPENDS ${patch_files}
            "${patches_dir}/ApplyPatch.cmake"
            ${originals}
    COMMENT "Patching JUCE's VST3 wrapper and juce_VST3Common.h"
    VERBATIM)

  list(REMOVE_AT sources ${entry_index})
  list(INSERT sources ${entry_index} "${output_dir}/${wrapper}")
  set_property(TARGET ${client_target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
