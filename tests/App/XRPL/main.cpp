/*
 * Starts the XRPL screen tests through runScreenTests, which sets up the Qt application they need.
 */
#include "App/ScreenTestMain.h"

int main(int argc, char** argv) { return runScreenTests(argc, argv); }
