/*
 * Entry point of the chain screen tests, handing its arguments to the shared screen test runner.
 */
#include "App/Support/ScreenTestMain.h"

int main(int argc, char** argv) { return runScreenTests(argc, argv); }
