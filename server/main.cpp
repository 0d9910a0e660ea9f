/*
 * Makes two process-wide memory settings before the server starts; its result becomes the exit
 * code.
 */
#include "ProcessTuning.h"
#include "ServerMain.h"

int main(int argc, char** argv) {
    vantorly::process::UseHugePagesForLargeBuffers(argv);
    vantorly::process::KeepLargeBuffersOutOfTheHeap();
    return vantorly::server::runServer(argc, argv);
}
