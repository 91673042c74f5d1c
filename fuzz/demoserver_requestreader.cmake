# The demo server's code is the static library demoserver_core; "demoserver" is
# its program, which a fuzz target cannot link.
set_property(TARGET fuzz_demoserver_requestreader PROPERTY LINK_LIBRARIES demoserver_core)
