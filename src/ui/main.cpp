#include "ProcessTuning.h"
#include "uProgram.h"

int main(int argc, char** argv) {
    vantorly::services::UseHugePagesForLargeBuffers(argv);
    return vantorly::RunProgram(argc, argv);
}
