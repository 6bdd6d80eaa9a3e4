// A picture becomes a landscape: the kept picture is sampled on a 258 x 258
// grid and each sample becomes a height, by its brightness ("Intensity") or
// by its palette index ("Color").
#pragma once

void picture_to_altitude();   // asks for the mode, shows the picture, converts
void picture_to_altitude_by(int mode);  // the same with the answer given: 1 Intensity, 0 Color
void convert_picture(int mode);  // 1 Intensity, 0 Color: fills mount from the picture screen
