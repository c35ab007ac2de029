// A fault planted into the sanitizer build's program, to show that its
// sanitizers catch a finding and end the run by the settings compiled into
// it, although the tests start it with a cleaned environment. Preloaded
// (LD_PRELOAD) and built with the sanitizers like the program; at start-up
// it commits the fault FILSIFT_PLANT names, then says on standard error that
// it went on, which a halted run never gets to.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile int sink;
void* volatile forgotten;

__attribute__((constructor)) void Plant() {
  const char* kind = getenv("FILSIFT_PLANT");
  if (kind == nullptr) return;
  volatile size_t size = 8;
  if (strcmp(kind, "heap-overflow") == 0) {
    char* volatile p = static_cast<char*>(malloc(size));
    sink = p[size];  // one past the end
    free(p);
  } else if (strcmp(kind, "use-after-free") == 0) {
    int* volatile p = static_cast<int*>(malloc(sizeof(int)));
    *p = 7;
    free(p);
    sink = *p;
  } else if (strcmp(kind, "signed-overflow") == 0) {
    volatile int big = INT_MAX;
    sink = big + 1;
  } else if (strcmp(kind, "leak") == 0) {
    // Reported at the end, after the run, when the memory is found unowned.
    // The leak check scans the stacks and registers for anything that looks
    // like a pointer, and one block's address may still stand in a stack
    // slot then: of many blocks, each forgotten in turn, most are found.
    for (int i = 0; i < 64; ++i) forgotten = malloc(size);
    forgotten = nullptr;
    return;
  }
  fprintf(stderr, "planted fault: went on after %s\n", kind);
}

}  // namespace
