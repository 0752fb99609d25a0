// The two libraries of the report benchmark's call stack over three modules: each passes a
// call on to the program, so that the stack runs back and forth between the modules.
extern "C" __declspec(dllexport) void BenchFramesThrough(int Depth, void (*Next)(int)) {
  Next(Depth);
  asm volatile("");
}
