#include "uProgram.h"

int main(int argc, char** argv) { return vantorly::RunProgram(argc, argv); }
