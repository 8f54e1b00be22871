// A stand-in for the loader DLL in tests, without the environment entry point.
extern "C" __declspec(dllexport) int SomethingElse() { return 0; }
