/*
 * Hands the command line to upgrader::Run and returns its exit code.
 */
#include "upgrader/upgrader.h"

int main(int argc, char** argv) { return upgrader::Run(argc, argv); }
