/*
 * Entry point for this test binary: it passes the command line to runWithQt and returns its
 * result.
 */
#include "App/Support/QtTestMain.h"

int main(int argc, char** argv) { return tarnwell::testing::runWithQt(argc, argv); }
