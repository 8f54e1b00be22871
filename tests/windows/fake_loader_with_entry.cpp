// A stand-in for the loader DLL in tests: it exports an entry point of the name the program
// looks up, and nothing else. The program only looks it up; it is never called.
extern "C" __declspec(dllexport) int CreateCoreWebView2EnvironmentWithOptions() { return 0; }
