/*
 * Makes two process-tuning calls before RunProgram, whose result is the exit code.
 */
#include "ProcessTuning.h"
#include "uProgram.h"

int main(int argc, char** argv) {
    vantorly::process::UseHugePagesForLargeBuffers(argv);
    vantorly::process::KeepLargeBuffersOutOfTheHeap();
    return vantorly::RunProgram(argc, argv);
}
