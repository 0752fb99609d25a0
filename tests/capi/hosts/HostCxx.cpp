// The hosts' scenario compiled as C++ by mingw's g++: the header must serve C++ callers
// (extern "C", no mangled names) as it serves C ones.
#include "Scenario.c"

int main() { return KwHostScenario(); }
