// Linked into every program of the AddressSanitizer build only. SDL and the
// OpenGL drivers unload the libraries they opened when they shut down; the
// memory those libraries keep until the process ends then has no owner left
// and no name in the report, and LeakSanitizer takes it for our leaks. Keeping
// every library loaded (this definition takes the place of the C library's)
// leaves that memory reachable and each real leak with its full stack.
extern "C" int dlclose(void*) { return 0; }
