/*
 * Hands the labyrinth's callbacks to runDemo, whose result becomes the exit status.
 */
#include "common/Demo.h"
#include "labyrinth/Labyrinth.h"

int main(int argc, char** argv)
{
    return runDemo(argc, argv, labyrinth::callbacks);
}
