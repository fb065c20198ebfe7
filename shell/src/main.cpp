#include "lib/startup.h"

// The process entry: a windowed program, so nothing but the start-up.
int main() { return vlt::run(); }
