// The two information screens of the "Project" menu, on the large panel;
// each closes when its "  OK  " button is pressed.
#pragma once

constexpr int comment_line_cells = 44;

void about_program();    // "About Zelta": name, version, a short description
void about_landscape();  // "About DEM": file path (and the ground of an import), landscape name and comment

// The comment of "About DEM" cut into at most two lines of at most 44
// characters, broken before the last space that allows it. Returns the
// number of lines (0 for an empty comment).
int wrap_comment(const char* comment, char lines[2][comment_line_cells + 1]);
