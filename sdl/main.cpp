/*
 * Runs the SDL application and returns its result as exit status.
 */
#include "sdl/SDLApp.hpp"

int main() { return tarnveil::SDLApp::run(); }
