// The billiard program: the shared entry point with billiard's callbacks.
#include "billiard/Billiard.h"

int main(int argc, char** argv)
{
    return runDemo(argc, argv, billiard::callbacks);
}
