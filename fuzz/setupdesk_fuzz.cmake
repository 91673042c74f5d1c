# The installer's code is the static library setupdesk_core; "setupdesk" is
# its program, which a fuzz target cannot link.
foreach(target fuzz_setupdesk_gamepackages fuzz_setupdesk_keycode fuzz_setupdesk_playerform)
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES setupdesk_core)
endforeach()
