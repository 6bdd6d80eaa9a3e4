// The shading values other passes read between runs.
#include "terrain/shading.h"

ShadingState shading;
