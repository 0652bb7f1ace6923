/*
 * Hands the command line to vexlo::run and returns its status.
 */
#include "shell/run.h"

int main(int argc, char** argv) { return vexlo::run(argc, argv); }
