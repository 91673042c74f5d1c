# A server table asks the random-number library beside the program at Init.
add_dependencies(fuzz_common_userprocesspackets bridgecalls)
