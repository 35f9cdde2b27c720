#include "platform/app/runtime.h"

// Hands the command line to RunGame and exits with its result.
int main(int argc, char** argv) { return ty::RunGame(argc, argv); }
