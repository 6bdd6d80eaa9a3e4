// A picture becomes a landscape: the kept picture is sampled on a 258 x 258
// grid and each sample becomes a height, by its brightness ("Intensity") or
// by its palette index ("Color").
#pragma once

// Shows the kept picture (without one, the picture of "No image rendered!")
// and converts it into `mount`: by brightness (mode 1, "Intensity") or by
// palette index (mode 0, "Color").
void picture_to_altitude(int mode);
void convert_picture(int mode);  // fills mount from the picture screen
