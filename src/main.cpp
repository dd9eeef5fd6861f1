/*
 * Hands the process arguments to the start sequence and returns its exit code.
 */
#include "app/startup.h"

int main(int argc, char *argv[]) { return Startup::runApp(argc, argv); }
