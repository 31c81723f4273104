/*
 * Hands the bouncing balls' callback table to the shared main sequence.
 */
#include "bouncing_balls/BouncingBalls.h"

int main(int argc, char** argv)
{
    return runDemo(argc, argv, bouncing_balls::callbacks);
}
