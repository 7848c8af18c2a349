/*
 * Hands the command line to run_app, which never returns and ends the process itself.
 */
#include "app/run_app.hpp"

int main(int argc, char** argv) { vorlane::run_app(argc, argv); }
