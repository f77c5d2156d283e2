// Linked into every program of the sanitizer, thread sanitizer and fuzz builds: a sanitizer's
// report ends the program with status 86, which no run of hazbox gives (0 normal end, 1 stop
// code, 2 error).
extern "C" const char* __asan_default_options() { return "exitcode=86"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=86:print_stacktrace=1"; }
extern "C" const char* __tsan_default_options() { return "exitcode=86:halt_on_error=1"; }
