#include "ServerMain.h"

int main(int argc, char** argv) { return vantorly::server::runServer(argc, argv); }
