/*
 * Hands the arguments unchanged to tisko::app::run and returns its exit code.
 */
#include "app/run.h"

int main(int argc, char** argv) { return tisko::app::run(argc, argv); }
