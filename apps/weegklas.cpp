/*
 * Passes the command line to klas::Main, whose result becomes the exit status.
 */
#include "server/cli.h"

int main(int argc, char** argv) { return klas::Main(argc, argv); }
