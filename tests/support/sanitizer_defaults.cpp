// The crash tests check that the program's own handlers of SIGSEGV and SIGBUS
// put the terminal back, so under AddressSanitizer those signals are left to
// them however the tests are started. ASAN_OPTIONS, where it is set, still
// has the last word.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0";
}
