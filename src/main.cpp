/*
 * Entry point that hands argc and argv to runProgram and returns its result.
 */
#include "app/program_ui.h"

int main(int argc, char** argv) { return velstra::runProgram(argc, argv); }
