// Sanitizer settings compiled into the sanitizer build, so that they hold
// also where a test starts the program with a cleaned environment. A
// setting in ASAN_OPTIONS or UBSAN_OPTIONS still overrides them.
//
// Every finding ends the process at once with exit code 99 and a report on
// standard error, which no test expects. The program's own loader order is
// not checked, so that a test may preload its fault injector.
extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "halt_on_error=1:abort_on_error=0:exitcode=99:detect_leaks=1:"
         "detect_stack_use_after_return=1:strict_string_checks=1:"
         "check_initialization_order=1:verify_asan_link_order=0:"
         "print_summary=1";
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:exitcode=99";
}

}  // extern "C"
