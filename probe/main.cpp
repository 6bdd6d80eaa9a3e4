/*
 * Runs the command on the standard streams and returns its exit code.
 */
#include <cstdio>

#include "kestrix.h"

int main(int argc, char** argv)
{
    return kestrix_main(argc, argv, stdout, stderr);
}
