#include "ProcessTuning.h"
#include "uProgram.h"

int main(int argc, char** argv) {
    vantorly::process::UseHugePagesForLargeBuffers(argv);
    return vantorly::RunProgram(argc, argv);
}
