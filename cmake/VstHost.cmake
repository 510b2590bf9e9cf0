# A console program that hosts the built VST3 bundle through JUCE's VST3 hosting (the host tests
# and the window bench): JUCE's hosting settings, the folder the bundle is built into, and the
# bundle built first, since it is loaded at run time.
function(tonquill_vst3_host target)
  target_compile_definitions(${target} PRIVATE
      JUCE_PLUGINHOST_VST3=1
      JUCE_WEB_BROWSER=0
      JUCE_USE_CURL=0
      JUCE_MODAL_LOOPS_PERMITTED=1
      JUCE_DISPLAY_SPLASH_SCREEN=0
      JUCE_REPORT_APP_USAGE=0
      TONQUILL_VST3_BINARY_DIR="$<TARGET_FILE_DIR:Tonquill_VST3>")

  target_link_libraries(${target} PRIVATE
      juce::juce_audio_processors
      juce::juce_recommended_config_flags)

  add_dependencies(${target} Tonquill_VST3)
endfunction()
